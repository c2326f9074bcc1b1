# Shared by the real-terminal tests. A test sources this, then calls tmux_test with its name
# (or sets SOCK, the tmux server's socket name, and OUT, where the pane's text goes, itself). The
# session is named t. A test that needs more on a failure defines its own fail after sourcing this.
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

fail() { echo "FAIL: $1"; echo "--- screen:"; cat "$OUT"; exit 1; }

# capture [-e]: the pane's text (with -e its colours as escape sequences) into $OUT.
capture() { tmux -L "$SOCK" capture-pane -p "$@" -t t >"$OUT" 2>/dev/null; }

# settle [CAPTURE-OPTION]: captures again until two captures a twentieth of a second apart are the
# same (at most half a second), so that a screen still on its way to the pane is read whole.
settle() {
    j=0
    while [ $j -lt 10 ]; do
        cp "$OUT" "$OUT.prev"
        sleep 0.05
        capture "$@"
        cmp -s "$OUT" "$OUT.prev" && break
        j=$((j + 1))
    done
    rm -f "$OUT.prev"
}

# poll present|gone GREP-OPTION PATTERN SECONDS [CAPTURE-OPTION]: waits until the pattern is on
# the pane (or gone from it), capturing every tenth of a second; 1 when the time runs out. A
# pattern found is looked for again once the pane has settled.
poll() {
    i=0
    while [ $i -lt $(($4 * 10)) ]; do
        capture ${5:-}
        if grep -q $2 -- "$3" "$OUT"; then
            if [ "$1" = present ]; then
                settle ${5:-}
                grep -q $2 -- "$3" "$OUT" && return 0
            fi
        else
            [ "$1" = gone ] && return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}
wait_for() { poll present -G "$1" "$2" "${3:-}"; }      # a basic regular expression
wait_for_text() { poll present -F "$1" "$2" "${3:-}"; } # fixed text
wait_gone() { poll gone -G "$1" "$2"; }
wait_gone_text() { poll gone -F "$1" "$2"; }

# tmux_test NAME: the server's socket (tvfc-NAME-PID) and a scratch folder $SCRATCH holding OUT
# and STATUS (empty); the server and the folder go when the test ends.
tmux_test() {
    SOCK="tvfc-$1-$$"
    SCRATCH=$(mktemp -d)
    OUT="$SCRATCH/screen.txt"
    STATUS="$SCRATCH/status"
    : >"$STATUS"
    trap 'tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -rf "$SCRATCH"' EXIT
}

# start_pane WIDTH HEIGHT COMMAND: the session t, that large, running the command as its pane's
# program; an Escape typed is a key of its own after a hundredth of a second.
start_pane() {
    tmux -L "$SOCK" -f /dev/null new-session -d -s t -x "$1" -y "$2" "$3" ||
        { echo "tmux cannot start a session"; exit 1; }
    tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1
}

# respawn COMMAND: the pane's program ended and the command started in its place.
respawn() { tmux -L "$SOCK" respawn-pane -k -t t "$1"; }
resize() { tmux -L "$SOCK" resize-window -t t -x "$1" -y "$2"; } # resize WIDTH HEIGHT

# send KEY...: keys typed into the pane (tmux send-keys names and options).
send() { tmux -L "$SOCK" send-keys -t t "$@"; }

# send_mouse SEQUENCE...: mouse reports (escape sequences) typed into the pane byte for byte.
send_mouse() {
    for seq in "$@"; do
        send -H $(printf '%s' "$seq" | od -An -tx1 | tr -s ' \n' ' ')
    done
}

# alternate: 1 while the pane's program holds the alternate screen, else 0.
alternate() { tmux -L "$SOCK" display-message -p -t t '#{alternate_on}'; }
pane_tty() { tmux -L "$SOCK" display-message -p -t t '#{pane_tty}'; }

# until_true SECONDS COMMAND...: runs the command every hundredth of a second until it succeeds;
# 1 when the time runs out.
until_true() {
    n=$(($1 * 100))
    shift
    while [ $n -gt 0 ]; do
        "$@" && return 0
        sleep 0.01
        n=$((n - 1))
    done
    return 1
}
alternate_off() { [ "$(alternate)" = 0 ]; }

# ended_ok MESSAGE: waits (5 s) for the pane's program to write its status to $STATUS; fails
# with the message (and what it wrote) unless it is EXIT=0, and when the alternate screen is
# still on.
ended_ok() {
    until_true 5 test -s "$STATUS"
    grep -q "EXIT=0" "$STATUS" || fail "$1 ($(cat "$STATUS"))"
    alternate_off || fail "alternate screen left on"
}

# not_raw TTY MESSAGE: fails when the terminal is left without canonical input or echo.
not_raw() {
    modes=$(stty -F "$1" -a 2>/dev/null) || modes="icanon echo"
    case "$modes" in *-icanon* | *-echo\ *) fail "$2" ;; esac
}
