#!/usr/bin/env bash
# The Windows program next to the Linux one: quantara converting the 6000x4000 JPEG of
# bench/compare.sh to 320x144 with error diffusion, the Linux build's and the Windows build's
# under Wine, in one hyperfine run, and both outputs compared. Wine's own start (a few hundred
# milliseconds) is in the Windows figure, and so is an empty conversion's run for reference.
#
#   bench/windows.sh [--linux-build DIR] [--windows-build DIR]   (build/release, build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=build/release
windows=build/windows
while (($# > 0)); do
  case $1 in
    --linux-build) linux=${2:?}; shift 2 ;;
    --windows-build) windows=${2:?}; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for program in "$linux/quantara/quantara" "$windows/quantara/quantara.exe"; do
  [[ -f $program ]] || { echo "no $program: build it first (scripts/build.sh release, scripts/build.sh windows)" >&2; exit 2; }
done
scripts/install-deps.sh --bench --windows
source bench/pictures.sh
make_bench_pictures "$linux"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wine=scripts/wine-run.sh
"$wine" "$windows/quantara/quantara.exe" --version >/dev/null 2>&1 || true  # the Wine prefix, once
hyperfine --warmup 1 --runs 5 \
  -n linux "$linux/quantara/quantara $photo_jpg $out/linux.pix -d" \
  -n windows-under-wine "$wine $windows/quantara/quantara.exe $photo_jpg $out/windows.pix -d" \
  -n wine-start-only "$wine $windows/quantara/quantara.exe" -i
cmp "$out/linux.pix" "$out/windows.pix" && echo "The two outputs are the same bytes."
