#!/usr/bin/env bash
# Builds the libraries the Windows programs are linked with, as static MinGW-w64 libraries, from
# Debian's source packages at the pinned versions below (Debian's patches applied), and prints the
# prefix they were installed into.
#
#   scripts/windows-deps.sh [--fetch-only] [--pin PACKAGE=VERSION]... BUILD_DIR [PACKAGE...]
#
#   BUILD_DIR       where the sources are fetched, unpacked and built (scripts/build.sh windows
#                   gives build/windows-deps)
#   --fetch-only    fetches, checks and unpacks the sources (of the PACKAGEs named, or all) and
#                   builds nothing: a machine is prepared, or a pin change is tried
#   --pin P=V       takes version V of package P instead of its pin (V is then vouched for by the
#                   archive's signed index alone, as a version the archive offers in place of a pin)
#
# The sources are fetched through an apt configuration of its own in BUILD_DIR/apt (a deb-src entry
# for each archive this machine's apt already uses). A pinned version is checked against the pinned
# checksum of its .dsc file. The archive keeps only the newest revisions of a package: when it no
# longer offers a pinned version, the newest one it does offer is used instead, and one line says
# so. apt checks that version's files against the archive's signed index, and dpkg-source checks
# every tarball against the .dsc. To update a pin, put the version that line names, and the
# SHA-256 of its .dsc (BUILD_DIR/sources/*.dsc), in the list below.
#
# The installed prefix is kept in a cache outside the checkout (TOLVANE_WINDOWS_CACHE, by default
# ~/.cache/tolvane-windows), under a key made of everything that reaches the build: this script
# (with its pins), the toolchain file, the versions of the compilers, NASM and CMake, the QOI
# header taken from this machine, and any --pin. A second build on the same machine reuses it; a
# change of any of those builds anew.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
say() { echo "windows-deps: $*" >&2; }

fetch_only=0
declare -A pin_override
while [[ $# -gt 0 ]]; do
  case $1 in
    --fetch-only) fetch_only=1; shift ;;
    --pin) [[ ${2:-} == *=* ]] || { say "--pin takes PACKAGE=VERSION"; exit 2; }
           pin_override[${2%%=*}]=${2#*=}; shift 2 ;;
    -*) say "unknown option: $1"; exit 2 ;;
    *) break ;;
  esac
