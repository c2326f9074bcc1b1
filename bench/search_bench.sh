#!/usr/bin/env bash
# Search tool benchmark: a generated drive of 100,000 files in 2,000 folders, warm cache.
#   1. the full run (Tvfcsrch -s C, no list files yet) beside its peers, in one run: find ROOT
#      -printf '%s %p\n' and, where installed, fdfind -uu -t f -S -1g . ROOT (Debian fd-find, a
#      parallel walker that stats every file); the run with one thread (TVFC_THREADS=1) too;
#   2. the same pinned to two cores (taskset), against find there;
#   3. the first run on a drive without tvfc.cfg: the configuration walk, then the search walk;
#   4. the run with 10,000 learned applications against the run with none;
#   5. the peak memory of the full run.
# Goals: with 4 or more cores the run is no slower than fd (without fd: than find); on two
# cores at most find's time; 10,000 learned at most 1.1x none; peak memory under 8 MB. Each
# figure is the median of RUNS runs. A goal that is missed is said so ("GOAL MISSED") and the
# script ends with status 3. Needs python3 (the tree) and /usr/bin/time (the peak memory).
#   bench/search_bench.sh [bin-dir]
set -euo pipefail
command -v python3 >/dev/null ||
    { echo "search_bench.sh: python3 is needed to make the tree (Debian package python3)" >&2; exit 2; }
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
drive="$work/c"
. "$(dirname "$0")/lib.sh"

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
# 10,000 learned applications over every first letter, none of them on the drive.
# (The list's header is added below.)
lines = [' "Learned %05d" "%s%04d.%s" F 640 0 6000\r\n' % (i, chr(ord("A") + i % 26), i,
         ("EXE", "COM", "BAT")[i % 3]) for i in range(10000)]
with open(os.path.join(root, "big.body"), "wb") as fh:
    fh.write("".join(lines).encode())
print("generated %d files in %d folders" % (n, len(folders)))
PY
search_config "$drive"
learned_header "$drive/empty.lst"
learned_header "$drive/big.lst"
cat "$drive/big.body" >>"$drive/big.lst" && rm "$drive/big.body"

prepare() { # learned file to use; no list files yet
    cp "$drive/$1" "$drive/TVFC/tvfctch.lst"
    rm -f "$drive/TVFC/tvfcexec.lst" "$drive/TVFC/tvfcmenu.lst" "$drive/TVFC/"*.bak
}
# search_once [env assignments...]: one full run from C:\.
search_once() {
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        "$@" $pin "$bin/Tvfcsrch" -s C) >/dev/null || true
}
run_find() { $pin find "$drive" -printf '%s %p\n' >/dev/null; }
run_fd() { $pin "$fd" -uu -t f -S -1g . "$drive" >/dev/null; }
run_search() { prepare "$1"; shift; search_once "$@"; }
# The first run without tvfc.cfg: the drive is walked for it, then searched; the lists go to C:\.
hide_cfg() { [[ -f "$drive/tvfc.cfg" ]] && mv "$drive/tvfc.cfg" "$work/tvfc.cfg"; true; }
show_cfg() { [[ -f "$work/tvfc.cfg" ]] && mv "$work/tvfc.cfg" "$drive/tvfc.cfg"; true; }
run_first() {
    rm -f "$drive/tvfc.cfg" "$drive/tvfcexec.lst" "$drive/tvfcmenu.lst" "$drive/"*.bak
    search_once "$@"
}

pin=
fd=$(command -v fdfind || true)
cores=$(nproc)
find "$drive" -printf '%s %p\n' >/dev/null # warm the cache
prepare empty.lst
search_once
found=$(grep -c '"c:"' "$drive/TVFC/tvfcexec.lst" || true)
t_find=$(median_of run_find)
t_fd=
[[ -n "$fd" ]] && t_fd=$(median_of run_fd)
t_none=$(median_of run_search empty.lst)
t_one=$(median_of run_search empty.lst TVFC_THREADS=1)
t_big=$(median_of run_search big.lst)
hide_cfg
t_first=$(median_of run_first)
t_first_one=$(median_of run_first TVFC_THREADS=1)
rm -f "$drive/tvfcexec.lst" "$drive/tvfcmenu.lst" "$drive/"*.bak
show_cfg
# Two cores: the first two this process may use.
t_find2= t_none2=
two=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print("%d,%d" % (c[0], c[1]) if len(c) > 1 else "")')
if command -v taskset >/dev/null && [[ -n "$two" ]]; then
    pin="taskset -c $two"
    t_find2=$(median_of run_find)
    t_none2=$(median_of run_search empty.lst)
    pin=
fi
prepare empty.lst
peak=
if [[ -x /usr/bin/time ]]; then
    peak=$(cd "$drive" && env TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        /usr/bin/time -v "$bin/Tvfcsrch" -s C 2>&1 >/dev/null |
        awk -F: '/Maximum resident/ {print $2+0}') || true
fi

printf 'cores available: %s of %s, load average %s\n' "$cores" "$(getconf _NPROCESSORS_ONLN)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'applications found: %s\n' "$found"
printf 'find -printf:              %7.3f s\n' "$t_find"
if [[ -n "$t_fd" ]]; then
    printf 'fdfind -uu -t f -S -1g:    %7.3f s  (%.2fx find)\n' "$t_fd" "$(calc "$t_fd / $t_find")"
else
    echo "fdfind -uu -t f -S -1g:    not measured (Debian package fd-find is not installed)"
fi
printf 'Tvfcsrch, no learned list: %7.3f s  (%.2fx find)\n' "$t_none" "$(calc "$t_none / $t_find")"
printf 'Tvfcsrch, TVFC_THREADS=1:  %7.3f s  (%.2fx find)\n' "$t_one" "$(calc "$t_one / $t_find")"
printf 'first run, no tvfc.cfg:    %7.3f s  (%.2fx find; TVFC_THREADS=1: %.3f s)\n' "$t_first" \
    "$(calc "$t_first / $t_find")" "$t_first_one"
r_big=$(calc "$t_big / $t_none")
printf 'Tvfcsrch, 10,000 learned:  %7.3f s  (%.2fx the run without, goal <= 1.1x)\n' "$t_big" \
    "$r_big"
goal "10,000 learned against none" "$r_big" 1.1
if [[ "$cores" -ge 4 && -n "$t_fd" ]]; then
    echo "goal on $cores cores: Tvfcsrch no slower than fdfind"
    goal "Tvfcsrch against fdfind" "$(calc "$t_none / $t_fd")" 1.0
elif [[ "$cores" -ge 4 ]]; then
    echo "goal on $cores cores (no fdfind here): Tvfcsrch no slower than find"
    goal "Tvfcsrch against find" "$(calc "$t_none / $t_find")" 1.0
fi
if [[ -n "$t_none2" ]]; then
    r2=$(calc "$t_none2 / $t_find2")
    printf 'two cores (%s): find %.3f s, Tvfcsrch %.3f s  (%.2fx find, goal <= 1.0x)\n' "$two" \
        "$t_find2" "$t_none2" "$r2"
    goal "Tvfcsrch against find on two cores" "$r2" 1.0
else
    echo "two cores: not measured (taskset is missing or fewer than two cores)"
fi
if [[ -n "$peak" ]]; then
    mb=$(calc "$peak / 1024")
    printf 'peak memory of the run:    %7.1f MB (goal < 8 MB)\n' "$mb"
    goal "peak memory in MB" "$mb" 8
else
    echo "peak memory of the run:    not measured (/usr/bin/time is missing: Debian package time)"
fi
[[ $missed == 0 ]] || exit 3
