#!/usr/bin/env bash
# Rebuild benchmark: 30,000 applications on one drive, in two shapes: 30 known programs in each
# of 1,000 folders, and one program (WP.EXE) in each of 30,000 folders.
#   1. the first run (no list files yet), which lists them all;
#   2. the second run over the same drive (nothing new: the listed applications are marked seen);
#   3. a run after one program was removed, which rebuilds the list and the menus.
# Goal: runs 2 and 3 within 1.5x of run 1. Each figure is the median of RUNS runs.
#   bench/rebuild_bench.sh [bin-dir]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-3}
top=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-rebuild.XXXXXX")
trap 'rm -rf "$top"' EXIT
. "$here/lib.sh"

scenario() { # folders, programs per folder
local folders=$1 per=$2
local work="$top/$folders"
local drive="$work/c"
mkdir -p "$work"
python3 - "$drive" "$here/../search/known_apps.tsv" "$folders" "$per" <<'PY'
import os, sys
root, table, folders, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
seen, programs = set(), []
for line in open(table):
    if line.startswith("#") or not line.strip():
        continue
    f = line.rstrip("\n").split("\t")
    name, lo, hi = f[1], int(f[4]), int(f[5])
    if name in seen:
        continue
    seen.add(name)
    programs.append((name, (lo + hi) // 2))
programs = programs[:per]
for i in range(folders):
    d = os.path.join(root, "A%03d" % (i // 100), "F%05d" % i)
    os.makedirs(d, exist_ok=True)
    for name, kb in programs:
        with open(os.path.join(d, name), "wb") as fh:
            fh.truncate(kb * 1024 + 17)
print("generated %d programs in %d folders" % (folders * len(programs), folders))
PY
search_config "$drive"
learned_header "$drive/TVFC/tvfctch.lst"

search_once() {
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        "$bin/Tvfcsrch" -s C) || true
}
fresh() { rm -f "$drive/TVFC/tvfcexec."* "$drive/TVFC/tvfcmenu."*; }
local victim
victim=$(find "$drive/A000/F00000" -type f | head -1)

local t1 t2 t3 listed rebuilt
t1=$(for _ in $(seq "$runs"); do fresh; t0=$(now); search_once; calc "$(now) - $t0"; done | median)
listed=$(grep -c '"c:"' "$drive/TVFC/tvfcexec.lst" || true)
cp "$drive/TVFC/tvfcexec.lst" "$work/exec.lst"
cp "$drive/TVFC/tvfcmenu.lst" "$work/menu.lst"
restore() {
    cp "$work/exec.lst" "$drive/TVFC/tvfcexec.lst"
    cp "$work/menu.lst" "$drive/TVFC/tvfcmenu.lst"
}
t2=$(for _ in $(seq "$runs"); do restore; t0=$(now); search_once; calc "$(now) - $t0"; done | median)
mv "$victim" "$work/victim"
t3=$(for _ in $(seq "$runs"); do restore; t0=$(now); search_once; calc "$(now) - $t0"; done | median)
rebuilt=$(grep -c '"c:"' "$drive/TVFC/tvfcexec.lst" || true)

printf '%d folders, %d programs in each\n' "$folders" "$per"
printf 'applications listed:        %s (after the removal: %s)\n' "$listed" "$rebuilt"
printf 'first run:                  %7.3f s\n' "$t1"
printf 'second run, nothing new:    %7.3f s  (%.2fx the first, goal <= 1.5x)\n' "$t2" \
    "$(calc "$t2 / $t1")"
printf 'run after one removal:      %7.3f s  (%.2fx the first, goal <= 1.5x)\n' "$t3" \
    "$(calc "$t3 / $t1")"
}

scenario 1000 30
scenario 30000 1
