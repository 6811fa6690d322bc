#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/install-deps.sh          build and test tools, decoder libraries, and Chromium and
#                                    Node.js for the studio's browser test
#   scripts/install-deps.sh --bench  also the tools the benchmark script compares against
#   scripts/install-deps.sh --windows
#                                    also the MinGW-w64 cross compiler, NASM (libjpeg-turbo's SIMD
#                                    code), Wine to run the Windows tests, and zip for the release
set -euo pipefail

packages=(
  cmake g++ make pkg-config groff-base
  dpkg-dev lintian man-db
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm
  libspng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev libtiff-dev libopenexr-dev libqoi-dev
  chromium
)
# The studio's browser test runs on Node.js; a machine that has it already keeps its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
for option in "$@"; do
  case $option in
    --bench) packages+=(libjpeg-turbo-progs imagemagick hyperfine time libvips-tools python3-pil webp) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                          nasm wine wine64 zip unzip) ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
