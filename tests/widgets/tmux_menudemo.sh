#!/bin/sh
# Real-terminal check of a menu: tmux runs menudemo; an arrow, a hot letter and Enter work the
# menu, the message box it opens shows and closes, the mouse moves the highlight and its right
# button (Escape) ends the program.
# Exit 77 (skipped) when tmux is not installed.
set -u
DEMO=$1
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test menudemo

start_pane 80 25 \
    "env -u TVFC_SCREEN -u TVFC_KEYS TERM=tmux-256color LANG=C.UTF-8 $DEMO; echo \"EXIT=\$?\" >$STATUS; sleep 30"

wait_for "Demo Menu" 10 || fail "menudemo did not draw its menu"
grep -q "→Apples" "$OUT" || fail "the first item is not highlighted"
grep -q "Highlight an item, then press Enter" "$OUT" || fail "no instructions panel"

send Down
wait_for "→Bananas" 5 || fail "Down did not move the highlight"
grep -q "→Apples" "$OUT" && fail "the old highlight stayed"
send m
wait_for "→Message box" 5 || fail "the hot letter m did not move to Message box"
send Enter
wait_for "You chose: Message box" 5 || fail "Enter did not open the message box"
grep -q "═ Message ═" "$OUT" || fail "the message box has no title"
grep -q "( press Enter to continue )" "$OUT" || fail "the message box has no footer"
send Enter
wait_gone "You chose" 5 || fail "the message box did not close"
grep -q "→Message box" "$OUT" || fail "the menu did not come back on its item"

# The mouse, as SGR reports: two rows of motion down are one Down key, the right button Escape.
send_mouse "$(printf '\033[<35;40;10M')" "$(printf '\033[<35;40;12M')"
wait_for "→Quit" 5 || fail "mouse motion did not move the highlight to Quit"
send_mouse "$(printf '\033[<2;40;12M')" "$(printf '\033[<2;40;12m')"
ended_ok "menudemo did not end with status 0 on the right button"
echo "menudemo in tmux: ok"
