#!/bin/sh
# Real-terminal check of DOS programs on the built-in machine (TVFC_DOS_EMULATOR=builtin): tmux
# runs Tovanel; Enter on a sample program shows its screen in the terminal itself, a key typed
# into it ends it and the menus come back; a program asking for a graphics mode is named with
# what it asked for and DOSBox is offered, declined here; with the pause flag the refusal comes
# without a pause line (it is no status), and DOSBox, accepted, runs it; with fallback=dosbox in
# tovanel.ini DOSBox runs it without a question, the refusal said in one line. DOSBox is a
# stand-in that notes it was started. Exit 77 (skipped) without tmux.
set -u
TOVANEL=$1
HELPFILE=$2
DIGGER=$3
. "$(dirname "$0")/../support/tmux_lib.sh"
. "$(dirname "$0")/../support/tovanel_lib.sh"
tmux_test builtin
DRIVE="$SCRATCH/c"

tovanel_drive "$DRIVE" "Terminal User" "$HELPFILE" \
    ' 1 "Digger" "DIGGER.COM" "c:" "\\GAMES\\" F 128\r\n 2 "Pictures" "VGA.COM" "c:" "\\GAMES\\" F 128\r\n 3 "Paused Pictures" "VGA.COM" "c:" "\\GAMES\\" T 128\r\n' \
    ' 1 "Applications Menu" "Applications Menu" A 1 A 2 A 3\r\n'
mkdir -p "$DRIVE/GAMES" "$DRIVE/BIN"
cat >"$DRIVE/BIN/dosbox" <<EOF
#!/bin/sh
[ "\$1" = -version ] && exit 0
touch "$DRIVE/STARTED"
EOF
chmod +x "$DRIVE/BIN/dosbox"
cp "$DIGGER" "$DRIVE/GAMES/DIGGER.COM"
# MOV AX,0013h; INT 10h (320 x 200 graphics); MOV AX,4C00h; INT 21h
printf '\270\023\000\315\020\270\000\114\315\041' >"$DRIVE/GAMES/VGA.COM"

start_tovanel() {
    start_pane 90 30 \
        "cd $DRIVE && env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TVFC_DOS_EMULATOR=builtin PATH=$DRIVE/BIN:\$PATH SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TERM=tmux-256color LANG=C.UTF-8 $TOVANEL; echo \"EXIT=\$?\" >$STATUS; sleep 30"
}
wait_started() {
    i=0
    while [ ! -e "$DRIVE/STARTED" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -e "$DRIVE/STARTED" ]
}
start_tovanel

wait_for_text "→Digger" 10 || fail "Tovanel did not draw its menu"
send Enter
wait_for_text "press a key" 10 || fail "the built-in program's screen is not in the terminal"
grep -q -F "Digger" "$OUT" || fail "the program's title is not on its screen"
grep -q -F "Applications Menu" "$OUT" && fail "the menus are still shown over the program"
send x
wait_for_text "Applications Menu" 10 || fail "the menus did not come back after the key"
wait_gone_text "press a key" 5 || fail "the program's screen is still shown"

# The graphics program: refused, with what it asked for; DOSBox offered and declined.
send Down Enter
wait_for_text "it asked for video mode 13h" 10 || fail "the refusal does not name the mode"
send Enter
wait_for_text "Start it in DOSBox instead? (Y/N)" 5 || fail "DOSBox is not offered"
send n
wait_for_text "→Pictures" 5 || fail "the menus did not come back after the refusal"
[ -e "$DRIVE/STARTED" ] && fail "DOSBox was started although declined"

# With the pause flag: the refusal's box at once, no pause line with dosvm's status before it;
# DOSBox accepted runs the program, and the pause follows DOSBox's run.
send Down Enter
wait_for_text "it asked for video mode 13h" 10 || fail "the refusal waits behind a pause line"
grep -q -e "status 248" -e "Press any key to return" "$OUT" && fail "the refusal was given a pause line"
send Enter
wait_for_text "Start it in DOSBox instead? (Y/N)" 5 || fail "DOSBox is not offered"
send y
wait_started || fail "DOSBox was not started"
wait_for_text "Press any key to return" 10 || fail "no pause after DOSBox's run"
send x
wait_for_text "→Paused Pictures" 5 || fail "the menus did not come back after DOSBox"
leave_tovanel

# fallback=dosbox: the refusal in one line, then DOSBox without a question.
tmux -L "$SOCK" kill-session -t t >/dev/null 2>&1
rm -f "$DRIVE/STARTED" "$STATUS"
printf 'fallback=dosbox\r\n' >"$DRIVE/TV/tovanel.ini"
start_tovanel
wait_for_text "→Digger" 10 || fail "Tovanel did not draw its menu again"
send Down Enter
wait_for_text "Starting VGA.COM in DOSBox: it asked for video mode 13h (graphics)." 10 ||
    fail "the refusal is not said in one line"
wait_started || fail "DOSBox was not started without a question"
wait_for_text "→Pictures" 10 || fail "the menus did not come back after DOSBox"
grep -q -F "Start it in DOSBox instead?" "$OUT" && fail "DOSBox was asked for"
leave_tovanel
echo "built-in machine in tmux: ok"
