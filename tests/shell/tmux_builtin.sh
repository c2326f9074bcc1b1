#!/bin/sh
# Real-terminal check of DOS programs on the built-in machine (TVFC_DOS_EMULATOR=builtin): tmux
# runs Tovanel; Enter on a sample program shows its screen in the terminal itself, a key typed
# into it ends it and the menus come back; a program asking for a graphics mode is named with
# what it asked for and DOSBox is offered, declined here. Exit 77 (skipped) without tmux.
set -u
TOVANEL=$1
HELPFILE=$2
DIGGER=$3
SOCK="tvfc-builtin-$$"
OUT=$(mktemp)
STATUS=$(mktemp)
DRIVE=$(mktemp -d)
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; rm -rf "$OUT" "$STATUS" "$DRIVE"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_lib.sh"

mkdir -p "$DRIVE/TV" "$DRIVE/GAMES"
printf 'FC_ETC = "C:\\TV\\"\r\nFC_BIN = "C:\\TV\\"\r\nFC_USER = "Terminal User"\r\nFC_COLOR = 1\r\n' \
    >"$DRIVE/TV/tvfc.cfg"
printf 'Ferncast DOS Tovanel Application File, Version 1\r\n 1 "Digger" "DIGGER.COM" "c:" "\\GAMES\\" F 128\r\n 2 "Pictures" "VGA.COM" "c:" "\\GAMES\\" F 128\r\n' \
    >"$DRIVE/TV/tvfcexec.lst"
printf 'Ferncast DOS Tovanel Menu File, Version 1\r\n 1 "Applications Menu" "Applications Menu" A 1 A 2\r\n' \
    >"$DRIVE/TV/tvfcmenu.lst"
cp "$DIGGER" "$DRIVE/GAMES/DIGGER.COM"
# MOV AX,0013h; INT 10h (320 x 200 graphics); MOV AX,4C00h; INT 21h
printf '\270\023\000\315\020\270\000\114\315\041' >"$DRIVE/GAMES/VGA.COM"
cp "$HELPFILE" "$DRIVE/TV/Tvfchelp.msg"

tmux -L "$SOCK" -f /dev/null new-session -d -s t -x 90 -y 30 \
    "cd $DRIVE && env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TVFC_DOS_EMULATOR=builtin TERM=tmux-256color LANG=C.UTF-8 $TOVANEL; echo \"EXIT=\$?\" >$STATUS; sleep 30" ||
    { echo "tmux cannot start a session"; exit 1; }
tmux -L "$SOCK" set-option -g escape-time 10 >/dev/null 2>&1

wait_for_text "→Digger" 10 || fail "Tovanel did not draw its menu"
tmux -L "$SOCK" send-keys -t t Enter
wait_for_text "press a key" 10 || fail "the built-in program's screen is not in the terminal"
grep -q -F "Digger" "$OUT" || fail "the program's title is not on its screen"
grep -q -F "Applications Menu" "$OUT" && fail "the menus are still shown over the program"
tmux -L "$SOCK" send-keys -t t x
wait_for_text "Applications Menu" 10 || fail "the menus did not come back after the key"
wait_gone_text "press a key" 5 || fail "the program's screen is still shown"

# The graphics program: refused, with what it asked for; DOSBox offered and declined.
tmux -L "$SOCK" send-keys -t t Down Enter
wait_for_text "it asked for video mode 13h" 10 || fail "the refusal does not name the mode"
tmux -L "$SOCK" send-keys -t t Enter
if command -v dosbox >/dev/null 2>&1; then
    wait_for_text "Start it in DOSBox instead? (Y/N)" 5 || fail "DOSBox is not offered"
    tmux -L "$SOCK" send-keys -t t n
fi
wait_for_text "→Pictures" 5 || fail "the menus did not come back after the refusal"

tmux -L "$SOCK" send-keys -t t Escape
wait_for_text "Leave Tovanel? (Y/N)" 5 || fail "no question before leaving"
tmux -L "$SOCK" send-keys -t t y
i=0
while [ ! -s "$STATUS" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "EXIT=0" "$STATUS" || fail "Tovanel did not end with status 0"
echo "built-in machine in tmux: ok"
