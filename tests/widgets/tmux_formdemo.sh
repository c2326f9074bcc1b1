#!/bin/sh
# Real-terminal check of a form: tmux runs formdemo, keys are typed with send-keys (a name
# corrected with Backspace, Left, Delete and Insert, a refused number, a path, a list choice), and
# the values the form hands back must be those typed. Exit 77 (skipped) without tmux.
set -u
FORMDEMO=$1
SOCK="tvfc-formdemo-$$"
OUT=$(mktemp)
VALUES=$(mktemp)
STATUS=$(mktemp)
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -f "$OUT" "$VALUES" "$STATUS"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_lib.sh"
fail() { echo "FAIL: $1"; echo "--- screen:"; cat "$OUT"; echo "--- values:"; cat "$VALUES"; exit 1; }
keys() { tmux -L "$SOCK" send-keys -t t "$@"; sleep 0.15; }

: >"$VALUES"
tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 90 -y 30 \
    "env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color LANG=C.UTF-8 $FORMDEMO $VALUES; echo \"EXIT=\$?\" >$STATUS; sleep 30" ||
    { echo "tmux cannot start a session"; exit 1; }
tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1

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

i=0
while [ ! -s "$STATUS" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "EXIT=0" "$STATUS" || fail "formdemo did not complete the form ($(cat "$STATUS"))"
grep -qx "result=1" "$VALUES" || fail "form result"
grep -qx "name=John" "$VALUES" || fail "name"
grep -qx "copies=15" "$VALUES" || fail "copies"
grep -qx 'path=\\TOOLS\\DEMO' "$VALUES" || fail "path"
grep -qx "colour=2" "$VALUES" || fail "colour"
[ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" = "0" ] || fail "alternate screen left on"
echo "PASS"
