#!/bin/sh
# Real-terminal check of the window drawing: tmux runs windemo, keys move and cycle the windows
# and change the colours, and capture-pane must show the frames, the desktop, the shadows and
# their colours. Exit 77 (skipped) when tmux is not installed.
set -u
WINDEMO=$1
SOCK="tvfc-windemo-$$"
OUT=$(mktemp)
STATUS=$(mktemp)
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -f "$OUT" "$STATUS"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_lib.sh"
ESC=$(printf '\033')

tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 90 -y 30 \
    "env -u TVFC_SCREEN -u TVFC_KEYS -u COLORTERM -u TVFC_PALETTE TERM=tmux-256color LANG=C.UTF-8 $WINDEMO; echo \"EXIT=\$?\" >$STATUS; sleep 30" ||
    { echo "tmux cannot start a session"; exit 1; }
tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1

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
for k in 1 2 3; do tmux -L "$SOCK" send-keys -t t Right; done
wait_for_text "▒▒▒▒▒░░░░╔═════════ Active window" 5 || fail "the front window did not move right"
grep -q "╚══════════════════════════════════╝░░░" "$OUT" || fail "the moved window lost its frame"

# Tab sends it behind the others: the list is the active window now.
tmux -L "$SOCK" send-keys -t t Tab
wait_for_text "╔═════════════ List ═════════════╗" 5 || fail "Tab did not bring the list to the front"
grep -q "░░░░┌───────── Acti║" "$OUT" || fail "the window sent back kept its double frame"

# Scheme 2: the desktop turns grey on black, every window repainted.
tmux -L "$SOCK" send-keys -t t 2
wait_for_text "Colours 2: Tasteful Variety of Colors" 5 || fail "no scheme 2"
wait_for_text "${ESC}[48;5;16m▒" 5 -e || fail "desktop not grey on black in scheme 2"

# Escape ends windemo and gives the terminal back.
tmux -L "$SOCK" send-keys -t t Escape
i=0
while [ ! -s "$STATUS" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "EXIT=0" "$STATUS" || fail "windemo did not end on Escape"
[ "$(tmux -L "$SOCK" display-message -p -t t '#{alternate_on}')" = "0" ] || fail "alternate screen left on"
echo "windemo in tmux: ok"
