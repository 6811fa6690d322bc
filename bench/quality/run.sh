#!/usr/bin/env bash
# Picture quality of quantara's dither modes against ImageMagick 6 on the same pictures.
#
#   bench/quality/run.sh                    build the scorer in build/release and run
#   bench/quality/run.sh --build-dir DIR    build the scorer in DIR (a configured build tree)
#                                           and run it from there
#   --sheets                                also write <build dir>/quality/<picture>/sheet.png:
#                                           reference, none, classic, linear, ordered, IM-FS,
#                                           IM-Riem, IM-none, two to a row, at twice the size
#   [PICTURE ...]                           only these pictures (default: bench/quality/pictures/*)
#
# For every picture, <build dir>/bench/quality/quality_score prepares the reference (the exact 8-bit
# Lanczos-resampled 320x144 picture before quantizing, key mode none), quantizes it with each dither
# mode and scores the results; ImageMagick then remaps the SAME reference to the palette with
# Floyd-Steinberg, Riemersma and no dithering, and those results are scored the same way. The
# viewer model (bench/quality/colour_model.hpp): linear light, Gaussian blur of sigma 1.5 pixels,
# CIELAB, mean CIEDE2000 (lower is better) and SSIM of L* (higher is better).
#
# Every picture's reference and results are kept as PPM files in <build dir>/quality/<picture>/,
# and the scores as <build dir>/quality/scores.txt ("<picture> <method> <CIEDE2000> <SSIM>").
set -euo pipefail

build_dir=build/release
own_build=1
sheets=0
pictures=()
while (($# > 0)); do
  case "$1" in
    --build-dir) build_dir=$(realpath -m "${2:?--build-dir needs a directory}"); own_build=0; shift 2 ;;
    --sheets) sheets=1; shift ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) pictures+=("$(realpath -m "$1")"); shift ;;
  esac
done
cd "$(dirname "$0")/../.."

# The build's chatter goes to a log, shown only when the build fails.
if ((own_build)); then
  scripts/install-deps.sh --bench
  mkdir -p "$build_dir"
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >"$build_dir/quality-build.log" 2>&1 ||
    { cat "$build_dir/quality-build.log" >&2; exit 2; }
elif [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  echo "$build_dir is no build tree: configure it with cmake first" >&2
  exit 2
fi
cmake --build "$build_dir" -j "$(nproc)" --target quality_score >"$build_dir/quality-build.log" 2>&1 ||
  {
    cat "$build_dir/quality-build.log" >&2
    echo "building quality_score in $build_dir failed" >&2
    exit 2
  }
scorer=$build_dir/bench/quality/quality_score

# Debian's ImageMagick 6 by its own name: a "convert" earlier on PATH may be something else.
magick=/usr/bin/convert-im6.q16
[[ -x "$magick" ]] || { echo "ImageMagick 6 ($magick) is missing: scripts/install-deps.sh --bench" >&2; exit 2; }

if ((${#pictures[@]} == 0)); then
  mapfile -t pictures < <(ls bench/quality/pictures/*.png bench/quality/pictures/*.jpg | sort)
fi

work=$build_dir/quality
mkdir -p "$work"
# The converter's fixed palette, one pixel per entry, for ImageMagick's -remap.
palette=$work/palette.ppm
printf 'P3\n16 1\n255\n%s\n' "0 0 0  24 36 54  0 229 255  255 255 255  255 176 0  96 128 160  255 51 68  0 230 118 \
0 26 102  128 32 160  138 80 32  64 128 255  255 112 0  80 208 64  255 144 144  255 255 64" >"$palette"

scores=$work/scores.txt
: >"$scores"
for picture in "${pictures[@]}"; do
  [[ -f "$picture" ]] || { echo "no picture $picture" >&2; exit 2; }
  name=$(basename "${picture%.*}")
  out=$work/$name
  mkdir -p "$out"
  "$scorer" "$picture" "$out" | sed "s|^|$name |" >>"$scores"
  "$magick" -limit thread 1 "$out/reference.ppm" -dither FloydSteinberg -remap "$palette" -depth 8 "$out/im-fs.ppm"
  "$magick" -limit thread 1 "$out/reference.ppm" -dither Riemersma -remap "$palette" -depth 8 "$out/im-riemersma.ppm"
  "$magick" -limit thread 1 "$out/reference.ppm" +dither -remap "$palette" -depth 8 "$out/im-none.ppm"
  "$scorer" --score "$out/reference.ppm" "$out/im-fs.ppm" "$out/im-riemersma.ppm" "$out/im-none.ppm" |
    sed "s|^|$name |" >>"$scores"
  if ((sheets)); then
    (cd "$out" && "${magick/convert/montage}" reference.ppm none.ppm classic.ppm linear.ppm ordered.ppm \
      im-fs.ppm im-riemersma.ppm im-none.ppm -filter point -resize 200% -tile 2x -geometry +4+4 sheet.png)
  fi
done

# One table per measure: a row per picture, a column per method, and the column means.
table() {
  awk -v field="$1" -v title="$2" '
    BEGIN {
      split("none classic linear ordered im-fs im-riemersma im-none", columns, " ")
      split("none classic linear ordered IM-FS IM-Riem IM-none", heads, " ")
      n = 7
    }
    !($1 in seen) { seen[$1] = 1; rows[++count] = $1 }
    { value[$1, $2] = $field }
    END {
      printf "%s\n%-22s", title, "picture"
      for (c = 1; c <= n; c++) printf " %9s", heads[c]
      printf "\n"
      for (r = 1; r <= count; r++) {
        printf "%-22s", rows[r]
        for (c = 1; c <= n; c++) {
          v = value[rows[r], columns[c]]
          printf " %9s", (v == "" ? "-" : sprintf(field == 3 ? "%.3f" : "%.4f", v))
          if (v != "") { sum[c] += v; got[c]++ }
        }
        printf "\n"
      }
      printf "%-22s", "mean"
      for (c = 1; c <= n; c++) printf " %9s", (got[c] ? sprintf(field == 3 ? "%.3f" : "%.4f", sum[c] / got[c]) : "-")
      printf "\n"
    }' "$scores"
}
echo "Columns: quantara's dither modes none, classic, linear, ordered; ImageMagick 6 -remap to the palette"
echo "with -dither FloydSteinberg (IM-FS), -dither Riemersma (IM-Riem) and +dither (IM-none)."
echo
table 3 "Mean CIEDE2000 after the viewer's blur (lower is better)"
echo
table 4 "SSIM of the blurred L* (higher is better)"
