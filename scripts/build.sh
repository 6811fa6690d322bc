#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh release   build/release: optimised, with tests
#   scripts/build.sh sanitize  build/sanitize: AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/build.sh windows   build/windows: the Windows programs and tests, cross-compiled with
#                              MinGW-w64 against the libraries scripts/windows-deps.sh builds
# Further arguments name the targets to build (all by default).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?release or sanitize}
shift
targets=()
for target in "$@"; do targets+=(--target "$target"); done
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_SANITIZE=ON) ;;
  windows)
    prefix=$(scripts/windows-deps.sh build/windows-deps)
    flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
           -DTOLVANE_WINDOWS_PREFIX="$prefix") ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "build/$kind" "${flags[@]}" >/dev/null
cmake --build "build/$kind" -j "$(nproc)" "${targets[@]}"
