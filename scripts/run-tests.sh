#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
#   scripts/run-tests.sh            the normal, the sanitizer and the Windows build (as CI does)
#   scripts/run-tests.sh --linux    the normal and the sanitizer build
#   scripts/run-tests.sh --windows  the Windows build, its tests under Wine and its checks against
#                                   the normal build (whose programs it builds first)
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-all} in
  all) kinds=(release sanitize windows) ;;
  --linux) kinds=(release sanitize) ;;
  --windows) kinds=(windows) ;;
  *) echo "usage: scripts/run-tests.sh [--linux | --windows]" >&2; exit 2 ;;
esac
if [[ " ${kinds[*]} " == *" windows "* ]]; then
  scripts/install-deps.sh --windows
  # The Windows tests are part of the run: without the cross compiler or Wine it stops here.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    { echo "run-tests: the MinGW-w64 cross compiler is missing (scripts/install-deps.sh --windows)" >&2; exit 1; }
  scripts/wine-run.sh --find >/dev/null
  # The Windows libraries are built from Debian's sources beside the Linux builds and their tests,
  # at the lowest priority, so they take the processor time those leave idle. The job has a
  # process group of its own (job control, on for its start alone), ended with this script; it
  # stays in this session, as the kernel weighs the priorities of one session's processes only
  # against each other.
  mkdir -p build/windows-deps
  deps_log=build/windows-deps/progress.log
  set -m
  nice -n 19 scripts/windows-deps.sh build/windows-deps </dev/null >/dev/null 2>"$deps_log" &
  deps_job=$!
  set +m
  trap 'kill -- -$deps_job 2>/dev/null || true' EXIT
else
  scripts/install-deps.sh
fi
for kind in "${kinds[@]}"; do
  echo "== $kind build"
  start=$SECONDS
  if [[ $kind == windows ]]; then
    wait "$deps_job" || { cat "$deps_log" >&2; echo "run-tests: the Windows libraries failed to build" >&2; exit 1; }
    cat "$deps_log"
    echo "== windows libraries ready after $((SECONDS - start)) s more"
    # The Windows build's outputs are compared with the normal build's programs.
    scripts/build.sh release quantara bundra cindrel tolvane batch_convert
    scripts/build.sh windows
    # Wine's prefix is made once, before the tests start side by side.
    scripts/wine-run.sh --init
  else
    scripts/build.sh "$kind"
  fi
  echo "== $kind tests (built in $((SECONDS - start)) s)"
  start=$SECONDS
  ctest --test-dir "build/$kind" --output-on-failure -j "$(nproc)"
  echo "== $kind tests took $((SECONDS - start)) s"
done
echo "All tests passed in the ${kinds[*]} builds."
