#!/usr/bin/env bash
# Checks the Windows build against the Linux release build of the same sources, on this machine
# under Wine:
#   check-windows-build.sh bytes <source dir> <windows build dir> <linux build dir>
#       every file of samples/ and every corpus picture under 3 MB, converted with each dither
#       mode (and again with the tone, fit and nearest options), gives the same ".pix" bytes and
#       exit status on both; the four programs print the same version and make the same ".pix",
#       ".pak" and ".prg" files from the samples.
#   check-windows-build.sh zip <source dir> <windows build dir> <linux build dir>
#       scripts/package.sh's Windows zip (made from the build tree) holds the four programs, their
#       README.txt, the LICENSE and their manual pages as text, which the README names, and
#       nothing else; each program imports only Windows' own system libraries, carries the
#       project's version and a manifest (as invoker, UTF-8 code page, long paths), and runs from
#       another folder with the Linux program's outputs; two runs give the same zip.
# Without the Linux build's programs it fails: scripts/run-tests.sh builds them first.
set -euo pipefail
mode=${1:?bytes or zip}
source_dir=$(realpath "${2:?source directory}")
windows=$(realpath "${3:?Windows build directory}")
linux=$(realpath -m "${4:?Linux build directory}")
for program in quantara/quantara bundra/bundra cindrel/cindrel tolvane/tolvane quantara/batch_convert; do
  if [[ ! -x $linux/$program ]]; then
    echo "FAIL: no Linux build in $linux to compare with (scripts/build.sh release makes it)"
    exit 1
  fi
