#!/usr/bin/env bash
# copy_file of the installer against dd bs=65516 and cp on the same 256 MB file, in one run: the
# best of five copies each, all reading from the page cache. Goals: copy_file within 1.05 x dd
# bs=65516 (DOS moves at most 65,516 bytes a call here) and within 1.15 x cp.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-copy.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/c"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/a/SOURCE.DAT"
cat "$work/a/SOURCE.DAT" > /dev/null # into the page cache for both

best_dd=""
for _ in 1 2 3 4 5; do
    t0=$(date +%s.%N)
    dd if="$work/a/SOURCE.DAT" of="$work/c/DD.DAT" bs=65516 status=none
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    best_dd=$(awk -v t="$t" -v b="$best_dd" 'BEGIN { print (b == "" || t < b) ? t : b }')
    rm -f "$work/c/DD.DAT"
done
best_cp=""
for _ in 1 2 3 4 5; do
    t0=$(date +%s.%N)
    cp "$work/a/SOURCE.DAT" "$work/c/CP.DAT"
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    best_cp=$(awk -v t="$t" -v b="$best_cp" 'BEGIN { print (b == "" || t < b) ? t : b }')
    rm -f "$work/c/CP.DAT"
done
best_copy=$(TVFC_DRIVE_A="$work/a" TVFC_DRIVE_C="$work/c" TVFC_FLOPPIES=1440 TVFC_SCREEN=none \
    "$bin/copybench" 5)
cmp -s "$work/a/SOURCE.DAT" "$work/c/TARGET.DAT" || { echo "copy_file: copy differs"; exit 1; }
ratio=$(awk -v c="$best_copy" -v d="$best_dd" 'BEGIN { printf "%.3f", c / d }')
ratio_cp=$(awk -v c="$best_copy" -v d="$best_cp" 'BEGIN { printf "%.3f", c / d }')
echo "256 MB: copy_file ${best_copy} s, dd bs=65516 ${best_dd} s, ratio ${ratio} (goal 1.05)"
echo "256 MB: copy_file ${best_copy} s, cp ${best_cp} s, ratio ${ratio_cp} (goal 1.15)"
missed=0
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.05) }'; then
    echo "GOAL MISSED: copy_file is more than 1.05 x dd"
    missed=1
fi
if awk -v r="$ratio_cp" 'BEGIN { exit !(r > 1.15) }'; then
    echo "GOAL MISSED: copy_file is more than 1.15 x cp"
    missed=1
fi
[[ $missed == 0 ]] || exit 3
