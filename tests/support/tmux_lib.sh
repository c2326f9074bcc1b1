# Shared by the real-terminal tests, sourced after SOCK (the tmux server's socket name) and OUT
# (where the pane's text goes) are set. The session is named t. A test that needs more on a
# failure defines its own fail after sourcing this.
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
