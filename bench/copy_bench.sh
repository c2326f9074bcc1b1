#!/usr/bin/env bash
# copy_file of the installer against dd bs=65516, dd bs=1M and cp on the same 256 MB file, all
# reading from the page cache: seven interleaved rounds (dd, dd, cp, copy_file, ...), the median
# of each, each copy into a new file (the last one removed untimed). The file system matters (cp
# copies in the kernel where it can; tmpfs and ext4 differ), so it is printed: the folders are
# COPY_BENCH_DIRS (default: TMPDIR, else /tmp), e.g. COPY_BENCH_DIRS="/tmp /dev/shm".
# Goals: copy_file within 1.05 x dd bs=65516 (DOS moves at most 65,516 bytes a call here) and
# within 1.15 x cp.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
rounds=7

seconds() { # command...: wall seconds of one run
    local t0 t1
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}
median() { # numbers...
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'
}

missed=0
for dir in ${COPY_BENCH_DIRS:-${TMPDIR:-/tmp}}; do
    work=$(mktemp -d "$dir/tvfc-copy.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/a" "$work/c"
    fstype=$(findmnt -fno FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")
    head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/a/SOURCE.DAT"
    cat "$work/a/SOURCE.DAT" > /dev/null # into the page cache for all
    dd65516=() dd1m=() cp=() copy=()
    for _ in $(seq "$rounds"); do
        dd65516+=("$(seconds dd if="$work/a/SOURCE.DAT" of="$work/c/DD.DAT" bs=65516 status=none)")
        rm -f "$work/c/DD.DAT"
        dd1m+=("$(seconds dd if="$work/a/SOURCE.DAT" of="$work/c/DD.DAT" bs=1M status=none)")
        rm -f "$work/c/DD.DAT"
        cp+=("$(seconds cp "$work/a/SOURCE.DAT" "$work/c/CP.DAT")")
        rm -f "$work/c/CP.DAT"
        copy+=("$(TVFC_DRIVE_A="$work/a" TVFC_DRIVE_C="$work/c" TVFC_FLOPPIES=1440 \
            TVFC_SCREEN=none "$bin/copybench" 1)")
        cmp -s "$work/a/SOURCE.DAT" "$work/c/TARGET.DAT" || { echo "copy_file: copy differs"; exit 1; }
        rm -f "$work/c/TARGET.DAT"
    done
    rm -rf "$work"
    t_copy=$(median "${copy[@]}")
    t_dd=$(median "${dd65516[@]}")
    t_dd1m=$(median "${dd1m[@]}")
    t_cp=$(median "${cp[@]}")
    ratio() { awk -v c="$t_copy" -v d="$1" 'BEGIN { printf "%.3f", c / d }'; }
    r_dd=$(ratio "$t_dd")
    r_cp=$(ratio "$t_cp")
    echo "256 MB on $dir ($fstype), medians of $rounds rounds:"
    echo "  copy_file ${t_copy} s, dd bs=65516 ${t_dd} s, ratio ${r_dd} (goal 1.05)"
    echo "  copy_file ${t_copy} s, cp ${t_cp} s, ratio ${r_cp} (goal 1.15)"
    echo "  copy_file ${t_copy} s, dd bs=1M ${t_dd1m} s, ratio $(ratio "$t_dd1m")"
    if awk -v r="$r_dd" 'BEGIN { exit !(r > 1.05) }'; then
        echo "GOAL MISSED: copy_file is more than 1.05 x dd on $fstype"
        missed=1
    fi
    if awk -v r="$r_cp" 'BEGIN { exit !(r > 1.15) }'; then
        echo "GOAL MISSED: copy_file is more than 1.15 x cp on $fstype"
        missed=1
    fi
done
[[ $missed == 0 ]] || exit 3
