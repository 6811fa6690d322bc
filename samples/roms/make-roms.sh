#!/usr/bin/env bash
# Remakes the two sample ROM files in this folder. Their content is a fixed byte pattern:
#   basic2000.bin     512 bytes, byte i = i mod 256 (00 01 02 ... FF 00 01 ... FF)
#   monitor_a000.bin  256 bytes, byte i = 255 - i  (FF FE FD ... 00)
set -euo pipefail
cd "$(dirname "$0")"

# Writes the bytes given as decimal numbers to standard output.
emit() {
  local value
  for value in "$@"; do printf "\\$(printf '%03o' "$value")"; done
}

: >basic2000.bin
for _ in 1 2; do emit $(seq 0 255) >>basic2000.bin; done
emit $(seq 255 -1 0) >monitor_a000.bin
