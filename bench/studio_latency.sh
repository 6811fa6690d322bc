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

source bench/pictures.sh
make_bench_pictures "$build_dir"
node_dir=$build_dir/tolvane/browser-driver
tolvane/tests/browser/install-driver.sh "$node_dir"
STUDIO_NODE_DIR=$node_dir node bench/studio_latency.mjs "$tolvane" "$photo_jpg" "$data/studio-out"
