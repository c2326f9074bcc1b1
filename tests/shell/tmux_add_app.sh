#!/bin/sh
# Real-terminal check of adding an application by hand: tmux runs Tovanel on a small drive; the
# user fills the "Add an application" form of the Tovanel menu, finds the application in the
# menu, starts it with Enter (a host program that asks for a word on the terminal), and the
# menus come back. With DOSBox installed a tiny DOS program is added and started the same way,
# headless, and the status it ends with is shown. Exit 77 (skipped) when tmux is not installed.
set -u
TOVANEL=$1
HELPFILE=$2
. "$(dirname "$0")/../support/tmux_lib.sh"
. "$(dirname "$0")/../support/tovanel_lib.sh"
tmux_test addapp
DRIVE="$SCRATCH/c"

# The drive: the configuration and a main menu with one program; the programs to add.
tovanel_drive "$DRIVE" "Terminal User" "$HELPFILE" \
    ' 1 "Hello Tool" "HELLO.SH" "c:" "\\TOOLS\\" F 64\r\n' ' 1 "Applications Menu" "Applications Menu" A 1\r\n'
mkdir -p "$DRIVE/TOOLS" "$DRIVE/MINE" "$DRIVE/DOSPROG"
printf '#!/bin/sh\necho hello\n' >"$DRIVE/TOOLS/HELLO.SH"
printf '#!/bin/sh\necho "greetings from the added program in $(pwd)"\nprintf "Type a word: "\nread w\necho "got $w" >GOT.TXT\n' \
    >"$DRIVE/MINE/GREET.SH"
chmod 755 "$DRIVE/TOOLS/HELLO.SH" "$DRIVE/MINE/GREET.SH"
# mov ah,4Ch / mov al,5 / int 21h: a DOS program that ends with status 5.
printf '\264\114\260\005\315\041' >"$DRIVE/DOSPROG/FIVE.COM"

# No display: the DOS emulator runs headless (SDL's dummy drivers), which the shell then allows.
start_pane 90 30 \
    "sleep 0.5; cd $DRIVE && env -u TVFC_SCREEN -u TVFC_KEYS -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$DRIVE TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 $TOVANEL; echo \"EXIT=\$?\" >$STATUS; sleep 30"

wait_for_text "→Hello Tool" 10 || fail "Tovanel did not draw its menu"

# add_app NAME PATH: fills the form of "Add an application", the memory as it is and Y for the
# pause, and waits until the new item is highlighted in the menu.
add_app() {
    send F2
    wait_for_text "Tovanel Menu" 5 || fail "F2 did not open the Tovanel menu"
    send A
    wait_for_text "→Add an application" 5 || fail "the letter A did not reach Add an application"
    send Enter
    wait_for_text "Wait for a key after it ends (Y/N): N" 5 || fail "no form for the application"
    grep -q -F "═ Add an application ═" "$OUT" || fail "the form has not its title"
    send -l "$1"
    send Enter
    send -l "$2"
    send Enter
    wait_for_text "$2" 5 || fail "the program's path is not in the form"
    send Enter Home C-End Y Enter
    wait_gone_text "Wait for a key after it ends" 5 || fail "the form did not close after its last field"
    wait_for_text "→$1" 5 || fail "$1 is not highlighted in the menu"
    grep -q -F "Applications Menu" "$OUT" || fail "the menu is not on the screen with $1"
}

# A host program, added, started with Enter: the terminal is the program's (it reads a word),
# the pause prompt follows it and the menus come back.
add_app "Greeter" 'C:\MINE\GREET.SH'
grep -q -F ' 2 "Greeter" "GREET.SH" "c:" "\MINE\" T 640' "$DRIVE/TV/tvfcexec.lst" ||
    fail "the application list does not hold Greeter: $(cat "$DRIVE/TV/tvfcexec.lst")"
grep -q -F '"Applications Menu" "Applications Menu" A 1 A 2' "$DRIVE/TV/tvfcmenu.lst" ||
    fail "the menu file does not hold Greeter: $(cat "$DRIVE/TV/tvfcmenu.lst")"
grep -q -F '"Greeter" "GREET.SH" T 640' "$DRIVE/TV/tvfctch.lst" ||
    fail "Greeter was not taught to the learned list"
send Enter
wait_for_text "greetings from the added program in $DRIVE/MINE" 10 ||
    fail "the added program's output is not on the terminal"
wait_for_text "Type a word:" 5 || fail "the program's question is not on the terminal"
send -l "tovanel"
send Enter
wait_for_text "Press any key to return" 5 || fail "no pause prompt after the added program"
[ "$(cat "$DRIVE/MINE/GOT.TXT" 2>/dev/null)" = "got tovanel" ] ||
    fail "the word typed did not reach the program"
send Space
wait_for_text "→Greeter" 5 || fail "the menus did not come back after the added program"
wait_gone_text "greetings from the added program" 5 || fail "the program's output is still shown"

# A DOS program, added and started in the emulator: its status comes back on the prompt's line.
if command -v dosbox >/dev/null 2>&1; then
    add_app "Dos Five" 'C:\DOSPROG\FIVE.COM'
    grep -q -F ' 3 "Dos Five" "FIVE.COM" "c:" "\DOSPROG\" T 640' "$DRIVE/TV/tvfcexec.lst" ||
        fail "the application list does not hold Dos Five: $(cat "$DRIVE/TV/tvfcexec.lst")"
    send Enter
    wait_for_text "FIVE.COM ended with status 5.  Press any key to return" 30 ||
        fail "the DOS program's status is not shown after it"
    send Space
    wait_for_text "→Dos Five" 5 || fail "the menus did not come back after the DOS program"
else
    echo "dosbox not installed: the DOS program's case skipped"
fi

# Leaving asks first; the terminal is the shell's again.
leave_tovanel
echo "Adding an application in tmux: ok"
