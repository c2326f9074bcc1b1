#!/usr/bin/env bash
# The menu shell on a real terminal (tmux, 80x25): what its first screen costs, how soon a lone
# Escape reaches it and what it costs while it waits for a key.
#   first screen: the bytes and the frames written to the terminal before the first key (strace);
#                 goal: the screen goes out once.
#   Escape:       from the read that brings a lone Escape byte to its delivery, and to the write
#                 that shows the program's answer ("Leave Tovanel?"), median and worst of 10
#                 (strace -ttt); goal: delivered within 26 ms (the key decoder waits 25 ms for
#                 more of a sequence).
#   idle:         the wake-ups (context switches of all threads) per second and the CPU time over
#                 a minute with the shell waiting at its menu (/proc); goals: <= 20 a second, <= 0.05 %.
# Ends with status 3 when a goal is missed; without tmux or strace it says so and is skipped.
set -uo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 0; }
command -v strace >/dev/null 2>&1 || { echo "strace not installed: skipped"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-ui.XXXXXX")
SOCK="tvfc-uibench-$$-0"
OUT="$work/screen"
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/../tests/support/tmux_lib.sh"
. "$(dirname "$0")/../tests/support/tovanel_lib.sh"

tovanel_drive "$work/c" "Bench User" "$bin/Tvfchelp.msg" \
    ' 1 "Hello Tool" "HELLO.SH" "c:" "\\TOOLS\\" F 64\r\n' ' 1 "Applications Menu" "Applications Menu" A 1\r\n'
mkdir -p "$work/c/TOOLS"

# start [strace arguments]: Tovanel as the pane's command, under strace when asked.
runs=0
start() {
    tmux -L "$SOCK" kill-server >/dev/null 2>&1
    runs=$((runs + 1))
    SOCK="tvfc-uibench-$$-$runs"
    tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 80 -y 25 \
        "cd $work/c && env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$work/c TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 $* $bin/Tovanel; sleep 30" ||
        { echo "tmux cannot start a session"; exit 1; }
    wait_for_text "Applications Menu" 10 || fail "Tovanel did not draw its menu"
    wait_for_text " AM " 3 || wait_for_text " PM " 3 || fail "no clock on the screen"
}
tovanel_pid() { pgrep -P "$(tmux -L "$SOCK" display-message -p -t t "#{pane_pid}")" -x Tovanel; }
missed=0
goal() { # goal VALUE LIMIT TEXT
    if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v > l) }'; then
        echo "GOAL MISSED: $3"
        missed=1
    fi
}

# trace NAME: the threads' traces of the last start, merged in time order.
trace() { cat "$work/$1".* | sort -n >"$work/$1"; }

# The first screen: every write to the terminal's descriptor before the first key.
start strace -ff -qq -ttt -e trace=openat,write -s 0 -o "$work/first"
sleep 1
trace first
read -r bytes frames < <(awk '
    /"\/dev\/tty"/ && match($0, /= [0-9]+$/) { fd = substr($0, RSTART + 2) }
    fd != "" && $2 ~ "^write\\(" fd "," && match($0, /= [0-9]+$/) {
        n = substr($0, RSTART + 2) + 0; total += n; if (n > 1000) frames++ }
    END { printf "%d %d\n", total, frames }' "$work/first")
echo "first screen: $bytes bytes, $frames frame(s) of more than 1000 bytes (goal: 1 frame)"
goal "$frames" 1 "the first screen went out $frames times"

# Escape: the shell answers a lone Escape at its menu with its question; n takes it away.
start strace -ff -qq -ttt -e trace=openat,read,write -s 8 -o "$work/esc"
for _ in 1 2 3 4 5 6 7 8 9 10; do
    send Escape
    wait_for_text "Leave Tovanel?" 5 || fail "no question after Escape"
    sleep 0.2
    send n
    wait_gone_text "Leave Tovanel?" 5 || fail "the question stayed after n"
    sleep 0.2
done
trace esc
# Delivered: the read after the Escape's, where the key decoder gives it up as a lone Escape
# and the key enters the BIOS buffer. Answered: the write of the program's answer (its own work
# and strace's cost per traced call included).
latency=$(awk '
    function sorted(a, n,   i, j, x) {
        for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
    }
    /"\/dev\/tty"/ && match($0, /= [0-9]+$/) { fd = substr($0, RSTART + 2) }
    fd != "" && $2 ~ "^read\\(" fd "," && $0 ~ /"\\33", [0-9]+\) += 1$/ { t0 = $1; got = 0; next }
    t0 != "" && !got && $2 ~ "^read\\(" fd "," { d[n++] = ($1 - t0) * 1000; got = 1; next }
    t0 != "" && got && $2 ~ "^write\\(" fd "," { w[m++] = ($1 - t0) * 1000; t0 = "" }
    END {
        if (n == 0 || m == 0) { print "none"; exit }
        sorted(d, n); sorted(w, m)
        printf "%.1f %.1f %d %.1f %.1f\n", d[int(n / 2)], d[n - 1], n, w[int(m / 2)], w[m - 1] }' "$work/esc")
read -r median worst count amedian aworst <<<"$latency"
[ "$median" = none ] && fail "no lone Escape found in the trace"
echo "Escape: delivered after ${median} ms (median), ${worst} ms (worst) over ${count} (goal: within 26 ms);" \
    "answered on the screen after ${amedian} ms (median), ${aworst} ms (worst)"
goal "$worst" 26 "a lone Escape took ${worst} ms"

# Idle: the shell waits at its menu; nothing is traced.
start
pid=$(tovanel_pid)
sleep 2
snap() { # context switches and CPU nanoseconds of all threads
    local sw=0 ns=0 t
    for t in /proc/"$pid"/task/*; do
        sw=$((sw + $(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "$t/status")))
        ns=$((ns + $(cut -d' ' -f1 "$t/schedstat")))
    done
    echo "$sw $ns"
}
read -r sw0 ns0 < <(snap)
t0=$(date +%s.%N)
sleep 60
read -r sw1 ns1 < <(snap)
t1=$(date +%s.%N)
read -r wakes cpu < <(awk -v a="$sw0" -v b="$sw1" -v c="$ns0" -v d="$ns1" -v s="$t0" -v e="$t1" \
    'BEGIN { t = e - s; printf "%.1f %.3f\n", (b - a) / t, (d - c) / (t * 1e9) * 100 }')
echo "idle: ${wakes} wake-ups a second (goal <= 20), CPU ${cpu} % (goal <= 0.05 %)"
goal "$wakes" 20 "idle wake-ups ${wakes} a second"
goal "$cpu" 0.05 "idle CPU ${cpu} %"

[ "$missed" = 0 ] || exit 3
