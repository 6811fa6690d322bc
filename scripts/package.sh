#!/usr/bin/env bash
# Makes the Debian package and a release archive of the four programs, their manual pages and their
# bash completions.
#   scripts/package.sh                 a clean Release build in build/package (tests off), packaged
#                                      into dist/, then checked with lintian
#   scripts/package.sh --build-dir DIR [--out DIR]
#                                      packages a build tree as it is, into DIR/dist or --out:
#                                      nothing is installed or built (the package test does this)
#   scripts/package.sh --windows-build-dir DIR [--out DIR]
#                                      only the Windows zip, of a Windows build tree as it is
# Prints the paths of tolvane_<version>_<arch>.deb and tolvane-<version>-linux-<machine>.tar.gz,
# then (without --build-dir) of tolvane-<version>-windows-x86_64.zip: the four programs' .exe
# files, a README.txt for Windows users and the LICENSE at its top level, and the manual pages as
# plain text in manual/.
# Both hold what `cmake --install` puts in the tree, under /usr in the package and under one folder
# named as the archive in the archive: the programs
# stripped, the manual pages and the changelog compressed (gzip -9n), the copyright file; the
# package's Depends come from dpkg-shlibdeps and its Built-Using from the files of other packages
# compiled into the programs; its other fields are in packaging/control. Files are dated by the
# changelog's latest entry, so the same tree gives the same bytes.
set -euo pipefail
package=tolvane
usage() { sed -n '2,10s/^# \{0,1\}//p' "$0" >&2; exit 2; }
build_dir="" out="" windows_dir=""
while (($# > 0)); do
  case "$1" in
    --build-dir) (($# >= 2)) || usage; build_dir=$(realpath "$2"); shift 2 ;;
    --windows-build-dir) (($# >= 2)) || usage; windows_dir=$(realpath "$2"); shift 2 ;;
    --out) (($# >= 2)) || usage; out=$(realpath -m "$2"); shift 2 ;;
    *) usage ;;
  esac
done
cd "$(dirname "$0")/.."

changelog_epoch() { dpkg-parsechangelog -l packaging/changelog -S Timestamp; }

# A manual page as plain ASCII text with Windows line ends, 80 columns wide, neither justified nor
# hyphenated (so that a search finds an option whole); the few signs that ASCII lacks are spelt
# out, and any other that groff cannot show stops the packaging.
manual_text() {  # manual page, text file
  local warnings
  warnings=$({ printf '.rm ad\n.na\n.char \\[de] " degrees\n.char \\[lc] ceil(\n.char \\[rc] )\n'; cat "$1"; } |
    groff -man -Tascii -P-cbou -rLL=80n -rHY=0 -ww 2>&1 >"$2")
  [[ -z $warnings ]] || { echo "$warnings" >&2; return 1; }
  sed -i 's/$/\r/' "$2"
}

# The Windows zip: the programs stripped, the README for Windows users, the manual pages as text
# and the LICENSE with Windows line ends, dated by the changelog's latest entry and stored in name
# order, so that the same build gives the same bytes.
windows_zip() {  # Windows build tree, output folder
  local tree=$1 destination=$2
  local zip_version
  zip_version=$(awk '$1 == "version" { print $2 }' "$tree/package-info.txt")
  local name=$package-$zip_version-windows-x86_64
  local staging
  staging=$(mktemp -d)
  for program in quantara bundra cindrel tolvane; do
    # strip stamps the PE header with the time, or with SOURCE_DATE_EPOCH when set.
    SOURCE_DATE_EPOCH=$(changelog_epoch) x86_64-w64-mingw32-strip -o "$staging/$program.exe" "$tree/$program/$program.exe"
  done
  sed -e "s/@VERSION@/$zip_version/" -e 's/$/\r/' packaging/windows-README.txt >"$staging/README.txt"
  sed 's/$/\r/' LICENSE >"$staging/LICENSE"
  mkdir "$staging/manual"
  for program in quantara bundra cindrel tolvane; do
    manual_text "$program/man/$program.1" "$staging/manual/$program.txt"
  done
  find "$staging" -type f -exec chmod 0644 {} +
  find "$staging" -type f -exec touch -d "@$(changelog_epoch)" {} +
  mkdir -p "$destination"
  rm -f "$destination/$name.zip"
  (cd "$staging" && TZ=UTC zip -q -X -D -9 "$destination/$name.zip" LICENSE README.txt bundra.exe cindrel.exe \
    manual/bundra.txt manual/cindrel.txt manual/quantara.txt manual/tolvane.txt quantara.exe tolvane.exe)
  rm -rf "$staging"
  echo "$destination/$name.zip"
}
if [[ -n $windows_dir ]]; then
  [[ -z $build_dir ]] || usage
  windows_zip "$windows_dir" "${out:-$windows_dir/dist}"
  exit 0
fi

check_with_lintian=false
if [[ -z $build_dir ]]; then
  scripts/install-deps.sh
  build_dir=$PWD/build/package
  rm -rf "$build_dir"
  # The compiler and linker flags Debian builds its packages with, all hardening features on.
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target quantara bundra cindrel tolvane
  out=${out:-$PWD/dist}
  check_with_lintian=true
fi
out=${out:-$build_dir/dist}
info=$build_dir/package-info.txt
[[ -f $info ]] || { echo "$build_dir is not a configured build tree (no package-info.txt)" >&2; exit 2; }
version=$(awk '$1 == "version" { print $2 }' "$info")
mapfile -t embedded < <(awk '$1 == "embedded" { print $2 }' "$info")

changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [[ $changelog_version != "$version" ]]; then
  echo "packaging/changelog begins with version $changelog_version, the project is $version:" \
       "add an entry for $version" >&2
  exit 1
fi
maintainer=$(dpkg-parsechangelog -l packaging/changelog -S Maintainer)
epoch=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps expects the package's files in debian/<package>/ beside DEBIAN/, in a source tree
# whose debian/control names the package.
root=$work/debian/$package
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null

# Binaries as Debian strips them; everything else compressed or placed where Debian keeps it.
mapfile -t binaries < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' sh {} \; -print | sort)
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${binaries[@]}"
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
doc=$root/usr/share/doc/$package
mkdir -p "$doc"
cp packaging/copyright "$doc/copyright"
gzip -9nc packaging/changelog >"$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "${binaries[@]}"

mkdir -p "$out"
# The archive: the same tree as the package, in one folder in place of /usr.
archive_name=$package-$version-linux-$(uname -m)
cp -a "$root/usr" "$work/$archive_name"
find "$root" "$work/$archive_name" -exec touch -h -d "@$epoch" {} +
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$archive_name" |
  gzip -9n >"$out/$archive_name.tar.gz"

# The package: the tree, lintian's overrides, and the control files.
mkdir -p "$root/usr/share/lintian/overrides"
cp packaging/lintian-overrides "$root/usr/share/lintian/overrides/$package"
touch -h -d "@$epoch" "$root/usr/share/lintian" "$root/usr/share/lintian/overrides" \
  "$root/usr/share/lintian/overrides/$package" "$root/usr/share"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/debian/control"
mkdir -p "$root/DEBIAN"
depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# Built-Using names the source package and version of every file compiled in from another package.
built_using=$(
  for file in "${embedded[@]}"; do
    owner=$(dpkg-query -S "$file" | head -n 1 | sed 's/: .*//') ||
      { echo "$file belongs to no Debian package" >&2; exit 1; }
    dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "$owner"
  done | sort -u | paste -sd, - | sed 's/,/, /g'
)
{
  echo "Package: $package"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $(du -sk --apparent-size "$root/usr" | cut -f1)"
  echo "Depends: $depends"
  [[ -n $built_using ]] && echo "Built-Using: $built_using"
  cat packaging/control
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
touch -d "@$epoch" "$root"
deb=$out/${package}_${version}_$arch.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

if $check_with_lintian; then
  lintian --fail-on error,warning --display-info "$deb"
fi
echo "$deb"
echo "$out/$archive_name.tar.gz"
if $check_with_lintian; then
  # A release also has the Windows programs, built in their own tree without tests.
  scripts/install-deps.sh --windows
  prefix=$(scripts/windows-deps.sh build/windows-deps)
  windows_tree=$PWD/build/package-windows
  rm -rf "$windows_tree"
  cmake -S . -B "$windows_tree" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DTOLVANE_WINDOWS_PREFIX="$prefix" >/dev/null
  cmake --build "$windows_tree" -j "$(nproc)" --target quantara bundra cindrel tolvane >/dev/null
  windows_zip "$windows_tree" "$out"
fi
