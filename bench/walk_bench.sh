#!/usr/bin/env bash
# Drive walk benchmark: three generated drives of 300,000 files (WALK_FILES), with 10, 50 and
# 1,000 files per folder, warm cache. On each, at 1, 2, 4 and all the cores this process may use
# (taskset), in interleaved rounds, the median of RUNS runs of:
#   find ROOT -printf '%s %p\n'; fdfind -uu -t f -S -1g . ROOT (Debian fd-find) with as many
#   threads as cores; walkfloor (one getdents64 per folder, one statx and one attribute read per
#   entry, on as many threads as cores); Tvfcsrch -s C with its default threads; and, on all
#   cores, Tvfcsrch with TVFC_THREADS=1.
# Then dosdir /S C:\ against find on the 50-file drive, and the peak memory of Tvfcsrch -s C on
# each drive and on a drive of 1,000,000 files (WALK_BIG_FILES) in folders of 50.
# Goals: on 4 or more cores the search at most 0.5x fd and 2.5x the floor; on 2 cores at most
# find's time; TVFC_THREADS=1 at most 1.3x find; more cores never slower than fewer (within 5%,
# the rounds' noise); dosdir /S at most 1.2x find; peak memory under 8 MB. A missed goal is said
# ("GOAL MISSED") and the script ends with status 3.
#   bench/walk_bench.sh [bin-dir]
# Needs python3 (the trees), taskset (util-linux), /usr/bin/time (Debian package time) and
# fdfind (Debian package fd-find; without it the fd goals are not measured).
set -euo pipefail
command -v python3 >/dev/null ||
    { echo "walk_bench.sh: python3 is needed to make the trees (Debian package python3)" >&2; exit 2; }
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
files=${WALK_FILES:-300000}
big_files=${WALK_BIG_FILES:-1000000}
shapes=${WALK_SHAPES:-10 50 1000}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-walk.XXXXXX")
trap 'rm -rf "$work"' EXIT
fd=$(command -v fdfind || true)
[[ -n "$fd" ]] || echo "walk_bench.sh: fdfind not installed (Debian package fd-find): fd not timed"

