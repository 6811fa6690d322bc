#!/usr/bin/env bash
# Runs a Windows program under Wine, as CTest and the Windows build's test discovery do: quietly,
# in a Wine prefix of the project's own outside the checkout, without the Mono and Gecko installers.
#   scripts/wine-run.sh PROGRAM [ARGUMENT...]
#   scripts/wine-run.sh --init    only makes the prefix ready and starts its server
#   scripts/wine-run.sh --find    prints the Wine program it would use, or fails
# The prefix (TOLVANE_WINEPREFIX, by default ~/.cache/tolvane-windows/wine) is made once, by
# whichever run comes first while the others wait on its lock; a prefix that Wine fails to make
# fails the run with Wine's own output. Wine is TOLVANE_WINE, else the first of Debian 12's
# /usr/lib/wine/wine64, wine64 on the PATH, Debian 13's /usr/lib/wine/wine and wine on the PATH.
set -euo pipefail
export WINEPREFIX=${TOLVANE_WINEPREFIX:-$HOME/.cache/tolvane-windows/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

find_wine() {
  local candidate
  for candidate in "${TOLVANE_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)" /usr/lib/wine/wine \
                   "$(command -v wine || true)"; do
    [[ -n $candidate && -x $candidate ]] && { echo "$candidate"; return 0; }
  done
  return 1
}
wine=$(find_wine) || { echo "wine-run: no Wine found (scripts/install-deps.sh --windows installs it)" >&2; exit 1; }
if [[ ${1:-} == --find ]]; then echo "$wine"; exit 0; fi
wine_dir=$(dirname "$(realpath "$wine")")
wineserver=
for candidate in "$wine_dir/wineserver64" "$wine_dir/wineserver" "$(command -v wineserver || true)"; do
  [[ -n $candidate && -x $candidate ]] && { wineserver=$candidate; break; }
done
[[ -n $wineserver ]] || { echo "wine-run: no wineserver beside $wine" >&2; exit 1; }

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f "$WINEPREFIX/.tolvane-ready" ]]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  log=$(mktemp)
  # The lock's descriptor is closed for every Wine process, or the server would hold the lock.
  if ! "$wine" wineboot --init >"$log" 2>&1 9>&- || ! "$wineserver" -w >>"$log" 2>&1 9>&- ||
     [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "wine-run: Wine could not make its prefix $WINEPREFIX:" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  touch "$WINEPREFIX/.tolvane-ready"
fi
# The Wine server is started apart, with no standard stream of ours: one that a program started
# would keep every pipe open to it (CTest's among them) for as long as it stays. A server already
# running refuses to start a second one, which is what is wanted.
"$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&- || true
exec 9>&-
[[ ${1:-} == --init ]] && exit 0
exec "$wine" "$@"