done
wine=$source_dir/scripts/wine-run.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs a program of each build with the same arguments in its own folder (inputs given as absolute
# paths) and compares what they printed, their statuses and the files they wrote.
compare_programs() {  # name, program, arguments...
  local name=$1 program=$2
  shift 2
  mkdir -p "$scratch/$name/linux" "$scratch/$name/windows"
  local linux_status=0 windows_status=0
  (cd "$scratch/$name/linux" && "$linux/$program" "$@" >../linux.out 2>../linux.err) || linux_status=$?
  (cd "$scratch/$name/windows" && "$wine" "$windows/$program.exe" "$@" >../windows.out 2>../windows.err) ||
    windows_status=$?
  [[ $linux_status == "$windows_status" ]] || fail "$name: status $windows_status on Windows, $linux_status on Linux"
  # The console's line ends are the program's own: both print bare line feeds.
  cmp -s "$scratch/$name/linux.out" "$scratch/$name/windows.out" || fail "$name: standard output differs"
  cmp -s "$scratch/$name/linux.err" "$scratch/$name/windows.err" || fail "$name: standard error differs"
  diff -r "$scratch/$name/linux" "$scratch/$name/windows" >/dev/null || fail "$name: the files written differ"
}

check_bytes() {
  local list=$scratch/inputs.txt
  {
    find "$source_dir/samples" -type f -name '*.png'
    find "$source_dir/testdata/corpus" -type f -size -3M \
      -regextype posix-extended -iregex '.*\.(png|apng|jpe?g|jfif|gif|webp|p[bgpn]m|pam|tiff?|tga|dds|bmp|ico|hdr|exr|ff|qoi)$'
  } | LC_ALL=C sort >"$list"
  local count
  count=$(wc -l <"$list")
  local sets=("" "-t none --brightness 120 --contrast 90 --saturation 130 --gamma 1.3 --fit --border 5 -n 64 48")
  local index=0
  for options in "${sets[@]}"; do
    index=$((index + 1))
    mkdir -p "$scratch/batch$index/linux" "$scratch/batch$index/windows"
    # shellcheck disable=SC2086 # the option sets are words
    "$linux/quantara/batch_convert" "$scratch/batch$index/linux" "$list" $options >/dev/null 2>&1
    # shellcheck disable=SC2086
    "$wine" "$windows/quantara/batch_convert.exe" "$scratch/batch$index/windows" "$list" $options >/dev/null 2>&1
    local differing=()
    while read -r name linux_status; do
      local windows_status
      windows_status=$(awk -v n="$name" '$1 == n { print $2 }' "$scratch/batch$index/windows/results.txt")
      local same=1 linux_file=$scratch/batch$index/linux/$name windows_file=$scratch/batch$index/windows/$name
      [[ $windows_status == "$linux_status" ]] || same=0
      if [[ -e $linux_file || -e $windows_file ]]; then cmp -s "$linux_file" "$windows_file" || same=0; fi
      if ((!same)); then
        differing+=("$name $(sed -n "${name%%-*}p" "$list") (status $linux_status on Linux, ${windows_status:-none} on Windows)")
      fi
    done <"$scratch/batch$index/linux/results.txt"
    local conversions
    conversions=$(wc -l <"$scratch/batch$index/linux/results.txt")
    if ((conversions != count * 4)); then
      fail "option set $index: $conversions conversions on Linux for $count pictures"
    fi
    echo "option set $index (${options:-none}): $conversions conversions of $count pictures, ${#differing[@]} differ"
    if ((${#differing[@]} > 0)); then
      printf '  %s\n' "${differing[@]}"
      fail "option set $index: ${#differing[@]} conversions differ between Windows and Linux"
    fi
  done

  compare_programs version tolvane/tolvane --version
  compare_programs quantara quantara/quantara "$source_dir/samples/picture.png" picture.pix -d
  compare_programs bundra bundra/bundra "$source_dir/samples/pak" samples.pak
  compare_programs cindrel cindrel/cindrel samples.prg "$source_dir/samples/roms/basic2000.bin" \
    "$source_dir/samples/roms/monitor_a000.bin"
}

check_zip() {
  local out1=$scratch/dist1 out2=$scratch/dist2
  "$source_dir/scripts/package.sh" --windows-build-dir "$windows" --out "$out1" >"$scratch/paths1"
  "$source_dir/scripts/package.sh" --windows-build-dir "$windows" --out "$out2" >/dev/null
  local zip
  zip=$(tail -n 1 "$scratch/paths1")
  [[ -f $zip ]] || { fail "package.sh made no zip"; return; }
  cmp -s "$zip" "$out2/$(basename "$zip")" || fail "two runs gave different zips"
  local listing
  listing=$(unzip -Z1 "$zip" | LC_ALL=C sort | paste -sd' ')
  local expected="LICENSE README.txt bundra.exe cindrel.exe manual/bundra.txt manual/cindrel.txt"
  expected+=" manual/quantara.txt manual/tolvane.txt quantara.exe tolvane.exe"
  [[ $listing == "$expected" ]] || fail "the zip holds: $listing"
  mkdir -p "$scratch/unzipped" "$scratch/elsewhere"
  unzip -q "$zip" -d "$scratch/unzipped"
  for program in quantara bundra cindrel tolvane; do
    local manual=$scratch/unzipped/manual/$program.txt
    grep -qF "manual\\$program.txt" "$scratch/unzipped/README.txt" || fail "README.txt does not name manual\\$program.txt"
    # The page whole: its title first, its examples near the end.
    [[ $(head -c ${#program} "$manual") == "${program^^}" ]] || fail "manual/$program.txt does not start with its title"
    grep -q "^EXAMPLES" "$manual" || fail "manual/$program.txt has no EXAMPLES"
  done
  grep -q -- "--saturation" "$scratch/unzipped/manual/quantara.txt" || fail "manual/quantara.txt lacks --saturation"
  local version
  version=$("$linux/tolvane/tolvane" --version)
  local project_version
  project_version=$(awk '$1 == "version" { print $2 }' "$windows/package-info.txt")
  for program in quantara bundra cindrel tolvane; do
    local exe=$scratch/unzipped/$program.exe
    # Only Windows' own libraries: no compiler runtime, no library DLL beside the program.
    local dlls
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | LC_ALL=C sort -u)
    while read -r dll; do
      case $dll in
        kernel32.dll | advapi32.dll | shell32.dll | user32.dll | ws2_32.dll | bcrypt.dll | msvcrt.dll | \
          api-ms-win-crt-*.dll | ucrtbase.dll | ntdll.dll | shlwapi.dll | ole32.dll | crypt32.dll) ;;
        *) fail "$program.exe imports $dll" ;;
      esac
    done <<<"$dlls"
    echo "$program.exe imports: $(paste -sd' ' <<<"$dlls")"
    # Its resources: the version information, whose texts are UTF-16, and the manifest.
    local resources=$scratch/$program.rsrc
    x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$resources"
    local texts
    texts=$(iconv -f UTF-16LE -t UTF-8 -c "$resources" | tr '\0' ' ')
    for field in FileVersion ProductVersion; do
      grep -q "$field  *$project_version " <<<"$texts" || fail "$program.exe has no $field $project_version"
    done
    grep -q "OriginalFilename  *$program.exe " <<<"$texts" || fail "$program.exe does not call itself $program.exe"
    for setting in '<requestedExecutionLevel level="asInvoker"' '>UTF-8</activeCodePage>' '>true</longPathAware>'; do
      grep -aqF "$setting" "$resources" || fail "$program.exe's manifest lacks $setting"
    done
  done
  local shown
  shown=$(cd "$scratch/elsewhere" && "$wine" "$scratch/unzipped/tolvane.exe" --version) || true
  [[ $shown == "$version" ]] || fail "tolvane.exe --version printed '$shown', the Linux program '$version'"
  windows=$scratch/unzipped-tree
  mkdir -p "$windows"/{quantara,bundra,cindrel,tolvane}
  for program in quantara bundra cindrel tolvane; do
    ln -s "$scratch/unzipped/$program.exe" "$windows/$program/$program.exe"
  done
  compare_programs zip-quantara quantara/quantara "$source_dir/samples/picture.png" picture.pix -d
  compare_programs zip-bundra bundra/bundra "$source_dir/samples/pak" samples.pak
  compare_programs zip-cindrel cindrel/cindrel samples.prg "$source_dir/samples/roms/basic2000.bin"
}

case $mode in
  bytes) check_bytes ;;
  zip) check_zip ;;
  *) echo "unknown check: $mode" >&2; exit 2 ;;
esac
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
