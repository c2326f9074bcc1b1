#!/usr/bin/env bash
# Search tool benchmark: a generated drive of 100,000 files in 2,000 folders.
#   1. the full run (Tvfcsrch -s C, no list files yet) against find ROOT -printf '%s %p\n',
#      side by side, with the peak memory of the run;
#   2. the run with 10,000 learned applications against the run with none.
# Each figure is the median of RUNS runs on a warm cache. A goal that is missed is said so
# ("GOAL MISSED") and the script ends with status 3. Needs python3 (the tree) and /usr/bin/time
# (the peak memory).
#   bench/search_bench.sh [bin-dir]
set -euo pipefail
command -v python3 >/dev/null ||
    { echo "search_bench.sh: python3 is needed to make the tree (Debian package python3)" >&2; exit 2; }
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
drive="$work/c"

python3 - "$drive" <<'PY'
import os, sys
root = sys.argv[1]
# 40 top folders of 49 sub-folders each: 2,000 folders, 50 files in each.
programs = [("WP.EXE", 251), ("123.EXE", 150), ("PKZIP.EXE", 42), ("TETRIS.EXE", 50),
            ("Q.EXE", 300), ("EDIT.COM", 10)]
exts = ["DAT", "TXT", "EXE", "COM", "DOC", "BAT", "OVL", "HLP"]
folders = []
for t in range(40):
    top = os.path.join(root, "T%03d" % t)
    folders.append(top)
    for s in range(49):
        folders.append(os.path.join(top, "S%02d" % s))
n = 0
for i, d in enumerate(folders):
    os.makedirs(d, exist_ok=True)
    for f in range(50):
        if f == 0 and i % 20 == 0:
            name, kb = programs[(i // 20) % len(programs)]
        else:
            name = "%s%05d.%s" % (chr(ord("A") + (n % 26)), n, exts[n % len(exts)])
            kb = n % 97
        with open(os.path.join(d, name), "wb") as fh:
            fh.truncate(kb * 1024 + 17)
        n += 1
os.makedirs(os.path.join(root, "TVFC"), exist_ok=True)
def dos(path, text):
    with open(path, "wb") as fh:
        fh.write(text.replace("\n", "\r\n").encode())
dos(os.path.join(root, "tvfc.cfg"),
    'FC_ETC = "C:\\TVFC\\"\nFC_BIN = "C:\\TVFC\\"\nFC_USER = ""\nFC_COLOR = 1\n'
    'FC_USE_DRAWER = 0\nFC_DELETE_MASK = 0\nFC_USE_FOLDER = 1\n')
head = "Ferncast DOS Tovanel Learned Application File, Version 1\n"
dos(os.path.join(root, "empty.lst"), head)
# 10,000 learned applications over every first letter, none of them on the drive.
lines = [' "Learned %05d" "%s%04d.%s" F 640 0 6000\n' % (i, chr(ord("A") + i % 26), i,
         ("EXE", "COM", "BAT")[i % 3]) for i in range(10000)]
dos(os.path.join(root, "big.lst"), head + "".join(lines))
print("generated %d files in %d folders" % (n, len(folders)))
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; }

prepare() { # learned file to use; no list files yet
    cp "$drive/$1" "$drive/TVFC/tvfctch.lst"
    rm -f "$drive/TVFC/tvfcexec.lst" "$drive/TVFC/tvfcmenu.lst" "$drive/TVFC/"*.bak
}
search_once() {
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        "$bin/Tvfcsrch" -s C) || true
}
time_search() {
    for _ in $(seq "$runs"); do
        local t0 t1
        prepare "$1"
        t0=$(now); search_once; t1=$(now)
        calc "$t1 - $t0"
    done | median
}
time_find() {
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(now); find "$drive" -printf '%s %p\n' >/dev/null; t1=$(now)
        calc "$t1 - $t0"
    done | median
}

find "$drive" -printf '%s %p\n' >/dev/null # warm the cache
prepare empty.lst
search_once
found=$(grep -c '"c:"' "$drive/TVFC/tvfcexec.lst" || true)
t_find=$(time_find)
t_none=$(time_search empty.lst)
t_big=$(time_search big.lst)
prepare empty.lst
peak=
if [[ -x /usr/bin/time ]]; then
    peak=$(cd "$drive" && env TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        /usr/bin/time -v "$bin/Tvfcsrch" -s C 2>&1 >/dev/null |
        awk -F: '/Maximum resident/ {print $2+0}') || true
fi

missed=0
# goal NAME VALUE LIMIT: VALUE must stay below (or at) LIMIT.
goal() {
    if awk "BEGIN { exit !($2 > $3) }"; then
        echo "GOAL MISSED: $1: $2, goal $3"
        missed=1
    fi
}
r_none=$(calc "$t_none / $t_find")
r_big=$(calc "$t_big / $t_none")
printf 'applications found: %s\n' "$found"
printf 'find -printf:              %7.3f s\n' "$t_find"
printf 'Tvfcsrch, no learned list: %7.3f s  (%.2fx find, goal <= 1.25x)\n' "$t_none" "$r_none"
printf 'Tvfcsrch, 10,000 learned:  %7.3f s  (%.2fx the run without, goal <= 1.1x)\n' "$t_big" \
    "$r_big"
goal "the run against find -printf" "$r_none" 1.25
goal "10,000 learned against none" "$r_big" 1.1
if [[ -n "$peak" ]]; then
    mb=$(calc "$peak / 1024")
    printf 'peak memory of the run:    %7.1f MB (goal < 16 MB)\n' "$mb"
    goal "peak memory in MB" "$mb" 16
else
    echo "peak memory of the run:    not measured (/usr/bin/time is missing: Debian package time)"
fi
[[ $missed == 0 ]] || exit 3
