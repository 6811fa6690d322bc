#!/usr/bin/env bash
# Whole-program timing: quantara converting a 6000x4000 photo-like JPEG and PNG to 320x144 with
# error diffusion, against djpeg decoding the same JPEG alone and ImageMagick doing the same job
# (centre crop to 20:9, Lanczos resize to exactly 320x144, Floyd-Steinberg remap to the 16-colour
# palette), all timed in one hyperfine run; then peak memory against the decoded picture's size.
#
#   bench/compare.sh                      build the release build (scripts/build.sh release) and time it
#   bench/compare.sh --build-dir DIR      time an existing build tree instead
#
# The generated pictures are kept in <build dir>/bench-data and made again only when missing.
# Exit status 1 when quantara takes more than 1.6 times djpeg's time on the JPEG or its peak memory
# passes 1.5 times the decoded picture.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
if [[ "${1:-}" == "--build-dir" ]]; then
  build_dir=${2:?--build-dir needs a directory}
else
  scripts/install-deps.sh --bench
  scripts/build.sh release
fi
quantara=$build_dir/quantara/quantara
[[ -x "$quantara" ]] || { echo "no quantara program in $build_dir" >&2; exit 2; }

# Debian's ImageMagick 6 by its own name: a "convert" earlier on PATH may be something else.
magick=/usr/bin/convert-im6.q16
[[ -x "$magick" ]] || { echo "ImageMagick 6 ($magick) is missing: scripts/install-deps.sh --bench" >&2; exit 2; }

width=6000
height=4000
data=$build_dir/bench-data
mkdir -p "$data"
photo_jpg=$data/photo-${width}x${height}.jpg
photo_png=$data/photo-${width}x${height}.png
small_png=$data/photo-320x144.png
palette=$data/palette.ppm
if [[ ! -f "$photo_jpg" || ! -f "$photo_png" || ! -f "$small_png" ]]; then
  echo "Making the test pictures in $data (a minute or two) ..."
  # A fractal plasma with a fixed seed: smooth regions and fine detail, like a photo.
  "$magick" -seed 1 -size ${width}x${height} plasma:fractal -depth 8 "$data/photo.ppm"
  "$magick" "$data/photo.ppm" -quality 90 "$photo_jpg"
  "$magick" "$data/photo.ppm" "$photo_png"
  "$magick" "$data/photo.ppm" -gravity center -crop 20:9 +repage -resize '320x144!' "$small_png"
  rm -f "$data/photo.ppm"
fi
# The converter's fixed palette, one pixel per entry, for ImageMagick's -remap.
printf 'P3\n16 1\n255\n%s\n' "0 0 0  24 36 54  0 229 255  255 255 255  255 176 0  96 128 160  255 51 68  0 230 118 \
0 26 102  128 32 160  138 80 32  64 128 255  255 112 0  80 208 64  255 144 144  255 255 64" >"$palette"

out=$data/out
mkdir -p "$out"
# ImageMagick on one thread, like quantara.
im_job() { echo "$magick -limit thread 1 $1 -gravity center -crop 20:9 +repage -filter Lanczos -resize '320x144!' -dither FloydSteinberg -remap $palette $2"; }

csv=$data/times.csv
hyperfine --warmup 2 --runs 10 --export-csv "$csv" --style basic \
  -n quantara-jpeg "$quantara $photo_jpg $out/jpeg.pix -d" \
  -n djpeg "djpeg $photo_jpg > /dev/null" \
  -n convert-jpeg "$(im_job "$photo_jpg" "$out/im-jpeg.png")" \
  -n quantara-png "$quantara $photo_png $out/png.pix -d" \
  -n convert-png "$(im_job "$photo_png" "$out/im-png.png")" \
  -n quantara-small-png "$quantara $small_png $out/small.pix -d"

mean() { awk -F, -v name="$1" '$1 == name { print $2 }' "$csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
djpeg_time=$(mean djpeg)
echo
echo "Mean times (same run):"
for name in quantara-jpeg djpeg convert-jpeg quantara-png convert-png quantara-small-png; do
  printf '  %-20s %s\n' "$name" "$(ms "$(mean $name)")"
done
jpeg_ratio=$(ratio "$(mean quantara-jpeg)" "$djpeg_time")
echo "Ratios to djpeg (decoding the JPEG alone):"
echo "  quantara JPEG  $jpeg_ratio   (limit 1.60)"
echo "  convert JPEG   $(ratio "$(mean convert-jpeg)" "$djpeg_time")"
echo "  quantara PNG   $(ratio "$(mean quantara-png)" "$djpeg_time")"
echo "  convert PNG    $(ratio "$(mean convert-png)" "$djpeg_time")"

# Peak resident memory in KiB, against the decoded 8-bit RGB picture.
decoded=$((width * height * 3))
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
jpeg_peak=$(($(peak "$quantara" "$photo_jpg" "$out/jpeg.pix" -d) * 1024))
png_peak=$(($(peak "$quantara" "$photo_png" "$out/png.pix" -d) * 1024))
echo "Peak memory (decoded picture $((decoded / 1000000)) MB; limit for the JPEG 1.5 times that):"
echo "  quantara JPEG  $((jpeg_peak / 1000000)) MB = $(ratio "$jpeg_peak" "$decoded") x decoded"
echo "  quantara PNG   $((png_peak / 1000000)) MB = $(ratio "$png_peak" "$decoded") x decoded (the $(($(stat -c %s "$photo_png") / 1000000)) MB file is held whole too)"

status=0
if awk -v r="$jpeg_ratio" 'BEGIN { exit !(r > 1.6) }'; then echo "OVER: quantara takes more than 1.6 times djpeg"; status=1; fi
if ((jpeg_peak * 2 > decoded * 3)); then echo "OVER: peak memory of the JPEG run above 1.5 times the decoded picture"; status=1; fi
exit $status
