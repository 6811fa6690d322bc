#!/usr/bin/env bash
# Makes the generated 6000x4000 photo that the whole-program benchmarks use, as a JPEG and a PNG,
# and its 320x144 centre crop as a PNG, in DATA_DIR; each only when missing.
#   bench/make-photo.sh DATA_DIR
set -euo pipefail
data=${1:?data directory}
width=6000
height=4000
magick=/usr/bin/convert-im6.q16
photo_jpg=$data/photo-${width}x${height}.jpg
photo_png=$data/photo-${width}x${height}.png
small_png=$data/photo-320x144.png
[[ -f "$photo_jpg" && -f "$photo_png" && -f "$small_png" ]] && exit 0
[[ -x "$magick" ]] || { echo "ImageMagick 6 ($magick) is missing: scripts/install-deps.sh --bench" >&2; exit 2; }
mkdir -p "$data"
echo "Making the test pictures in $data (a minute or two) ..."
# A fractal plasma with a fixed seed: smooth regions and fine detail, like a photo.
"$magick" -seed 1 -size ${width}x${height} plasma:fractal -depth 8 "$data/photo.ppm"
"$magick" "$data/photo.ppm" -quality 90 "$photo_jpg"
"$magick" "$data/photo.ppm" "$photo_png"
"$magick" "$data/photo.ppm" -gravity center -crop 20:9 +repage -resize '320x144!' "$small_png"
rm -f "$data/photo.ppm"
