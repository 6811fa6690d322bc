#!/usr/bin/env bash
# Runs a Windows program under Wine, as CTest and the Windows build's test discovery do: quietly,
# in a Wine prefix of the project's own outside the checkout, without the Mono and Gecko installers.
set -euo pipefail
export WINEPREFIX=${TOLVANE_WINEPREFIX:-$HOME/.cache/tolvane-windows/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
fi
# The Wine server is started apart, with no standard stream of ours: one that a program started
# would keep every pipe open to it (CTest's among them) for as long as it stays.
/usr/lib/wine/wineserver64 -p30 </dev/null >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
