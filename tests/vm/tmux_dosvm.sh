#!/bin/sh
# Real-terminal check of dosvm: a sample program's screen in the terminal, a too small terminal
# gets the notice and the screen comes back when enlarged, a stop gives the terminal back and
# the continue repaints the program's screen, a key ends the program with its status (0) and no
# alternate screen is left on. Exit 77 (skipped) when tmux is not installed.
set -u
DOSVM=$1
DIGGER=$2
SOCK="tvfc-dosvm-$$"
OUT=$(mktemp)
STATUS=$(mktemp)
DRIVE=$(mktemp -d)
PIDFILE="$OUT.pid"
JOB="$OUT.job"
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -rf "$OUT" "$STATUS" "$DRIVE" "$PIDFILE" "$JOB"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_lib.sh"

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
tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 90 -y 30 "sh $JOB" ||
    { echo "tmux cannot start a session"; exit 1; }
tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1

wait_for_text "press a key" 10 || fail "the program's screen is not in the terminal"
grep -q -F "  Digger" "$OUT" || fail "no title on the program's screen"

tmux -L "$SOCK" resize-window -t t -x 60 -y 20
wait_for "Please enlarge it" 5 || fail "no notice on a small terminal"
tmux -L "$SOCK" resize-window -t t -x 90 -y 30
wait_for_text "press a key" 5 || fail "the program's screen did not come back after enlarging"

PID=$(cat "$PIDFILE")
kill -TSTP "$PID" || fail "dosvm not running"
i=0
while [ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" != "0" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" = "0" ] || fail "a stop kept the alternate screen"
awk '{exit $3 != "T"}' "/proc/$PID/stat" 2>/dev/null || fail "dosvm did not stop"
i=0
while ! grep -q "EXIT=" "$STATUS" && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
: >"$STATUS" # the job shell's word on the stop; the status after fg is the program's
tmux -L "$SOCK" send-keys -t t "fg" Enter
wait_for_text "press a key" 5 || fail "the program's screen was not repainted after the continue"

tmux -L "$SOCK" send-keys -t t x
i=0
while ! grep -q "EXIT=" "$STATUS" && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "EXIT=0" "$STATUS" || fail "the program did not end with status 0 on a key"
[ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" = "0" ] || fail "alternate screen left on"
echo "dosvm in tmux: ok"
