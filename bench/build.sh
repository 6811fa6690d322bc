#!/usr/bin/env bash
# tolvane build against the same command lines run one after another, and a build with nothing to
# do.
#
#   bench/build.sh                    build the release programs and time them
#   bench/build.sh --build-dir DIR    time an existing build tree instead
#
# The project (in a temporary folder, removed at the end): 48 photos (the JPEGs of bench/quality,
# copied over and over), one quantara line for each (error diffusion at 320x144, or ordered
# dithering at 160x72, or a 64x64 crop with attention), a bundra line that packs the small
# ones and a cindrel line. First the 50 lines as separate program runs, one after another, then
# `tolvane build --always` (every line, one per core), each the best of three runs; the aim is at
# most 0.6 of the time of the separate runs. Then a project of 100 lines that is up to date: the
# aim is under 0.1 s, and strace shows that no picture is opened.
# The machine may be shared: wall-clock times stretch when it is busy, so the best of three counts.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
build=1
while (($# > 0)); do
  case $1 in
    --build-dir) build_dir=${2:?--build-dir needs a directory}; build=0; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
((build)) && scripts/build.sh release tolvane quantara bundra cindrel
bin=$(cd "$build_dir" && pwd)
for program in tolvane quantara bundra cindrel; do
  [[ -x "$bin/$program/$program" ]] || { echo "no $program program in $build_dir" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project/photos" "$work/project/out/small" "$work/project/roms"
cp samples/roms/*.bin "$work/project/roms/"
n=0
while ((n < 48)); do
  for photo in bench/quality/pictures/*.jpg; do
    ((n < 48)) || break
    n=$((n + 1))
    cp "$photo" "$work/project/photos/$(printf '%02d' $n)-$(basename "$photo")"
  done
done

# The project file, and the same lines as a script that runs the programs one by one.
cd "$work/project"
{
  echo "# $n photos, an archive of the small ones and a load file"
  i=0
  for photo in photos/*.jpg; do
    name=$(basename "$photo" .jpg)
    case $((i % 3)) in
      0) echo "quantara $photo out/$name.pix -d" ;;
      1) echo "quantara $photo out/small/s$i.pix 160 72 --dither-mode ordered" ;;
      2) echo "quantara $photo out/$name-crop.pix 64 64 --gravity attention -t none" ;;
    esac
    i=$((i + 1))
  done
  echo "bundra out/small small.pak"
  echo "cindrel game.prg roms/basic2000.bin roms/monitor_a000.bin"
} > Tolvanefile
lines=$(grep -c -v '^#' Tolvanefile)

seconds() { date +%s.%N; }
best_of_three() {  # best_of_three COMMAND...: the shortest wall-clock time of three runs, in seconds
  local best="" start end took
  for _ in 1 2 3; do
    rm -rf out/*.pix out/small/*.pix small.pak game.prg
    start=$(seconds)
    "$@" >/dev/null 2>&1
    end=$(seconds)
    took=$(echo "$end - $start" | bc -l)
    if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
  done
  printf '%.3f' "$best"
}
one_by_one() {
  local program words
  while read -r program words; do
    [[ $program == '#' || -z $program ]] && continue
    # shellcheck disable=SC2086 # the words hold no quotes, blanks or patterns
    "$bin/$program/$program" $words
  done < Tolvanefile
}

echo "Project: $n photos in $lines lines, $(nproc) cores"
separate=$(best_of_three one_by_one)
together=$(best_of_three "$bin/tolvane/tolvane" build --always)
echo "Separate program runs, one after another: $separate s"
echo "tolvane build --always:                   $together s ($(printf '%.2f' "$(echo "$together / $separate" | bc -l)") of the separate runs; aim at most 0.60)"

# 100 lines, all up to date.
{
  for i in $(seq 1 100); do
    photo=$(ls photos | sed -n "$(((i - 1) % n + 1))p")
    echo "quantara photos/$photo up/$i.pix 32 16"
  done
} > Hundred
mkdir -p up
"$bin/tolvane/tolvane" build -f Hundred >/dev/null
best=""
for _ in 1 2 3 4 5; do
  start=$(seconds)
  "$bin/tolvane/tolvane" build -f Hundred >/dev/null
  end=$(seconds)
  took=$(echo "$end - $start" | bc -l)
  if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
done
echo "No-change build of 100 lines:             $(printf '%.3f' "$best") s (best of five; aim under 0.1)"
if command -v strace >/dev/null; then
  opened=$(strace -f -e trace=open,openat -o "$work/trace" "$bin/tolvane/tolvane" build -f Hundred >/dev/null &&
           grep -c 'photos/.*\.jpg' "$work/trace" || true)
  echo "Pictures opened by the no-change build:   ${opened:-0}"
fi
