#!/usr/bin/env bash
# The studio in a real browser: installs the pinned browser driver (npm ci) into the build tree
# once, then runs a test of this folder (studio_test.mjs unless another is named) with Debian's Chromium.
#   run.sh <tolvane> <quantara> <samples dir> <work dir> [test.mjs]
# Status 77 (skipped) when Chromium or Node.js is missing: scripts/install-deps.sh installs both.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tolvane=${1:?tolvane program} quantara=${2:?quantara program} samples=${3:?samples} work=${4:?work dir} test=${5:-studio_test.mjs}
if [[ ! -x /usr/bin/chromium ]] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Chromium or Node.js is missing (scripts/install-deps.sh installs them): skipped"
  exit 77
fi
node_dir=$work/browser-driver
"$here/install-driver.sh" "$node_dir"
STUDIO_NODE_DIR=$node_dir exec node "$here/$test" "$tolvane" "$quantara" "$samples" "$work"
