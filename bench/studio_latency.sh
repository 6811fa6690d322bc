#!/usr/bin/env bash
# How long `tolvane studio` takes from a changed control to the new result on the page, for the
# generated 6000x4000 photo (24 megapixels, as bench/compare.sh uses): 20 changes of the dither mode
# and a tone control in Debian's headless Chromium, after the first conversion (which decodes the
# picture once). Prints every time, the median and the worst.
#
#   bench/studio_latency.sh                  build the release build (scripts/build.sh release) first
#   bench/studio_latency.sh --build-dir DIR  use an existing build tree
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
if [[ "${1:-}" == "--build-dir" ]]; then
  build_dir=${2:?--build-dir needs a directory}
else
  scripts/install-deps.sh --bench
  scripts/build.sh release tolvane
fi
tolvane=$build_dir/tolvane/tolvane
[[ -x "$tolvane" ]] || { echo "no tolvane program in $build_dir" >&2; exit 2; }

magick=/usr/bin/convert-im6.q16
[[ -x "$magick" ]] || { echo "ImageMagick 6 ($magick) is missing: scripts/install-deps.sh --bench" >&2; exit 2; }
source bench/pictures.sh
make_bench_pictures "$build_dir"
node_dir=$build_dir/tolvane/browser-driver
here=tolvane/tests/browser
if ! cmp -s "$here/package-lock.json" "$node_dir/package-lock.json" || [[ ! -d "$node_dir/node_modules/playwright-core" ]]; then
  mkdir -p "$node_dir"
  cp "$here/package.json" "$here/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
STUDIO_NODE_DIR=$node_dir node bench/studio_latency.mjs "$tolvane" "$photo_jpg" "$data/studio-out"
