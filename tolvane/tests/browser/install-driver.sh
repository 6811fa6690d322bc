#!/usr/bin/env bash
# Installs the pinned browser driver (package.json and package-lock.json beside this script) into
# DIR with npm ci, unless DIR already holds that very lock file and the installed driver.
#   install-driver.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
node_dir=${1:?directory for node_modules}
mkdir -p "$node_dir"
if ! cmp -s "$here/package-lock.json" "$node_dir/package-lock.json" || [[ ! -d "$node_dir/node_modules/playwright-core" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
