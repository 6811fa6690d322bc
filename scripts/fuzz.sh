#!/usr/bin/env bash
# Fuzzes one target with libFuzzer (clang, AddressSanitizer and UndefinedBehaviorSanitizer).
#   scripts/fuzz.sh <target> [seconds]     e.g. scripts/fuzz.sh fuzz_bmp 600
#   scripts/fuzz.sh --list                 the targets
# New inputs go to build/fuzz-corpus/<target>, crash files to build/fuzz-artifacts/<target>/.
# A single allocation above 512 MiB, the decode limit, counts as a crash (libFuzzer reports one of
# N MiB or more, so N is 513: a picture of just under 512 MiB takes exactly 512 MiB in huge pages).
# Keep a crash file, once fixed, in <program>/fuzz/crashers/<subject>/ beside its target, so every
# test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [[ "${1:-}" == "--list" ]]; then
  ls quantara/fuzz/fuzz_*.cpp tolvane/fuzz/fuzz_*.cpp | xargs -n1 basename | sed 's/\.cpp$//'
  exit 0
fi
target=${1:?fuzz target, see --list}
seconds=${2:-600}
subject=${target#fuzz_}
program=quantara
[[ -f "tolvane/fuzz/$target.cpp" ]] && program=tolvane
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "$target"
mkdir -p "build/fuzz-corpus/$target" "build/fuzz-artifacts/$target"
seeds=()
corpus=()
[[ $program == quantara ]] && corpus=(testdata/corpus)
for dir in "$program/fuzz/seeds/$subject" "$program/fuzz/crashers/$subject" "${corpus[@]}"; do
  [[ -d "$dir" ]] && seeds+=("$dir")
done
"build/fuzz/$program/fuzz/$target" "build/fuzz-corpus/$target" "${seeds[@]}" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=513 -max_len=1048576 -timeout=10 \
  -artifact_prefix="build/fuzz-artifacts/$target/" -print_final_stats=1
