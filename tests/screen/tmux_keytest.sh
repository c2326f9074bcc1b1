#!/bin/sh
# Real-terminal check of the presenter and the key decoder: tmux runs keytest, keys are typed
# with send-keys, and capture-pane must show the box-drawing glyphs and the BIOS codes.
# Exit 77 (skipped) when tmux is not installed.
set -u
KEYTEST=$1
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test keytest

start_pane 90 30 \
    "env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color LANG=C.UTF-8 $KEYTEST; echo \"EXIT=\$?\" >$STATUS; sleep 30"

wait_for "Character set" 10 || fail "keytest did not draw its screen"
grep -q "╔═ Character set ═" "$OUT" || fail "no box-drawing glyphs"
grep -q "░▒▓│┤" "$OUT" || fail "code page 437 glyphs missing"

send F1
wait_for "^3B00" 5 || fail "F1 did not give 3B00"
send C-Left
wait_for "^7300" 5 || fail "Ctrl+Left did not give 7300"
send q
wait_for "^1071" 5 || fail "q did not give 1071"

# The mouse, as SGR reports: 30 cells of motion to the right is one Right key, a left click Enter.
send_mouse "$(printf '\033[<35;10;5M')" "$(printf '\033[<35;40;5M')"
wait_for "^4D00" 5 || fail "mouse motion did not give 4D00"
send_mouse "$(printf '\033[<0;40;5M')" "$(printf '\033[<0;40;5m')"
wait_for "^1C0D" 5 || fail "mouse click did not give 1C0D"

# Too small a terminal gets a notice; enlarged again, the screen comes back.
resize 60 20
wait_for "Please enlarge it" 5 || fail "no notice on a small terminal"
resize 90 30
wait_for "Character set" 5 || fail "screen not repainted after enlarging"

# Two Escapes end keytest, and the terminal is given back (no alternate screen left on).
send Escape
sleep 0.3
send Escape
ended_ok "keytest did not end on two Escapes"

# A stop from another shell gives the terminal back before the process stops; the continue takes
# it again and repaints.
# keytest runs as a job of a job-control shell, as from a user's prompt (a process group whose
# parent is in another group of the session: a stop really stops it).
PIDFILE="$SCRATCH/pid"
JOB="$SCRATCH/job"
cat >"$JOB" <<EOS
set -m
sh -c 'echo \$\$ >$PIDFILE; exec env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color $KEYTEST'
read line
fg
echo "EXIT=\$?" >$STATUS
sleep 30
EOS
: >"$STATUS"
respawn "sh $JOB"
wait_for "Character set" 10 || fail "keytest did not start for the stop test"
PID=$(cat "$PIDFILE")
TTY=$(pane_tty)
kill -TSTP "$PID" || fail "keytest not running"
until_true 5 alternate_off || fail "SIGTSTP kept the alternate screen"
not_raw "$TTY" "SIGTSTP left the terminal in raw mode"
awk '{exit $3 != "T"}' "/proc/$PID/stat" 2>/dev/null || fail "keytest did not stop"
send "fg" Enter # the shell reads a line, then brings the job back
wait_for "Character set" 5 || fail "screen not repainted after SIGCONT"
[ "$(alternate)" = 1 ] || fail "no alternate screen after SIGCONT"
MODES=$(stty -F "$TTY" -a 2>/dev/null) || MODES="-icanon -echo "
case "$MODES" in *-icanon*) ;; *) fail "SIGCONT did not take raw mode again" ;; esac
send F2
wait_for "^3C00" 5 || fail "keys not read after SIGCONT"
rm -f "$PIDFILE"

# Colours as the palette says: by value on a 24-bit terminal (brown AA5500h, bright white on light
# grey), the nearest cube entries on a 256-colour one; tmux keeps what it was sent.
respawn "env -u TVFC_SCREEN -u TVFC_KEYS -u TVFC_PALETTE TERM=tmux-256color COLORTERM=truecolor $KEYTEST; sleep 30"
wait_for "Character set" 10 -e || fail "keytest did not start for the 24-bit colours"
grep -q '38;2;170;85;0m' "$OUT" || fail "brown not sent by value"
grep -q '48;2;170;170;170m' "$OUT" || fail "light grey background not sent by value"
grep -q '38;2;255;255;255m' "$OUT" || fail "bright white not sent by value"
grep -q '\[3[0-7]m\|\[9[0-7]m' "$OUT" && fail "a terminal colour number on the 24-bit terminal"
respawn "env -u TVFC_SCREEN -u TVFC_KEYS -u COLORTERM -u TVFC_PALETTE TERM=tmux-256color $KEYTEST; sleep 30"
wait_for "Character set" 10 -e || fail "keytest did not start for the cube colours"
grep -q '38;5;130m' "$OUT" || fail "brown not the cube's 130"
grep -q '48;5;248m' "$OUT" || fail "light grey not the grey ramp's 248"
grep -q '38;5;231m' "$OUT" || fail "bright white not the cube's 231"

# A terminal type that cannot be used is named, with what to do, and a status of its own.
respawn "env -u TVFC_SCREEN -u TVFC_KEYS TERM=dumb $KEYTEST; echo \"EXIT=\$?\"; sleep 30"
wait_for "EXIT=" 10 || fail "keytest on a dumb terminal did not end"
grep -q 'terminal type "dumb" (TERM) cannot place the cursor' "$OUT" || fail "dumb terminal not named"
grep -q "TVFC_SCREEN=none" "$OUT" || fail "no advice for a dumb terminal"
grep -q "EXIT=254" "$OUT" || fail "dumb terminal did not end with status 254"

# A signal also gives the terminal back.
for SIG in TERM INT USR1 ALRM PIPE; do
    respawn "sh -c 'echo \$\$ >$PIDFILE; exec env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color $KEYTEST'; sleep 30"
    wait_for "Character set" 10 || fail "keytest did not start again"
    [ "$(alternate)" = 1 ] || fail "no alternate screen"
    kill -$SIG "$(cat "$PIDFILE")" 2>/dev/null || fail "keytest not running"
    until_true 5 alternate_off || fail "SIG$SIG left the terminal in the alternate screen"
    not_raw "$(pane_tty)" "SIG$SIG left the terminal in raw mode"
    rm -f "$PIDFILE"
done
echo "PASS"
