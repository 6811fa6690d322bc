#!/usr/bin/env bash
# Sets everything up, builds the programs and runs each on the bundled samples; outputs go to out/.
# tolvane then shows what was written: a preview PNG of the picture, the archive's listing and check,
# and the load file's map; last, the sample picture in every dither mode side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release quantara bundra cindrel tolvane
bin=build/release
mkdir -p out
"$bin/quantara/quantara" samples/picture.png out/sample.pix -d
"$bin/cindrel/cindrel" out/samples.prg samples/roms/basic2000.bin samples/roms/monitor_a000.bin
"$bin/bundra/bundra" samples/pak out/samples.pak
"$bin/tolvane/tolvane" view out/sample.pix out/sample-preview.png --scale 2
"$bin/tolvane/tolvane" list out/samples.pak
"$bin/tolvane/tolvane" map out/samples.prg
"$bin/tolvane/tolvane" preview samples/picture.png out/dither-modes.png --compare
