#!/usr/bin/env bash
# Whole-program cost of the steering options: quantara converting the 6000x4000 JPEG of
# bench/compare.sh to 320x144 with error diffusion, plainly and with orientation (the same JPEG
# with an EXIF orientation of 6, a quarter turn), --gravity attention and the tone options, each
# alone and all together, in one hyperfine run; then peak memory of the plain and the combined run.
#
#   bench/steering.sh                        build the release build and time it
#   bench/steering.sh --build-dir DIR        time an existing build tree instead
#   bench/steering.sh ... --base PROGRAM     also run an earlier quantara on every case, in the
#                                            same run, and give each case's ratios to it
#
# The ratios are to the plain conversion of the same run, in processor time (user + system: the
# machines are shared, and a busy one stretches the wall-clock times); the aim is at most 1.15 for
# all the options together. Also the trim by the key (-t black) on the JPEG, attention on the
# same photo as PNG and WebP against their own plain conversion, and the plain TIFF.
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
# Each case: its name, its input and its options (split on spaces).
cases=(
  "plain $photo_jpg"
  "orientation $oriented"
  "attention $photo_jpg --gravity attention"
  "tone $photo_jpg $tone"
  "all $oriented --gravity attention $tone"
  "trim $photo_jpg -t black"
  "plain-png $photo_png"
  "attention-png $photo_png --gravity attention"
  "plain-webp $photo_webp"
  "attention-webp $photo_webp --gravity attention"
  "plain-tiff $photo_tif"
)
runs=()
for case in "${cases[@]}"; do
  read -r name input options <<<"$case"
  runs+=(-n "$name" "$quantara $input $out/$name.pix -d $options")
  if [[ -n "$base" ]]; then runs+=(-n "base-$name" "$base $input $out/base-$name.pix -d $options"); fi
done
csv=$data/steering-times.csv
# Against an earlier program, more runs: the ratios of two like programs are small.
runs_each=10
[[ -n "$base" ]] && runs_each=30
hyperfine -N --warmup 2 --runs "$runs_each" --export-csv "$csv" --style basic "${runs[@]}"

# Mean processor time (user + system) of a run, in seconds.
mean() { awk -F, -v name="$1" '$1 == name { print $5 + $6 }' "$csv"; }
echo
echo "Mean processor times and ratios to the plain conversion (same run):"
plain=$(mean plain)
for name in plain orientation attention tone all trim; do
  awk -v n="$name" -v t="$(mean "$name")" -v p="$plain" 'BEGIN { printf "  %-12s %7.1f ms  %.3f\n", n, t * 1000, t / p }'
done
echo "Attention on the same photo as PNG and WebP, ratios to their own plain conversion:"
for format in png webp; do
  awk -v n="attention-$format" -v t="$(mean "attention-$format")" -v p="$(mean "plain-$format")" \
    'BEGIN { printf "  %-15s %7.1f ms  %.3f\n", n, t * 1000, t / p }'
done

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
# The least of three peaks: a single one varies by a few hundred KiB from run to run.
least_peak() { for _ in 1 2 3; do peak "$@"; done | sort -n | head -n 1; }
mib() { awk -v k="$1" 'BEGIN { printf "%6.1f MiB", k / 1024 }'; }
if [[ -z "$base" ]]; then
  echo "Peak memory:"
  for case in "${cases[@]}"; do
    read -r name input options <<<"$case"
    [[ " plain attention trim all " == *" $name "* ]] || continue
    # shellcheck disable=SC2086
    printf '  %-12s %s\n' "$name" "$(mib "$(least_peak "$quantara" "$input" "$out/peak.pix" -d $options)")"
  done
  exit 0
fi
echo "Every case against the earlier program ($base), same run: processor time and peak memory,"
echo "and their ratios (this build / the earlier one):"
printf '  %-15s %10s %10s %6s %12s %12s %6s\n' case time base ratio memory base ratio
for case in "${cases[@]}"; do
  read -r name input options <<<"$case"
  # shellcheck disable=SC2086
  now_peak=$(least_peak "$quantara" "$input" "$out/peak.pix" -d $options)
  # shellcheck disable=SC2086
  base_peak=$(least_peak "$base" "$input" "$out/base-peak.pix" -d $options)
  awk -v n="$name" -v t="$(mean "$name")" -v b="$(mean "base-$name")" -v m="$now_peak" -v bm="$base_peak" \
    'BEGIN { printf "  %-15s %7.1f ms %7.1f ms %6.3f %8.1f MiB %8.1f MiB %6.3f\n", n, t * 1000, b * 1000, t / b, m / 1024, bm / 1024, m / bm }'
done
