#!/bin/sh
# Real-terminal check of a menu: tmux runs menudemo; an arrow, a hot letter and Enter work the
# menu, the message box it opens shows and closes, the mouse moves the highlight and its right
# button (Escape) ends the program.
# Exit 77 (skipped) when tmux is not installed.
set -u
DEMO=$1
SOCK="tvfc-menudemo-$$"
OUT=$(mktemp)
STATUS=$(mktemp)
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -f "$OUT" "$STATUS"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_lib.sh"

tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 80 -y 25 \
    "env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color LANG=C.UTF-8 $DEMO; echo \"EXIT=\$?\" >$STATUS; sleep 30" ||
    { echo "tmux cannot start a session"; exit 1; }
tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1

wait_for "Demo Menu" 10 || fail "menudemo did not draw its menu"
grep -q "→Apples" "$OUT" || fail "the first item is not highlighted"
grep -q "Highlight an item, then press Enter" "$OUT" || fail "no instructions panel"

tmux -L "$SOCK" send-keys -t t Down
wait_for "→Bananas" 5 || fail "Down did not move the highlight"
grep -q "→Apples" "$OUT" && fail "the old highlight stayed"
tmux -L "$SOCK" send-keys -t t m
wait_for "→Message box" 5 || fail "the hot letter m did not move to Message box"
tmux -L "$SOCK" send-keys -t t Enter
wait_for "You chose: Message box" 5 || fail "Enter did not open the message box"
grep -q "═ Message ═" "$OUT" || fail "the message box has no title"
grep -q "( press Enter to continue )" "$OUT" || fail "the message box has no footer"
tmux -L "$SOCK" send-keys -t t Enter
wait_gone "You chose" 5 || fail "the message box did not close"
grep -q "→Message box" "$OUT" || fail "the menu did not come back on its item"

# The mouse, as SGR reports: two rows of motion down are one Down key, the right button Escape.
sgr() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }
tmux -L "$SOCK" send-keys -t t -H $(sgr "$(printf '\033[<35;40;10M')")
tmux -L "$SOCK" send-keys -t t -H $(sgr "$(printf '\033[<35;40;12M')")
wait_for "→Quit" 5 || fail "mouse motion did not move the highlight to Quit"
tmux -L "$SOCK" send-keys -t t -H $(sgr "$(printf '\033[<2;40;12M')")
tmux -L "$SOCK" send-keys -t t -H $(sgr "$(printf '\033[<2;40;12m')")
i=0
while [ ! -s "$STATUS" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "EXIT=0" "$STATUS" || fail "menudemo did not end with status 0 on the right button"
[ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" = "0" ] || fail "alternate screen left on"
echo "menudemo in tmux: ok"
