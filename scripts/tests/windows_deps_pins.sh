#!/usr/bin/env bash
# scripts/windows-deps.sh --fetch-only on two small packages: with the pins as they stand it fetches
# exactly the pinned versions and says nothing of a substitute; with a pin the archive does not
# have, it fetches the version the archive offers and names it in one line.
#   windows_deps_pins.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "${1:?source directory}")
script=$source_dir/scripts/windows-deps.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pinned() { grep -E "^  \"$1 " "$script" | awk '{print $2}'; }
expected=$(printf 'giflib %s\nlibspng %s\n' "$(pinned giflib)" "$(pinned libspng)")

"$script" --fetch-only "$scratch/as-pinned" giflib libspng >"$scratch/out" 2>"$scratch/err" ||
  fail "fetching the pinned versions failed: $(cat "$scratch/err")"
[[ $(cat "$scratch/out") == "$expected" ]] || fail "fetched $(cat "$scratch/out"), pinned $expected"
! grep -q "is not in the archive" "$scratch/err" || fail "a pinned version was replaced: $(cat "$scratch/err")"

"$script" --fetch-only --pin giflib=0.0-0 "$scratch/missing" giflib >"$scratch/out" 2>"$scratch/err" ||
  fail "a pin the archive does not have failed the fetch: $(cat "$scratch/err")"
used=$(awk '$1 == "giflib" {print $2}' "$scratch/out")
[[ -n $used && $used != 0.0-0 ]] || fail "no substitute version was fetched: $(cat "$scratch/out")"
grep -qxF "windows-deps: giflib: pinned 0.0-0 is not in the archive; using $used" "$scratch/err" ||
  fail "no line names the version used: $(cat "$scratch/err")"
[[ -f "$scratch/missing/sources/giflib-${used#*:}/.unpacked" ]] || fail "the substitute was not unpacked"

((failures == 0)) || exit 1
echo "windows-deps fetches the pinned versions, and a substitute for a pin the archive lacks"
