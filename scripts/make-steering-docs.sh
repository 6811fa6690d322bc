#!/usr/bin/env bash
# Makes docs/steering.png: for real pictures (three portraits, two with the face above the centre
# band, then a launch pad and a landscape), the centre crop, --gravity attention and --fit (each
# 320 x 144, dithered in linear light), side by side, one picture a row. Each panel is made
# by tolvane preview, which runs quantara's own conversion; ImageMagick only joins the panels.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
scripts/build.sh release tolvane
tolvane=build/release/tolvane/tolvane
magick=/usr/bin/convert-im6.q16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=()
pictures=(
  docs/pictures/astronaut.jpg
  quantara/tests/data/faces/hopper-whole.jpg
  quantara/tests/data/faces/astronaut-lower.jpg
  bench/quality/pictures/dark-rocket-launch.jpg
  bench/quality/pictures/landscape-evening-glow.jpg
)
for picture in "${pictures[@]}"; do
  name=$(basename "${picture%.*}")
  panels=()
  for choice in centre attention fit; do
    case $choice in
      centre) options=() ;;
      attention) options=(--gravity attention) ;;
      fit) options=(--fit --border 1) ;;
    esac
    "$tolvane" preview "$picture" "$work/$name-$choice.png" --dither-mode linear "${options[@]}" --force >/dev/null
    panels+=("$work/$name-$choice.png")
  done
  "$magick" "${panels[@]}" -background '#808080' -splice 4x0 +append -chop 4x0 "$work/$name.png"
  rows+=("$work/$name.png")
done
"$magick" "${rows[@]}" -background '#808080' -splice 0x4 -append -chop 0x4 -strip docs/steering.png
echo "Wrote docs/steering.png"
