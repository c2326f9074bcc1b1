#!/bin/sh
# Real-terminal check of a form: tmux runs formdemo, keys are typed with send-keys (a name
# corrected with Backspace, Left, Delete and Insert, a refused number, a path, a list choice), and
# the values the form hands back must be those typed. Exit 77 (skipped) without tmux.
set -u
FORMDEMO=$1
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test formdemo
VALUES="$SCRATCH/values"
fail() { echo "FAIL: $1"; echo "--- screen:"; cat "$OUT"; echo "--- values:"; cat "$VALUES"; exit 1; }
keys() { send "$@"; sleep 0.15; }

: >"$VALUES"
start_pane 90 30 \
    "env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color LANG=C.UTF-8 $FORMDEMO $VALUES; echo \"EXIT=\$?\" >$STATUS; sleep 30"

wait_for "Order" 10 || fail "formdemo did not draw its form"
grep -q "Colour:" "$OUT" || fail "no list field"
grep -q "Red" "$OUT" || fail "no list items"
wait_for "[0-9]:[0-5][0-9] [AP]M" 5 || fail "no time of day in the clock window"

# Name: "jxhnn", Backspace, three Lefts, Delete (the x), Insert, "o": John.
keys j x h n n
keys BSpace
keys Left Left Left
keys DC
keys IC
keys o
wait_for "John" 5 || fail "the corrected name is not shown"
keys Enter
# Copies: 150 is refused with the range message, any key closes it, then 15.
keys 1 5 0 Enter
wait_for "Valid range: 1 to 99." 5 || fail "no range message for 150"
keys Space
keys 1 5 Enter
# Path: typed with slashes, stored with backslashes and upper case.
keys / t o o l s / d e m o Enter
# The list: Green, which walks past the last field and completes the form.
keys Down Enter

ended_ok "formdemo did not complete the form"
grep -qx "result=1" "$VALUES" || fail "form result"
grep -qx "name=John" "$VALUES" || fail "name"
grep -qx "copies=15" "$VALUES" || fail "copies"
grep -qx 'path=\\TOOLS\\DEMO' "$VALUES" || fail "path"
grep -qx "colour=2" "$VALUES" || fail "colour"
echo "PASS"
