#!/bin/sh
# Real-terminal check of the window drawing: tmux runs windemo, keys move and cycle the windows
# and change the colours, and capture-pane must show the frames, the desktop, the shadows and
# their colours. Exit 77 (skipped) when tmux is not installed.
set -u
WINDEMO=$1
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test windemo
ESC=$(printf '\033')

start_pane 90 30 \
    "env -u TVFC_SCREEN -u TVFC_KEYS -u COLORTERM -u TVFC_PALETTE TERM=tmux-256color LANG=C.UTF-8 $WINDEMO; echo \"EXIT=\$?\" >$STATUS; sleep 30"

wait_for_text "Window demonstration" 10 || fail "windemo did not draw its screen"
grep -q "╔═════════ Active window ══════════╗" "$OUT" || fail "no double frame on the front window"
grep -q "┌─────── Single frame ───────┐▒▒" "$OUT" || fail "no single frame on the desktop"
grep -q "^▒▒▒▒▒░╔═" "$OUT" || fail "no shadow beside the front window"
grep -q "│░░▒▒" "$OUT" || fail "no shadow right of a window"
wait_for_text " START ██" 5 || fail "the gauge does not advance with the timer"
# Colours of scheme 1 (as the 256-colour cube's entries: blue 19, red 124, black 16): the desktop
# grey on blue, the single frame of the form colours bright white on red.
wait_for_text "${ESC}[48;5;19m▒" 5 -e || fail "desktop not grey on blue"
grep -q -F "${ESC}[48;5;124m┌" "$OUT" || fail "form frame not white on red"

# Three cells to the right: the front window moves, the shadow of the window behind shows
# where it was.
for k in 1 2 3; do send Right; done
wait_for_text "▒▒▒▒▒░░░░╔═════════ Active window" 5 || fail "the front window did not move right"
grep -q "╚══════════════════════════════════╝░░░" "$OUT" || fail "the moved window lost its frame"

# Tab sends it behind the others: the list is the active window now.
send Tab
wait_for_text "╔═════════════ List ═════════════╗" 5 || fail "Tab did not bring the list to the front"
grep -q "░░░░┌───────── Acti║" "$OUT" || fail "the window sent back kept its double frame"

# Scheme 2: the desktop turns grey on black, every window repainted.
send 2
wait_for_text "Colours 2: Tasteful Variety of Colors" 5 || fail "no scheme 2"
wait_for_text "${ESC}[48;5;16m▒" 5 -e || fail "desktop not grey on black in scheme 2"

# Escape ends windemo and gives the terminal back.
send Escape
ended_ok "windemo did not end on Escape"
echo "windemo in tmux: ok"
