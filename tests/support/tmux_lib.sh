# Shared by the real-terminal tests, sourced after SOCK (the tmux server's socket name) and OUT
# (where the pane's text goes) are set. The session is named t. A test that needs more on a
# failure defines its own fail after sourcing this.
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

fail() { echo "FAIL: $1"; echo "--- screen:"; cat "$OUT"; exit 1; }

# capture [-e]: the pane's text (with -e its colours as escape sequences) into $OUT.
capture() { tmux -L "$SOCK" capture-pane -p "$@" -t t >"$OUT" 2>/dev/null; }

# poll present|gone GREP-OPTION PATTERN SECONDS [CAPTURE-OPTION]: waits until the pattern is on
# the pane (or gone from it), capturing every tenth of a second; 1 when the time runs out.
poll() {
    i=0
    while [ $i -lt $(($4 * 10)) ]; do
        capture ${5:-}
        if grep -q $2 -- "$3" "$OUT"; then
            [ "$1" = present ] && return 0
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