# make_drive ROOT FILES PER_FOLDER: top folders of sub-folders, PER_FOLDER files in each; a few
# of the names are known programs, so the search has something to find.
make_drive() {
    python3 - "$1" "$2" "$3" <<'PY'
import math, os, sys
root, total, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
nfolders = max(1, total // per)
tops = max(1, int(math.sqrt(nfolders)))
programs = ["WP.EXE", "123.EXE", "PKZIP.EXE", "TETRIS.EXE", "Q.EXE", "EDIT.COM"]
exts = ["DAT", "TXT", "EXE", "COM", "DOC", "BAT", "OVL", "HLP"]
folders = []
for i in range(nfolders):
    if i < tops:
        folders.append(os.path.join(root, "T%04d" % i))
    else:
        folders.append(os.path.join(root, "T%04d" % (i % tops), "S%05d" % i))
n = 0
for i, d in enumerate(folders):
    os.makedirs(d, exist_ok=True)
    for f in range(per):
        if f == 0 and i % 50 == 0:
            name = programs[(i // 50) % len(programs)]
        else:
            name = "%s%06d.%s" % (chr(ord("A") + n % 26), n, exts[n % len(exts)])
        with open(os.path.join(d, name), "wb") as fh:
            fh.truncate(n % 4000)
        n += 1
os.makedirs(os.path.join(root, "TVFC"), exist_ok=True)
def dos(path, text):
    with open(path, "wb") as fh:
        fh.write(text.replace("\n", "\r\n").encode())
dos(os.path.join(root, "tvfc.cfg"),
    'FC_ETC = "C:\\TVFC\\"\nFC_BIN = "C:\\TVFC\\"\nFC_USER = ""\nFC_COLOR = 1\n'
    'FC_USE_DRAWER = 0\nFC_DELETE_MASK = 0\nFC_USE_FOLDER = 1\n')
dos(os.path.join(root, "TVFC", "tvfctch.lst"),
    "Ferncast DOS Tovanel Learned Application File, Version 1\n")
print("generated %d files in %d folders, %d per folder" % (n, len(folders), per))
PY
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; }

drive=
pin=
ncores=1
clean_lists() { rm -f "$drive/TVFC/tvfcexec.lst" "$drive/TVFC/tvfcmenu.lst" "$drive/TVFC/"*.bak; }
run_search() {
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        "$@" $pin "$bin/Tvfcsrch" -s C) >/dev/null || true
}
run_find() { $pin find "$drive" -printf '%s %p\n' >/dev/null; }
run_fd() { $pin "$fd" -j "$ncores" -uu -t f -S -1g . "$drive" >/dev/null; }
run_floor() { $pin "$bin/walkfloor" "$drive" "$ncores" >/dev/null; }
run_dosdir() {
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        $pin "$bin/dosdir" /S 'C:\') >/dev/null || true
}
# timed NAME COMMAND...: appends one wall time of COMMAND to $work/t.NAME.
timed() {
    local name=$1 t0 t1
    shift
    clean_lists
    t0=$(now)
    "$@"
    t1=$(now)
    calc "$t1 - $t0" >>"$work/t.$name"
}
med() { median <"$work/t.$1"; }

missed=0
# goal NAME VALUE LIMIT: VALUE must stay below (or at) LIMIT.
goal() {
    if awk "BEGIN { exit !($2 > $3) }"; then
        echo "GOAL MISSED: $1: $2, goal $3"
        missed=1
    fi
}
peak_of() { # peak resident memory in MB of one search run over $drive
    clean_lists
    (cd "$drive" && env -u TVFC_DOS_PATH TVFC_DRIVE_C="$drive" TVFC_FLOPPIES= TVFC_SCREEN=none \
        /usr/bin/time -v "$bin/Tvfcsrch" -s C 2>&1 >/dev/null |
        awk -F: '/Maximum resident/ {printf "%.1f\n", $2 / 1024}')
}

mapfile -t cpus < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
all=${#cpus[@]}
core_sets=()
for k in 1 2 4; do ((k < all)) && core_sets+=("$k"); done
core_sets+=("$all")
pin_to() { # pin_to K: the first K usable cores ("" for all)
    ncores=$1
    pin=
    if ((ncores < all)); then
        command -v taskset >/dev/null || { pin=SKIP; return; }
        pin="taskset -c $(IFS=,; echo "${cpus[*]:0:ncores}")"
    fi
}

printf 'cores available: %s of %s, load average %s\n' "$all" "$(getconf _NPROCESSORS_ONLN)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
for per in $shapes; do
    drive="$work/c$per"
    make_drive "$drive" "$files" "$per"
    run_find # warm the cache
    rm -f "$work"/t.*
    for _ in $(seq "$runs"); do
        for k in "${core_sets[@]}"; do
            pin_to "$k"
            [[ $pin == SKIP ]] && continue
            timed "find.$k" run_find
            [[ -n "$fd" ]] && timed "fd.$k" run_fd
            timed "floor.$k" run_floor
            timed "search.$k" run_search
            ((k == all)) && timed "one.$k" run_search TVFC_THREADS=1
            if [[ $per == 50 && ( $k == 2 || $k == "$all" ) ]]; then
                timed "dosdir.$k" run_dosdir
            fi
        done
    done
    pin_to "$all"
    echo "-- $per files per folder, $files files (medians of $runs rounds)"
    prev=
    for k in "${core_sets[@]}"; do
        [[ -f "$work/t.search.$k" ]] || continue
        t_find=$(med "find.$k") t_floor=$(med "floor.$k") t_search=$(med "search.$k")
        line=$(printf '%2s cores: find %6.3f s  floor %6.3f s' "$k" "$t_find" "$t_floor")
        [[ -n "$fd" ]] && line+=$(printf '  fd %6.3f s' "$(med "fd.$k")")
        echo "$line  Tvfcsrch $(printf '%6.3f' "$t_search") s"
        r_floor=$(calc "$t_search / $t_floor")
        r_find=$(calc "$t_search / $t_find")
        if ((k >= 4)); then
            if [[ -n "$fd" ]]; then
                r_fd=$(calc "$t_search / $(med "fd.$k")")
                printf '          Tvfcsrch %.2fx the floor (goal <= 2.5x), %.2fx fd (goal <= 0.5x)\n' \
                    "$r_floor" "$r_fd"
                goal "$per per folder, $k cores, Tvfcsrch against fd" "$r_fd" 0.5
            else
                printf '          Tvfcsrch %.2fx the floor (goal <= 2.5x)\n' "$r_floor"
            fi
            goal "$per per folder, $k cores, Tvfcsrch against the floor" "$r_floor" 2.5
        elif ((k == 2)); then
            printf '          Tvfcsrch %.2fx find (goal <= 1.0x), %.2fx the floor\n' "$r_find" "$r_floor"
            goal "$per per folder, 2 cores, Tvfcsrch against find" "$r_find" 1.0
        else
            printf '          Tvfcsrch %.2fx find, %.2fx the floor\n' "$r_find" "$r_floor"
        fi
        if [[ -n "$prev" ]]; then
            r=$(calc "$t_search / $prev")
            printf '          against the fewer cores before: %.2fx (goal <= 1.05x: never slower, within noise)\n' "$r"
            goal "$per per folder, $k cores against fewer" "$r" 1.05
        fi
        prev=$t_search
    done
    if [[ -f "$work/t.one.$all" ]]; then
        r=$(calc "$(med "one.$all") / $(med "find.$all")")
        printf 'TVFC_THREADS=1: %.3f s, %.2fx find (goal <= 1.3x)\n' "$(med "one.$all")" "$r"
        goal "$per per folder, TVFC_THREADS=1 against find" "$r" 1.3
    fi
    for k in 2 "$all"; do
        [[ -f "$work/t.dosdir.$k" ]] || continue
        r=$(calc "$(med "dosdir.$k") / $(med "find.$k")")
        printf 'dosdir /S on %s cores: %.3f s, %.2fx find (goal <= 1.2x)\n' "$k" "$(med "dosdir.$k")" "$r"
        goal "$per per folder, $k cores, dosdir /S against find" "$r" 1.2
    done
    if [[ -x /usr/bin/time ]]; then
        mb=$(peak_of)
        printf 'peak memory of Tvfcsrch -s C: %s MB (goal < 8 MB)\n' "$mb"
        goal "$per per folder, peak memory in MB" "$mb" 8
    fi
    rm -rf "$drive"
done
if [[ -x /usr/bin/time && "$big_files" -gt 0 ]]; then
    drive="$work/big"
    make_drive "$drive" "$big_files" 50
    mb=$(peak_of)
    printf 'peak memory of Tvfcsrch -s C over %s files: %s MB (goal < 8 MB)\n' "$big_files" "$mb"
    goal "$big_files files, peak memory in MB" "$mb" 8
    rm -rf "$drive"
elif [[ ! -x /usr/bin/time ]]; then
    echo "peak memory: not measured (/usr/bin/time is missing: Debian package time)"
fi
[[ $missed == 0 ]] || exit 3
