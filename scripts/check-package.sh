#!/usr/bin/env bash
# Makes the Debian package and the archive of a build tree (scripts/package.sh --build-dir), unpacks
# the package into a scratch root and checks it as a user would meet it: each program there gives,
# on the bundled samples, the same output bytes, messages and statuses as the build tree's own;
# every manual page renders with man without a warning; every completion file lies where
# bash-completion looks for it and registers itself; the control fields (Depends from the binaries,
# the version of the tree); the documents; lintian finds no error and no warning; and the archive
# holds the same files. Nothing outside the scratch directory is written.
#   check-package.sh <source dir> <build dir> release|sanitize
# A sanitizer build is not what users get: it is skipped (status 77).
set -euo pipefail
source_dir=$(realpath "${1:?source directory}")
build_dir=$(realpath "${2:?build directory}")
if [[ ${3:?release or sanitize} != release ]]; then
  echo "skipped: the package is made from the release configuration, not a sanitizer build"
  exit 77
fi
programs=(quantara bundra cindrel tolvane)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$source_dir/scripts/package.sh" --build-dir "$build_dir" --out "$scratch/dist" >"$scratch/paths"
deb=$(sed -n 1p "$scratch/paths")
archive=$(sed -n 2p "$scratch/paths")
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Control fields: named after the tree's version, dependencies found in the binaries.
version=$(dpkg-deb -f "$deb" Version)
tree_version=$(awk '$1 == "version" { print $2 }' "$build_dir/package-info.txt")
[[ $version == "$tree_version" ]] || fail "package version '$version', the tree is '$tree_version'"
[[ $(basename "$deb") == "tolvane_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package file named $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Package) == tolvane ]] || fail "package not named tolvane"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ (^|,\ )libc6(\ |,|$) ]] || fail "Depends does not name libc6: '$depends'"
[[ $("$root/usr/bin/tolvane" --version) == "tolvane $version" ]] ||
  fail "tolvane --version prints '$("$root/usr/bin/tolvane" --version)', the package is $version"

# Documents where Debian keeps them.
doc=$root/usr/share/doc/tolvane
[[ $(head -n 1 "$doc/copyright" 2>/dev/null) == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "$doc/copyright is missing or not in the machine-readable format"
[[ $(gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1) == "tolvane ($version) "* ]] ||
  fail "$doc/changelog.gz does not begin with version $version"

# The programs: stripped, and byte for byte what the build tree's programs give.
for program in "${programs[@]}"; do
  binary=$root/usr/bin/$program
  [[ -x $binary ]] || { fail "$binary is missing"; continue; }
  if readelf -S --wide "$binary" | grep ' \.symtab ' >/dev/null; then fail "$binary is not stripped"; fi
done
# Each run: the status the build tree's programs must give, then the command line (the program by
# name, from bin/ of the run directory), as scripts/run-samples.sh runs them and a few more.
runs=(
  "0 quantara samples/picture.png out/sample.pix -d"
  "0 quantara samples/picture.png out/linear.pix 160 90 --dither-mode linear -n"
  "0 quantara samples/picture.png out/ordered.pix --dither-mode ordered -t white --threshold 40"
  "1 quantara"
  "101 quantara samples/missing.png out/missing.pix"
  "0 cindrel out/samples.prg samples/roms/basic2000.bin samples/roms/monitor_a000.bin"
  "0 bundra samples/pak out/samples.pak"
  "0 tolvane view out/sample.pix out/sample-preview.png --scale 2"
  "0 tolvane list out/samples.pak"
  "0 tolvane map out/samples.prg"
  "0 tolvane preview samples/picture.png out/dither-modes.png --compare"
  "2 tolvane info out/sample.pix out/samples.pak out/samples.prg samples/picture.png"
  "0 tolvane extract -v out/samples.pak out/extracted"
  "0 tolvane --help"
)
# run_samples <run directory> <binary of quantara> <... bundra> <... cindrel> <... tolvane>: every
# run from the run directory, its output, messages and status in log/, its files in out/.
run_samples() {
  local run=$1 i words
  shift
  mkdir -p "$run/bin" "$run/out" "$run/log"
  ln -s "$source_dir/samples" "$run/samples"
  for i in "${!programs[@]}"; do ln -s "$1" "$run/bin/${programs[$i]}"; shift; done
  for i in "${!runs[@]}"; do
    read -r -a words <<<"${runs[$i]}"
    local status=0
    (cd "$run" && "bin/${words[1]}" "${words[@]:2}" >"log/$i.out" 2>"log/$i.err") || status=$?
    echo "$status" >"$run/log/$i.status"
  done
}
run_samples "$scratch/built" "$build_dir"/{quantara/quantara,bundra/bundra,cindrel/cindrel,tolvane/tolvane}
run_samples "$scratch/packaged" "$root"/usr/bin/{quantara,bundra,cindrel,tolvane}
# Equal results must not be two equal failures: the build tree's programs end as each run expects.
for i in "${!runs[@]}"; do
  expected=${runs[$i]%% *}
  [[ $(cat "$scratch/built/log/$i.status") == "$expected" ]] ||
    fail "'${runs[$i]#* }' of the build tree ended with $(cat "$scratch/built/log/$i.status"), not $expected: $(head -c 500 "$scratch/built/log/$i.err")"
done
[[ -s $scratch/built/out/extracted/HELLO.TXT ]] || fail "the build tree's tolvane extracted nothing"
# The links in bin/ lead to different binaries; everything else must be equal.
rm -r "$scratch"/{built,packaged}/bin
diff -r --no-dereference "$scratch/built" "$scratch/packaged" >"$scratch/differences" ||
  fail "the packaged programs differ from the build tree's: $(head -c 2000 "$scratch/differences")"

# Manual pages, as man shows them, with every groff warning on.
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  [[ -f $page ]] || { fail "$page is missing"; continue; }
  status=0
  MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" \
    >"$scratch/page.txt" 2>"$scratch/page.err" || status=$?
  if ((status != 0)) || [[ -s $scratch/page.err ]]; then
    fail "man -l $page: status $status: $(cat "$scratch/page.err")"
  fi
  grep -Eq "^ *$program +- " "$scratch/page.txt" || fail "man -l $page shows no NAME line for $program"
done

# Completions, in the directory bash-completion loads a command's file from by the command's name.
for program in "${programs[@]}"; do
  completion=$root/usr/share/bash-completion/completions/$program
  [[ -f $completion ]] || { fail "$completion is missing"; continue; }
  if ! bash -c 'source "$1" && complete -p "$2"' bash "$completion" "$program" >/dev/null 2>"$scratch/completion.err" ||
    [[ -s $scratch/completion.err ]]; then
    fail "$completion does not register a completion for $program: $(cat "$scratch/completion.err")"
  fi
done

# lintian: no error and no warning (overrides are in packaging/lintian-overrides).
lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian")"

# The archive: the package's tree in one folder named as the archive, in place of /usr, without
# lintian's file.
mkdir "$scratch/archive"
tar -xzf "$archive" -C "$scratch/archive"
rm -r "$root/usr/share/lintian"
diff -r --no-dereference "$root/usr" "$scratch/archive/$(basename "$archive" .tar.gz)" >"$scratch/differences" ||
  fail "the archive differs from the package: $(head -c 2000 "$scratch/differences")"

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "The package installs working programs, their manual pages and their completions."
