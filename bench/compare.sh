#!/usr/bin/env bash
# Whole-program timing: quantara converting a 6000x4000 photo-like JPEG and PNG to 320x144 with
# error diffusion, against djpeg decoding the same JPEG alone and ImageMagick doing the same job
# (centre crop to 20:9, Lanczos resize to exactly 320x144, Floyd-Steinberg remap to the 16-colour
# palette), all timed in one hyperfine run; then peak memory of quantara on the same photo as JPEG,
# PNG, TIFF and WebP, against libvips' thumbnail (centre crop to 320x144) and Pillow (centre crop,
# Lanczos resize; JPEG decoded at reduced size with draft()) on the same files. The WebP is also
# timed against libvips' thumbnail on one thread.
#
#   bench/compare.sh                      build the release build (scripts/build.sh release) and time it
#   bench/compare.sh --build-dir DIR      time an existing build tree instead
#
# The generated pictures are kept in <build dir>/bench-data and made again only when missing.
# Exit status 1 when quantara takes more than 1.6 times djpeg's time on the JPEG (the aim is at most
# 1.0 on a quiet machine), or its peak memory passes 20 MiB on the JPEG, 50 MiB on the PNG, or
# libvips' on the TIFF or the WebP.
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

# The 6000 x 4000 photo as JPEG, PNG, TIFF and WebP, and its 320 x 144 cut.
source bench/pictures.sh
make_bench_pictures "$build_dir"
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
  -n quantara-tiff "$quantara $photo_tif $out/tiff.pix -d" \
  -n quantara-webp "$quantara $photo_webp $out/webp.pix -d" \
  -n vips-webp "VIPS_CONCURRENCY=1 vips thumbnail $photo_webp $out/vips-webp-time.png 320 --height 144 --crop centre" \
  -n quantara-small-png "$quantara $small_png $out/small.pix -d"

mean() { awk -F, -v name="$1" '$1 == name { print $2 }' "$csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
djpeg_time=$(mean djpeg)
echo
echo "Mean times (same run):"
for name in quantara-jpeg djpeg convert-jpeg quantara-png convert-png quantara-tiff quantara-webp vips-webp quantara-small-png; do
  printf '  %-20s %s\n' "$name" "$(ms "$(mean $name)")"
done
jpeg_ratio=$(ratio "$(mean quantara-jpeg)" "$djpeg_time")
echo "Ratios to djpeg (decoding the JPEG alone):"
echo "  quantara JPEG  $jpeg_ratio   (limit 1.60)"
echo "  convert JPEG   $(ratio "$(mean convert-jpeg)" "$djpeg_time")"
echo "  quantara PNG   $(ratio "$(mean quantara-png)" "$djpeg_time")"
echo "  convert PNG    $(ratio "$(mean convert-png)" "$djpeg_time")"
echo "Ratio to libvips' thumbnail on one thread (VIPS_CONCURRENCY=1), same centre crop:"
echo "  quantara WebP  $(ratio "$(mean quantara-webp)" "$(mean vips-webp)")"

# Peak resident memory in KiB (GNU time's maximum resident set size).
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
# Pillow on one picture: centre crop to 20:9, Lanczos resize to 320x144; a JPEG is decoded at a
# reduced size first (draft), as Pillow's thumbnails do.
pillow_script='
import sys
from PIL import Image
im = Image.open(sys.argv[1])
if im.format == "JPEG":
    im.draft("RGB", (320 * 2, 144 * 2))
w, h = im.size
cw, ch = (w, round(w * 9 / 20)) if w * 9 <= h * 20 else (round(h * 20 / 9), h)
left, top = (w - cw) // 2, (h - ch) // 2
im.crop((left, top, left + cw, top + ch)).resize((320, 144), Image.LANCZOS).save(sys.argv[2])
'
mib() { awk -v k="$1" 'BEGIN { printf "%6.1f MiB", k / 1024 }'; }
echo "Peak memory, 6000x4000 -> 320x144 (decoded picture $((width * height * 3 / 1048576)) MiB):"
printf '  %-6s %14s %14s %14s\n' input quantara "vips thumbnail" Pillow
declare -A quantara_peak vips_peak
for kind in jpeg png tiff webp; do
  case $kind in jpeg) input=$photo_jpg ;; png) input=$photo_png ;; tiff) input=$photo_tif ;; webp) input=$photo_webp ;; esac
  quantara_peak[$kind]=$(peak "$quantara" "$input" "$out/$kind.pix" -d)
  vips_peak[$kind]=$(peak vips thumbnail "$input" "$out/vips-$kind.png" 320 --height 144 --crop centre)
  pillow=$(peak /usr/bin/python3 -c "$pillow_script" "$input" "$out/pillow-$kind.png")
  printf '  %-6s %14s %14s %14s\n' "$kind" "$(mib "${quantara_peak[$kind]}")" "$(mib "${vips_peak[$kind]}")" "$(mib "$pillow")"
done

status=0
if awk -v r="$jpeg_ratio" 'BEGIN { exit !(r > 1.6) }'; then echo "OVER: quantara takes more than 1.6 times djpeg"; status=1; fi
if ((quantara_peak[jpeg] > 20 * 1024)); then echo "OVER: peak memory of the JPEG run above 20 MiB"; status=1; fi
if ((quantara_peak[png] > 50 * 1024)); then echo "OVER: peak memory of the PNG run above 50 MiB"; status=1; fi
for kind in tiff webp; do
  if ((quantara_peak[$kind] >= vips_peak[$kind])); then echo "OVER: peak memory of the ${kind^^} run not below libvips'"; status=1; fi
done
exit $status
