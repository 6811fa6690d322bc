#!/usr/bin/env bash
# A fuzzing campaign over every fuzz target, and the line and branch coverage it reached.
#   scripts/fuzz-campaign.sh SECONDS [TARGET ...]   fuzz each target (all by default) for SECONDS
#                                                   with scripts/fuzz.sh, then print the table
#   scripts/fuzz-campaign.sh 0 [TARGET ...]         the coverage table alone, from what is there
#
# Coverage comes from clang's source-based coverage (-fprofile-instr-generate -fcoverage-mapping)
# in build/coverage, where each target is linked with the replay driver instead of libFuzzer. Two
# columns per measure:
#   replay  the inputs every test run replays: seeds/<subject>/, crashers/<subject>/ and, for the
#           converter, the picture corpus in testdata/corpus
#   fuzzed  those plus what the fuzzer kept in build/fuzz-corpus/<target>/
# Only the sources a target exists for are counted (its decoder or reader, see subject_sources).
# Crash files of the campaign are in build/fuzz-artifacts/<target>/: fix each and keep it in
# <program>/fuzz/crashers/<subject>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds per target (0: coverage only)}
shift
scripts/install-deps.sh

if (($# > 0)); then
  targets=("$@")
else
  mapfile -t targets < <(scripts/fuzz.sh --list)
fi

# The source files a target is there to exercise.
subject_sources() {
  local subject=${1#fuzz_}
  case "$subject" in
    loader) echo quantara/src/decode/load_picture.cpp ;;
    exif) echo quantara/src/decode/exif.cpp ;;
    stream) echo quantara/src/decode/decode_{jpeg,png,tiff,webp}.cpp quantara/src/convert.cpp quantara/src/upright_rows.cpp ;;
    pix) echo tolvane/src/pix4_reader.cpp tolvane/src/png_writer.cpp ;;
    pak) echo tolvane/src/pak_reader.cpp ;;
    prg) echo tolvane/src/prg_map.cpp ;;
    *) echo "quantara/src/decode/decode_$subject.cpp" ;;
  esac
}

program_of() { [[ -f "tolvane/fuzz/$1.cpp" ]] && echo tolvane || echo quantara; }

if ((seconds > 0)); then
  for target in "${targets[@]}"; do
    echo "== fuzzing $target for $seconds s"
    scripts/fuzz.sh "$target" "$seconds" 2>&1 | grep -E "^(#[0-9]+ +DONE|Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true
  done
fi

flags="-fprofile-instr-generate -fcoverage-mapping"
# No compiler launcher: a cache that rewrites paths (ccache's base directory) gives coverage
# mappings whose file names no longer match the sources counted.
CC=clang CXX=clang++ cmake -S . -B build/coverage -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_TESTS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build build/coverage -j "$(nproc)" --target "${targets[@]}" >build/coverage/build.log 2>&1 ||
  { cat build/coverage/build.log >&2; exit 2; }

# "<lines covered %> <branches covered %>" of the sources, after replaying the given inputs.
coverage_of() {
  local target=$1 program=$2
  shift 2
  local binary="build/coverage/$program/fuzz/$target" raw="build/coverage/$target.profraw"
  local data="build/coverage/$target.profdata"
  LLVM_PROFILE_FILE="$raw" "$binary" "$@" >/dev/null 2>&1 || true
  llvm-profdata merge -sparse "$raw" -o "$data"
  # The TOTAL row: regions, missed, cover, functions, missed, cover, lines, missed, cover,
  # branches, missed, cover.
  llvm-cov report "$binary" -instr-profile="$data" $(subject_sources "$target") |
    awk '$1 == "TOTAL" { print $10, $13 }'
}

printf '%-14s %-44s %9s %9s %9s %9s\n' target sources "lines" "" branches ""
printf '%-14s %-44s %9s %9s %9s %9s\n' "" "" replay fuzzed replay fuzzed
for target in "${targets[@]}"; do
  program=$(program_of "$target")
  subject=${target#fuzz_}
  inputs=()
  for dir in "$program/fuzz/seeds/$subject" "$program/fuzz/crashers/$subject"; do
    [[ -d "$dir" ]] && inputs+=("$dir")
  done
  [[ $program == quantara ]] && inputs+=(testdata/corpus)
  read -r replay_lines replay_branches < <(coverage_of "$target" "$program" "${inputs[@]}")
  fuzzed=("${inputs[@]}")
  [[ -d "build/fuzz-corpus/$target" ]] && fuzzed+=("build/fuzz-corpus/$target")
  read -r fuzzed_lines fuzzed_branches < <(coverage_of "$target" "$program" "${fuzzed[@]}")
  printf '%-14s %-44s %9s %9s %9s %9s\n' "$target" "$(subject_sources "$target" | sed 's|[^ ]*/||g')" \
    "$replay_lines" "$fuzzed_lines" "$replay_branches" "$fuzzed_branches"
done
