#!/usr/bin/env bash
# Whole-program cost of the steering options: quantara converting the 6000x4000 JPEG of
# bench/compare.sh to 320x144 with error diffusion, plainly and with orientation (the same JPEG
# with an EXIF orientation of 6, a quarter turn), --gravity attention and the tone options, each
# alone and all together, in one hyperfine run; then peak memory of the plain and the combined run.
#
#   bench/steering.sh                        build the release build and time it
#   bench/steering.sh --build-dir DIR        time an existing build tree instead
#   bench/steering.sh ... --base PROGRAM     also time an earlier quantara on the plain JPEG
#
# The ratios are to the plain conversion of the same run, in processor time (user + system: the
# machines are shared, and a busy one stretches the wall-clock times); the aim is at most 1.15 for
# all the options together. Also the trim by the key (-t black) on the JPEG, and attention on the
# same photo as PNG and WebP against their own plain conversion.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
base=""
build=1
while (($# > 0)); do
  case $1 in
    --build-dir) build_dir=${2:?--build-dir needs a directory}; build=0; shift 2 ;;
    --base) base=${2:?--base needs a program}; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
if ((build)); then
  scripts/install-deps.sh --bench
  scripts/build.sh release
fi
quantara=$build_dir/quantara/quantara
[[ -x "$quantara" ]] || { echo "no quantara program in $build_dir" >&2; exit 2; }
source bench/pictures.sh
make_bench_pictures "$build_dir"

# The same JPEG with an APP1 segment that holds an EXIF orientation of 6 right after its SOI.
oriented=$data/photo-${width}x${height}-orientation6.jpg
if [[ ! -f "$oriented" ]]; then
  python3 - "$photo_jpg" "$oriented" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xd8"
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack("<I", 0)
body = b"Exif\x00\x00" + tiff
open(sys.argv[2], "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + data[2:])
EOF
fi

out=$data/out
mkdir -p "$out"
tone="--brightness 110 --contrast 105 --saturation 120 --gamma 1.1"
runs=(
  -n plain "$quantara $photo_jpg $out/plain.pix -d"
  -n orientation "$quantara $oriented $out/oriented.pix -d"
  -n attention "$quantara $photo_jpg $out/attention.pix -d --gravity attention"
  -n tone "$quantara $photo_jpg $out/tone.pix -d $tone"
  -n all "$quantara $oriented $out/all.pix -d --gravity attention $tone"
  -n trim "$quantara $photo_jpg $out/trim.pix -d -t black"
  -n plain-png "$quantara $photo_png $out/plain-png.pix -d"
  -n attention-png "$quantara $photo_png $out/attention-png.pix -d --gravity attention"
  -n plain-webp "$quantara $photo_webp $out/plain-webp.pix -d"
  -n attention-webp "$quantara $photo_webp $out/attention-webp.pix -d --gravity attention"
)
[[ -n "$base" ]] && runs+=(-n base "$base $photo_jpg $out/base.pix -d")
csv=$data/steering-times.csv
hyperfine --warmup 2 --runs 10 --export-csv "$csv" --style basic "${runs[@]}"

# Mean processor time (user + system) of a run, in seconds.
mean() { awk -F, -v name="$1" '$1 == name { print $5 + $6 }' "$csv"; }
echo
echo "Mean processor times and ratios to the plain conversion (same run):"
plain=$(mean plain)
names=(plain orientation attention tone all trim)
[[ -n "$base" ]] && names+=(base)
for name in "${names[@]}"; do
  awk -v n="$name" -v t="$(mean "$name")" -v p="$plain" 'BEGIN { printf "  %-12s %7.1f ms  %.3f\n", n, t * 1000, t / p }'
done
echo "Attention on the same photo as PNG and WebP, ratios to their own plain conversion:"
for format in png webp; do
  awk -v n="attention-$format" -v t="$(mean "attention-$format")" -v p="$(mean "plain-$format")" \
    'BEGIN { printf "  %-15s %7.1f ms  %.3f\n", n, t * 1000, t / p }'
done

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "Peak memory:"
# shellcheck disable=SC2086
for run in "plain $photo_jpg" "attention $photo_jpg --gravity attention" "trim $photo_jpg -t black" \
  "all $oriented --gravity attention $tone"; do
  set -- $run
  name=$1
  shift
  printf '  %-12s %6.1f MiB\n' "$name" "$(awk -v k="$(peak "$quantara" "$1" "$out/peak.pix" -d "${@:2}")" 'BEGIN { print k / 1024 }')"
done
if [[ -n "$base" ]]; then
  printf '  %-12s %6.1f MiB\n' base "$(awk -v k="$(peak "$base" "$photo_jpg" "$out/peak.pix" -d)" 'BEGIN { print k / 1024 }')"
fi
