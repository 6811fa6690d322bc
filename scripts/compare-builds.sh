#!/usr/bin/env bash
# Whether a change to quantara kept its outputs: two builds (an earlier commit's and this one's)
# convert every picture of samples/ and every corpus picture under 3 MB with each option set, in
# the four dither modes, and every output file and exit status is compared.
#
#   scripts/compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR
#
# Each build directory needs quantara/batch_convert (scripts/build.sh release makes it; for an
# earlier commit, check it out with `git worktree add` and build it there). Prints one line per
# option set with the number of conversions and of those that differ, and the differing ones;
# exits 1 if any differ in a set that must keep its outputs. "--gravity attention" is compared
# and reported, but may change.
set -euo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "${1:?the earlier build directory}")
new=$(realpath "${2:?this build directory}")
for build in "$old" "$new"; do
  [[ -x $build/quantara/batch_convert ]] || { echo "no quantara/batch_convert in $build" >&2; exit 2; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

list=$scratch/inputs.txt
{
  find "$PWD/samples" -type f -name '*.png'
  find "$PWD/testdata/corpus" -type f -size -3M \
    -regextype posix-extended -iregex '.*\.(png|apng|jpe?g|jfif|gif|webp|p[bgpn]m|pam|tiff?|tga|dds|bmp|ico|hdr|exr|ff|qoi)$'
} | LC_ALL=C sort >"$list"

sets=(
  ""
  "-t none --brightness 120 --contrast 90 --saturation 130 --gamma 1.3 --fit --border 5 -n 64 48"
  "--gravity north"
  "--focus 0.3,0.7"
  "--crop 1,1,6,5 24 20"
  "--fit --border 5"
  "--brightness 80 --contrast 130 --saturation 60 --gamma 0.8"
  "-t black --gravity southeast 100 40"
  "--gravity attention"
  "--gravity attention -t black 40 90"
  "--gravity attention --no-orient"
  "-t white --fit --border 0 --nearest"
)
failures=0
index=0
for options in "${sets[@]}"; do
  index=$((index + 1))
  for side in old new; do
    mkdir -p "$scratch/$index/$side"
    build=$old
    [[ $side == new ]] && build=$new
    # shellcheck disable=SC2086 # the option sets are words
    "$build/quantara/batch_convert" "$scratch/$index/$side" "$list" $options >/dev/null 2>&1
  done
  differing=0
  while read -r name status; do
    new_status=$(awk -v n="$name" '$1 == n { print $2 }' "$scratch/$index/new/results.txt")
    same=1
    [[ $new_status == "$status" ]] || same=0
    old_file=$scratch/$index/old/$name new_file=$scratch/$index/new/$name
    if [[ -e $old_file || -e $new_file ]]; then cmp -s "$old_file" "$new_file" || same=0; fi
    if ((!same)); then
      differing=$((differing + 1))
      ((differing <= 20)) && echo "  differs: $(sed -n "${name%%-*}p" "$list") ($name, status $status, now ${new_status:-none})"
    fi
  done <"$scratch/$index/old/results.txt"
  conversions=$(wc -l <"$scratch/$index/old/results.txt")
  echo "option set $index (${options:-none}): $conversions conversions, $differing differ"
  if ((differing > 0)) && [[ $options != *attention* ]]; then failures=$((failures + 1)); fi
done
((failures == 0))
