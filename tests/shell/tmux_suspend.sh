#!/bin/sh
# Real-terminal check of stop and continue: a job-control shell runs Tovanel in tmux; 50 times
# `kill -TSTP` stops it (the shell's terminal is back: normal screen, canonical mode with echo)
# and `fg` continues it (its screen is back: alternate screen, raw mode, the menus), then a host
# program is started from the menu and ended with Ctrl-C, and 50 more cycles follow. Exit 77
# (skipped) when tmux or bash is not installed.
set -u
TOVANEL=$1
HELPFILE=$2
CYCLES=${3:-50}
command -v bash >/dev/null 2>&1 || { echo "bash not installed: skipped"; exit 77; }
. "$(dirname "$0")/../support/tmux_lib.sh"
. "$(dirname "$0")/../support/tovanel_lib.sh"
tmux_test suspend
DIR="$SCRATCH"
DRIVE="$DIR/c"

tovanel_drive "$DRIVE" "Terminal User" "$HELPFILE" \
    ' 1 "Waiting Tool" "WAIT.SH" "c:" "\\TOOLS\\" F 64\r\n' ' 1 "Applications Menu" "Applications Menu" A 1\r\n'
mkdir -p "$DRIVE/TOOLS"
printf '#!/bin/sh\necho "the tool waits for Ctrl-C"\nexec sleep 600\n' >"$DRIVE/TOOLS/WAIT.SH"
chmod 755 "$DRIVE/TOOLS/WAIT.SH"

# The job-control shell: runs Tovanel in the foreground; each time it stops, says so and waits
# for the test's word to continue it with fg. (No loop: bash leaves a loop whose foreground job
# stops.)
mkfifo "$DIR/go"
cat >"$DIR/jobs.sh" <<EOF
set -m
cd "$DRIVE"
sh -c 'echo \$\$ >"$DIR/pid"; exec env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C="$DRIVE" TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 "$TOVANEL"'
status=\$?
resume() {
    : >"$DIR/stopped"
    read -r word <"$DIR/go"
    rm -f "$DIR/stopped"
    fg >/dev/null
    status=\$?
    if [ \$status = 148 ]; then resume; fi
}
if [ \$status = 148 ]; then resume; fi
echo "EXIT=\$status" >"$STATUS"
exec sleep 30
EOF
start_pane 80 25 "bash $DIR/jobs.sh"

wait_for_text "Applications Menu" 10 || fail "Tovanel did not draw its menu"
TTY=$(pane_tty)
PID=$(cat "$DIR/pid")
[ -n "$PID" ] || fail "no Tovanel process"

# raw: the pane's terminal in Tovanel's modes (no canonical input, no echo).
raw() { stty -F "$TTY" -a 2>/dev/null | grep -q -- '-icanon .*-echo '; }
cooked() { stty -F "$TTY" -a 2>/dev/null | grep -q -- ' icanon .* echo '; }
modes() { stty -F "$TTY" 2>&1 | tr '\n' ' '; }
# Where Tovanel's threads wait, and whose the terminal is.
threads() {
    ps -o pid,pgid,tpgid,stat,comm -t "${TTY#/dev/}" | tr '\n' ' '
    ps -L -o tid,stat,wchan:20 -p "$PID" | tr '\n' ' '
}
stopped_shown() { [ -e "$DIR/stopped" ] && [ "$(alternate)" = 0 ] && cooked; }
continued_shown() { [ "$(alternate)" = 1 ] && raw && capture && grep -q -F "Applications Menu" "$OUT"; }

cycles() { # cycles WHEN
    i=1
    while [ $i -le "$CYCLES" ]; do
        kill -TSTP "$PID"
        until_true 5 stopped_shown ||
            fail "$1, cycle $i: after the stop the shell's terminal is not back (alternate screen $(alternate); $(modes))"
        timeout 5 sh -c "echo go >'$DIR/go'" || fail "$1, cycle $i: the shell does not wait to continue it"
        until_true 5 continued_shown ||
            fail "$1, cycle $i: after fg Tovanel's screen is not back (alternate screen $(alternate); $(modes); $(threads))"
        i=$((i + 1))
    done
}

cycles "before any program"

# A host program from the menu, ended with Ctrl-C: Tovanel comes back and stops as well after it.
send Enter
wait_for_text "the tool waits for Ctrl-C" 10 || fail "the program did not start"
send C-c
wait_for_text "WAIT.SH was ended by signal 2." 10 ||
    fail "Tovanel did not come back after Ctrl-C ended its program"
until_true 5 continued_shown || fail "Tovanel's terminal is not its own after the program"

cycles "after a program ended with Ctrl-C"

send Space
wait_gone_text "was ended by signal" 5 || fail "the message about the program's end stayed"

# Still working: it leaves when asked.
leave_tovanel
echo "Tovanel stopped and continued $((CYCLES * 2)) times in tmux: ok"
