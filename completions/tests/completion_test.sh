#!/usr/bin/env bash
# Sources each bash completion file and checks what it offers for a table of command lines, in a
# scratch directory of pictures, other files and directories.
#   completion_test.sh <completions directory> [program...]
# A program whose completion file is missing fails; one whose checks are not listed here is only
# sourced and must register a completion function. A file that calls the bash-completion package's
# helpers is checked with the package loaded, and skipped where the package is not installed.
# Exit status 77 when every program was skipped.
set -uo pipefail
completions=$(cd "${1:?completions directory}" && pwd) || exit 1
shift
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(quantara bundra cindrel tolvane)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir pictures 'two words'
touch a.png B.JPG c.tiff 'with space.gif' notes.txt noext logo.avif pictures/inner.bmp

failures=0
checks=0
skipped=0

# complete_line <program> <line>: the completions for <line> with the cursor at its end, one a
# line, sorted. A line ending in a space asks for a new word.
complete_line() {
    local program=$1 line=$2
    local registration function
    registration=$(complete -p "$program" 2>/dev/null) || { echo "<no completion for $program>"; return; }
    function=${registration##*-F }
    function=${function%% *}
    local -a words
    read -r -a words <<<"$line"
    [[ $line == *' ' ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" "$program" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]:-}" 2>/dev/null
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect <line> <completions...>: exactly these completions (none when only the line is given).
expect() {
    local line=$1
    shift
    local wanted actual
    wanted=$( (($# == 0)) || printf '%s\n' "$@" | LC_ALL=C sort)
    actual=$(complete_line "${line%% *}" "$line")
    ((checks++))
    if [[ $actual != "$wanted" ]]; then
        ((failures++))
        printf 'FAIL: %q\n  expected: %s\n  got:      %s\n' "$line" "${wanted//$'\n'/ | }" "${actual//$'\n'/ | }"
    fi
}

# Words of a line are split at spaces here, so a file name with a space is only ever a result.
check_quantara() {
    expect "quantara x.png y.pix --dither-mode l" linear
    expect "quantara --dither-mode " none classic linear ordered
    expect "quantara -t " alpha black white none
    expect "quantara a.png --transparent w" white
    expect "quantara --d" --dither --dither-mode
    expect "quantara --thr" --threshold
    expect "quantara -" -d --dither --dither-mode -t --transparent --threshold -n --nearest --no-orient --crop \
        --gravity --focus --fit --border --brightness --contrast --saturation --gamma
    expect "quantara a.png --gravity north" north northeast northwest
    expect "quantara --border 1" 1 10 11 12 13 14 15
    expect "quantara --crop "
    expect "quantara --fit --gamma 2 --crop 0,0,5,5 --no-orient " a.png B.JPG c.tiff 'with space.gif' pictures 'two words'
    expect "quantara --threshold "
    # The first path: pictures by extension in any case, and directories to descend into.
    expect "quantara " a.png B.JPG c.tiff 'with space.gif' pictures 'two words'
    expect "quantara -d -t white --threshold 20 -n " a.png B.JPG c.tiff 'with space.gif' pictures 'two words'
    expect "quantara pictures/" pictures/inner.bmp
    expect "quantara -t -d " a.png B.JPG c.tiff 'with space.gif' pictures 'two words'
    # The second path: any file.
    expect "quantara a.png n" notes.txt noext
    expect "quantara -d a.png --dither-mode ordered l" logo.avif
    # Then the target size: numbers.
    expect "quantara a.png out.pix "
    expect "quantara a.png out.pix 320 "
}

check_bundra() {
    expect "bundra " pictures 'two words'
    expect "bundra p" pictures
    expect "bundra pictures n" notes.txt noext
    expect "bundra pictures out.pak "
}

check_cindrel() {
    expect "cindrel n" notes.txt noext
    expect "cindrel out.prg pic" pictures
    expect "cindrel out.prg a.png n" notes.txt noext
}

check_tolvane() {
    local offered
    offered=$(complete_line tolvane "tolvane ")
    for command in view preview info list extract map studio build; do
        ((checks++))
        if ! grep -qx -- "$command" <<<"$offered"; then
            ((failures++))
            echo "FAIL: 'tolvane <TAB>' does not offer $command (got: ${offered//$'\n'/ })"
        fi
    done
    expect "tolvane vi" view
    expect "tolvane p" preview
    expect "tolvane preview --dither-mode " none classic linear ordered
    expect "tolvane preview -t " alpha black white none
    expect "tolvane preview --gravity s" south southeast southwest
    expect "tolvane preview --fit --focus 0.5,0.5 " a.png B.JPG c.tiff 'with space.gif' pictures 'two words'
    expect "tolvane help " view preview info list extract map studio build
    expect "tolvane build --d" --dry-run
    expect "tolvane build -f p" pictures
    expect "tolvane build -j "
    expect "tolvane build " -f --file -j --jobs --dry-run --always --help
    expect "tolvane studio --" --port --out --help
    expect "tolvane studio --out p" pictures
    expect "tolvane studio --port 8080 " a.png B.JPG c.tiff pictures "two words" "with space.gif"
    # An option is a flag or takes a value by its command: view's --transparent is a flag.
    expect "tolvane view --transparent " pictures 'two words'
    expect "tolvane preview --transparent w" white
    expect "tolvane preview --b" --border --brightness
    expect "tolvane preview --border 1" 1 10 11 12 13 14 15
    expect "tolvane extract a.pak --" --force --verbose --help
}

for program in "${programs[@]}"; do
    file=$completions/$program
    ((checks++))
    if [[ ! -f $file ]]; then
        echo "FAIL: $file is missing"
        ((failures++))
        continue
    fi
    if grep -Eq '_init_completion|_comp_initialize|_get_comp_words_by_ref|_filedir' "$file" &&
        ! declare -F _init_completion >/dev/null; then
        package=/usr/share/bash-completion/bash_completion
        # shellcheck source=/dev/null
        if [[ ! -f $package ]] || ! source "$package" >/dev/null 2>&1 ||
            ! declare -F _init_completion >/dev/null; then
            echo "SKIP: $file needs the bash-completion package, which is not installed"
            ((checks--, skipped++))
            continue
        fi
    fi
    # shellcheck source=/dev/null
    if ! source "$file"; then
        echo "FAIL: $file cannot be sourced"
        ((failures++))
        continue
    fi
    if ! complete -p "$program" >/dev/null 2>&1; then
        echo "FAIL: $file registers no completion for $program"
        ((failures++))
        continue
    fi
    if declare -F "check_$program" >/dev/null; then
        "check_$program"
    fi
done

echo "$((checks - failures)) passed, $failures failed, $skipped skipped"
((failures == 0)) || exit 1
((skipped < ${#programs[@]})) || exit 77