done
build_dir=$(mkdir -p "${1:?build directory}" && cd "$1" && pwd -P)
shift
only_packages=("$@")
if ((${#only_packages[@]} && !fetch_only)); then say "packages are named only with --fetch-only"; exit 2; fi

# package, version, SHA-256 of the .dsc file.
pins=(
  "zlib 1:1.2.13.dfsg-1 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8"
  "libjpeg-turbo 1:2.1.5-2 d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d"
  "libspng 0.7.3-3 05f324accbf40d02f4d284047b9fb792e03481ede86c1425af01e4656c475028"
  "giflib 5.2.1-2.5+deb12u1 5206a92fd4a057768f429033a3a80bc1e06453f6c60dfec243d8188fa6ade3f4"
  "libwebp 1.2.4-0.2+deb12u1 d9ed0b59e2010f255c28d0869fd15b31f9b08aed757bfc91862d43aa9ec1aa99"
  "xz-utils 5.4.1-1+deb12u2 bffc9917562b5787661379621bb1f7510bf7271b03d8ce4181cebc84b90d3c35"
  "libzstd 1.5.4+dfsg2-5 8f602f92b575aa8b5e979196fb6ee82d78f233521dc9636526d3ecba1f63c1b1"
  "jbigkit 2.1-6.1 8dea586c47cb4b2436f77fd33ef4a702b9da936d74de8332a72a8ddbe8124e09"
  "lerc 4.0.0+ds-2 61c32adc1590f930af4b94b151e6a0a8569ace7d7a4f1961eb049f209b47a417"
  "libdeflate 1.14-1 1f82791c5ac5623ed110e09cc991471deebfe4c419414392d1242e122c6f4c19"
  "tiff 4.5.0-6+deb12u4 b32082304d725936078d687303fcf771c9ecf738b505f9a66a29e8ba282c8615"
  "imath 3.1.6-1 ed86343202eb9673710ddc50d3ee946e00275e23212e65154775db1f2aa3fe60"
  "openexr 3.1.5-5 86abb11e85a2f651a6d6a84f757ae5d506f34daad74709492b44ab985dd6e3cb"
  "googletest 1.12.1-0.2 cc90251040c145be18d5090787d9ec79e48217c6cef3ae78eb20f0e31551404c"
)

for package in "${!pin_override[@]}" "${only_packages[@]}"; do
  printf '%s\n' "${pins[@]}" | grep -q "^$package " || { say "no pinned package $package"; exit 2; }
done

# What reaches the build besides the sources: the tools' versions and the QOI header.
build_inputs() {
  cat "$0" "$toolchain" /usr/include/qoi.h
  x86_64-w64-mingw32-gcc-posix --version
  x86_64-w64-mingw32-g++-posix --version
  nasm -v
  cmake --version
  for package in "${!pin_override[@]}"; do echo "pin $package=${pin_override[$package]}"; done | sort
}
cache_root=${TOLVANE_WINDOWS_CACHE:-$HOME/.cache/tolvane-windows}
if ((!fetch_only)); then
  key=$(build_inputs | sha256sum | cut -c1-16)
  prefix=$cache_root/$key
  if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
  fi
fi

log=$build_dir/windows-deps.log
: >"$log"
run() { "$@" >>"$log" 2>&1 || { say "failed: $* (see $log)"; tail -n 30 "$log" >&2; exit 1; }; }

# apt, configured within the build tree: the archives of this machine's own entries, as sources.
apt_dir=$build_dir/apt
mkdir -p "$apt_dir"/{sources.list.d,lists/partial,cache/archives/partial}
found_sources=0
for list in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$list" ]] || continue
  grep -q '^Types:.*\bdeb\b' "$list" || continue
  grep -q 'debian' "$list" || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
  found_sources=1
done
if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
  sed -n -E 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list.d/main.list"
  found_sources=1
fi
((found_sources)) || { say "no Debian archive in /etc/apt to fetch sources from"; exit 1; }
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
say "fetching the source lists"
run apt-get "${apt_options[@]}" update

sources=$build_dir/sources
mkdir -p "$sources"
# The versions of a package that the archive's index offers, newest first.
offered_versions() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>>"$log" |
    awk -v package="$1" '/^Package: /{p=$2} /^Version: /{if (p==package) print $2}' |
    sort -u | sort -r -V
}
fetch() {  # package, version: true when its source files were fetched
  (cd "$sources" && apt-get "${apt_options[@]}" source --download-only "$1=$2" >>"$log" 2>&1)
}
declare -A source_dir used_version
for pin in "${pins[@]}"; do
  read -r package version checksum <<<"$pin"
  if ((${#only_packages[@]})) && [[ " ${only_packages[*]} " != *" $package "* ]]; then continue; fi
  pinned=$version
  if [[ -n ${pin_override[$package]:-} ]]; then
    pinned=${pin_override[$package]}
    checksum=
  fi
  version=$pinned
  dsc=${package}_${version#*:}.dsc
  if [[ ! -f "$sources/$dsc" ]] || { [[ -n $checksum ]] && ! echo "$checksum  $sources/$dsc" | sha256sum --check --status; }; then
    say "fetching $package $version"
    if ! offered_versions "$package" | grep -qxF "$version" || ! fetch "$package" "$version"; then
      # Not (or no longer) in the archive: the newest revision it does offer and can give.
      version=
      while read -r candidate; do
        [[ $candidate == "$pinned" ]] && continue
        if fetch "$package" "$candidate"; then version=$candidate; break; fi
      done < <(offered_versions "$package")
      [[ -n $version ]] || { say "the archive offers no version of $package that can be fetched (see $log)"; exit 1; }
      say "$package: pinned $pinned is not in the archive; using $version"
      checksum=
      dsc=${package}_${version#*:}.dsc
    fi
  fi
  if [[ -n $checksum ]]; then
    echo "$checksum  $sources/$dsc" | sha256sum --check --status ||
      { say "$dsc does not match its pinned checksum"; exit 1; }
  fi
  target=$sources/$package-${version#*:}
  if [[ ! -f "$target/.unpacked" ]]; then
    rm -rf "$target"
    run dpkg-source --no-check -x "$sources/$dsc" "$target"
    touch "$target/.unpacked"
  fi
  source_dir[$package]=$target
  used_version[$package]=$version
done
if ((fetch_only)); then
  for package in "${!used_version[@]}"; do echo "$package ${used_version[$package]}"; done | sort
  exit 0
fi

# Each library is built into the staging prefix once for the same recipe (its source and its
# build arguments), so that a build that stopped half way goes on where it stopped.
stage=$build_dir/stage
mkdir -p "$stage/include" "$stage/lib"
built() {  # name, recipe: true when the library was built by this recipe already
  [[ -f "$stage/.built-$1" && "$(cat "$stage/.built-$1")" == "$2" ]]
}
mark_built() { printf '%s' "$2" >"$stage/.built-$1"; }
jobs=$(nproc)
cmake_common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLVANE_WINDOWS_PREFIX="$stage"
              -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_PREFIX_PATH="$stage"
              -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 -Wno-dev)
cmake_build() {  # name, source dir, extra arguments
  local name=$1 dir=$2 recipe="cmake $*"
  shift 2
  built "$name" "$recipe" && return
  say "building $name"
  rm -rf "$build_dir/work/$name"
  run cmake -S "$dir" -B "$build_dir/work/$name" "${cmake_common[@]}" "$@"
  run cmake --build "$build_dir/work/$name" -j "$jobs"
  run cmake --install "$build_dir/work/$name"
  mark_built "$name" "$recipe"
}

# zlib and giflib: their C files compiled as they stand (Debian's zlib source has no Windows makefile).
static_library() {  # name, source dir, archive, C files without .c
  local name=$1 dir=$2 archive=$3 recipe="cc $*"
  shift 3
  built "$name" "$recipe" && return
  say "building $name"
  local objects=() file
  mkdir -p "$build_dir/work/$name"
  for file in "$@"; do
    run x86_64-w64-mingw32-gcc-posix -O2 -DSPNG_STATIC -c "$dir/$file.c" -I "$dir" -I "$stage/include" \
      -o "$build_dir/work/$name/$file.o"
    objects+=("$build_dir/work/$name/$file.o")
  done
  rm -f "$stage/lib/$archive"
  run x86_64-w64-mingw32-gcc-ar-posix rcs "$stage/lib/$archive" "${objects[@]}"
  mark_built "$name" "$recipe"
}
static_library zlib "${source_dir[zlib]}" libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
  infback inffast inflate inftrees trees uncompr zutil
cp "${source_dir[zlib]}"/{zlib.h,zconf.h} "$stage/include/"

cmake_build libjpeg-turbo "${source_dir[libjpeg-turbo]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_INSTALL_LIBDIR="$stage/lib"

# libspng's CMake file cannot make the static library alone: its one C file, compiled as it stands.
static_library libspng "${source_dir[libspng]}/spng" libspng_static.a spng
cp "${source_dir[libspng]}/spng/spng.h" "$stage/include/"

static_library giflib "${source_dir[giflib]}" libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash \
  openbsd-reallocarray quantize
cp "${source_dir[giflib]}/gif_lib.h" "$stage/include/"

cmake_build libwebp "${source_dir[libwebp]}" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
  -DCMAKE_INSTALL_LIBDIR=lib

# The further compressions libtiff reads on Linux: LZMA, Zstandard, JBIG, LERC, and libdeflate
# for Deflate.
cmake_build xz-utils "${source_dir[xz-utils]}" -DCMAKE_INSTALL_LIBDIR=lib
cmake_build libzstd "${source_dir[libzstd]}/build/cmake" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
  -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
  -DCMAKE_INSTALL_LIBDIR=lib
static_library jbigkit "${source_dir[jbigkit]}/libjbig" libjbig.a jbig jbig_ar
cp "${source_dir[jbigkit]}"/libjbig/{jbig.h,jbig_ar.h} "$stage/include/"
cmake_build lerc "${source_dir[lerc]}" -DCMAKE_INSTALL_LIBDIR=lib
# libdeflate's own makefile, which names the static library for Windows libdeflatestatic.lib.
if ! built libdeflate "make libdeflatestatic.lib"; then
  say "building libdeflate"
  run make -C "${source_dir[libdeflate]}" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-gcc-ar-posix \
    CFLAGS=-O2 libdeflatestatic.lib
  cp "${source_dir[libdeflate]}/libdeflatestatic.lib" "$stage/lib/libdeflate.a"
  mark_built libdeflate "make libdeflatestatic.lib"
fi
cp "${source_dir[libdeflate]}/libdeflate.h" "$stage/include/"

cmake_build tiff "${source_dir[tiff]}" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dtiff-deprecated=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dwebp=ON -Dold-jpeg=ON -Dpixarlog=ON \
  -Dlibdeflate=ON -Djbig=ON -Dlerc=ON -Dlzma=ON -Dzstd=ON -Djpeg12=OFF \
  -DCMAKE_C_FLAGS="-O2 -DLZMA_API_STATIC -DLERC_STATIC" -DCMAKE_CXX_FLAGS="-O2 -DLERC_STATIC" \
  -DZLIB_ROOT="$stage" -DJPEG_INCLUDE_DIR="$stage/include" -DJPEG_LIBRARY="$stage/lib/libjpeg.a" \
  -DWebP_INCLUDE_DIR="$stage/include" -DWebP_LIBRARY="$stage/lib/libwebp.a" -DCMAKE_INSTALL_LIBDIR=lib

cmake_build imath "${source_dir[imath]}" -DBUILD_TESTING=OFF -DPYTHON=OFF -DCMAKE_INSTALL_LIBDIR=lib

cmake_build openexr "${source_dir[openexr]}" -DBUILD_TESTING=OFF -DOPENEXR_BUILD_TOOLS=OFF \
  -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_INSTALL_TOOLS=OFF -DOPENEXR_INSTALL_PKG_CONFIG=ON \
  -DOPENEXR_FORCE_INTERNAL_ZLIB=OFF -DZLIB_ROOT="$stage" -DImath_DIR="$stage/lib/cmake/Imath" \
  -DCMAKE_INSTALL_LIBDIR=lib

cmake_build googletest "${source_dir[googletest]}" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
  -Dgtest_force_shared_crt=OFF -DCMAKE_INSTALL_LIBDIR=lib

# The QOI codec is a header of Debian's libqoi-dev, the same on every system.
cp /usr/include/qoi.h "$stage/include/"

# The prefix is copied into the cache whole, and is complete only with its mark.
versions=$stage/versions.txt
for package in "${!used_version[@]}"; do echo "$package ${used_version[$package]}"; done | sort >"$versions"
mkdir -p "$cache_root"
rm -rf "$prefix"
cp -a "$stage" "$prefix"
# CMake and pkg-config files name the staging prefix; they now live in the cache. Only text files
# are rewritten (grep -I passes over binary ones): a static library is never edited.
grep -rlIF "$stage" "$prefix" | while read -r file; do sed -i "s|$stage|$prefix|g" "$file"; done
touch "$prefix/.complete"
echo "$prefix"
