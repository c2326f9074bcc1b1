#!/bin/sh
# Real-terminal check of dosvm: a sample program's screen in the terminal, a too small terminal
# gets the notice and the screen comes back when enlarged, a stop gives the terminal back and
# the continue repaints the program's screen, a key ends the program with its status (0) and no
# alternate screen is left on. Exit 77 (skipped) when tmux is not installed.
set -u
DOSVM=$1
DIGGER=$2
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test dosvm
DRIVE="$SCRATCH/c"
PIDFILE="$SCRATCH/pid"
JOB="$SCRATCH/job"

mkdir -p "$DRIVE/GAMES"
cp "$DIGGER" "$DRIVE/GAMES/DIGGER.COM"
# dosvm as a job of a job-control shell, as from a user's prompt, so that a stop really stops it.
cat >"$JOB" <<EOS
set -m
sh -c 'echo \$\$ >$PIDFILE; cd $DRIVE; exec env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 $DOSVM "C:\\\\GAMES\\\\DIGGER.COM"'
echo "EXIT=\$?" >$STATUS
read line
fg
echo "EXIT=\$?" >$STATUS
sleep 30
EOS
start_pane 90 30 "sh $JOB"

wait_for_text "press a key" 10 || fail "the program's screen is not in the terminal"
grep -q -F "  Digger" "$OUT" || fail "no title on the program's screen"

resize 60 20
wait_for "Please enlarge it" 5 || fail "no notice on a small terminal"
resize 90 30
wait_for_text "press a key" 5 || fail "the program's screen did not come back after enlarging"

PID=$(cat "$PIDFILE")
kill -TSTP "$PID" || fail "dosvm not running"
until_true 5 alternate_off || fail "a stop kept the alternate screen"
awk '{exit $3 != "T"}' "/proc/$PID/stat" 2>/dev/null || fail "dosvm did not stop"
until_true 5 grep -q "EXIT=" "$STATUS"
: >"$STATUS" # the job shell's word on the stop; the status after fg is the program's
send "fg" Enter
wait_for_text "press a key" 5 || fail "the program's screen was not repainted after the continue"

send x
ended_ok "the program did not end with status 0 on a key"
echo "dosvm in tmux: ok"
