#!/usr/bin/env bash
# Sets everything up, builds the normal, the sanitizer and the Windows build, and runs every test in
# all three (the Windows build's under Wine, and its checks against the normal build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
for kind in release sanitize windows; do
  echo "== $kind build"
  start=$SECONDS
  scripts/build.sh "$kind"
  echo "== $kind tests (built in $((SECONDS - start)) s)"
  start=$SECONDS
  ctest --test-dir "build/$kind" --output-on-failure -j "$(nproc)"
  echo "== $kind tests took $((SECONDS - start)) s"
done
echo "All tests passed in the three builds."
