#!/usr/bin/env bash
# Sets everything up, builds the programs and runs each on the bundled samples; outputs go to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release quantara bundra cindrel
bin=build/release
mkdir -p out
"$bin/quantara/quantara" samples/picture.png out/sample.pix -d
"$bin/cindrel/cindrel" out/samples.prg samples/roms/basic2000.bin samples/roms/monitor_a000.bin
"$bin/bundra/bundra" samples/pak out/samples.pak
