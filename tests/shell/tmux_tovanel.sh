#!/bin/sh
# Real-terminal check of the menu shell: tmux runs Tovanel on a small drive; the user opens a
# sub-menu over the main menu, reads the help on an item, runs a program (the terminal handed
# over, the pause prompt after it) and comes back to the menus, then leaves. Exit 77 (skipped)
# when tmux is not installed.
set -u
TOVANEL=$1
HELPFILE=$2
. "$(dirname "$0")/../support/tmux_lib.sh"
. "$(dirname "$0")/../support/tovanel_lib.sh"
tmux_test tovanel
SENT="$SCRATCH/sent"
DRIVE="$SCRATCH/c"

# The drive: the configuration, a main menu with one program and a sub-menu with another.
tovanel_drive "$DRIVE" "Terminal User" "$HELPFILE" \
    ' 1 "Hello Tool" "HELLO.SH" "c:" "\\TOOLS\\" T 64\r\n 2 "Other Tool" "OTHER.SH" "c:" "\\TOOLS\\" F 64\r\n' \
    ' 1 "More Tools" "More Tools Menu" A 2\r\n 2 "Applications Menu" "Applications Menu" A 1 M 1\r\n'
mkdir -p "$DRIVE/TOOLS"
printf '#!/bin/sh\necho "hello from the tool in $(pwd)"\necho ran >RAN.TXT\n' >"$DRIVE/TOOLS/HELLO.SH"
chmod 755 "$DRIVE/TOOLS/HELLO.SH"

# The pane's output is kept from the start (Tovanel waits until it is).
start_pane 90 30 \
    "sleep 0.5; cd $DRIVE && env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 $TOVANEL; echo \"EXIT=\$?\" >$STATUS; sleep 30"
tmux -L "$SOCK" pipe-pane -o -t t "cat >$SENT"

wait_for_text "Applications Menu" 10 || fail "Tovanel did not draw its menu"
grep -q -F "Ferncast DOS Tovanel" "$OUT" || fail "no title window"
grep -q -F "User: Terminal User" "$OUT" || fail "no user name in the title window"
grep -q -F "→Hello Tool" "$OUT" || fail "the first item is not highlighted"
grep -q -F "More Tools..." "$OUT" || fail "no sub-menu item"
wait_for_text " AM " 3 || wait_for_text " PM " 3 || fail "no clock in the title window"
# The first screen goes out once: its 2,000 cells, not first the blank memory and then again.
cells=$(LC_ALL=C.UTF-8 sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b[()][0-9A-Z]//g; s/\x1b[=>]//g; s/[\x00-\x1f]//g' "$SENT" |
    LC_ALL=C.UTF-8 wc -m)
[ "$cells" -ge 2000 ] && [ "$cells" -le 2400 ] || fail "the first screen sent $cells cells (2,000 once)"

# Behind the "too small" notice the keys wait: Escape and y typed there do not end Tovanel
# unseen; they do once the terminal is large enough again.
resize 79 25
wait_for_text "Please enlarge it." 5 || fail "no notice on a 79 x 25 terminal"
send Escape
sleep 0.3
send y
sleep 1
[ ! -s "$STATUS" ] || fail "keys typed behind the notice ended Tovanel"
capture
grep -q -F "Please enlarge it." "$OUT" || fail "the notice went away on the small terminal"
resize 90 30
ended_ok "the keys that waited behind the notice did not reach Tovanel"
: >"$STATUS"
respawn "cd $DRIVE && env -u TVFC_SCREEN -u TVFC_KEYS TVFC_DRIVE_C=$DRIVE TVFC_FLOPPIES= TERM=tmux-256color LANG=C.UTF-8 $TOVANEL; echo \"EXIT=\$?\" >$STATUS; sleep 30"
wait_for_text "Applications Menu" 10 || fail "Tovanel did not draw its menu again"

# The sub-menu opens over the main menu, which stays in sight around it.
send Down Enter
wait_for_text "More Tools Menu" 5 || fail "the sub-menu did not open"
grep -q -F "→Other Tool" "$OUT" || fail "the sub-menu's item is not highlighted"
grep -q -F "Applications Menu" "$OUT" || fail "the main menu is gone under the sub-menu"

# Help on the item, closed by a key.
send F1
wait_for_text "Press Enter to run this application" 5 || fail "no help on the item"
send Space
wait_gone_text "Press Enter to run this application" 5 || fail "the help did not close"
grep -q -F "More Tools Menu" "$OUT" || fail "the sub-menu did not come back after the help"

# Back in the main menu, the program runs with the terminal handed over; its pause setting
# holds the prompt until a key.
send Escape
wait_gone_text "More Tools Menu" 5 || fail "Escape did not close the sub-menu"
send Up Enter
wait_for_text "hello from the tool in $DRIVE/TOOLS" 10 || fail "the program's output is not on the terminal"
wait_for_text "Press any key to return" 5 || fail "no pause prompt after the program"
[ -f "$DRIVE/TOOLS/RAN.TXT" ] || fail "the program did not run in its folder"
send Space
wait_for_text "Applications Menu" 5 || fail "the menus did not come back after the program"
wait_gone_text "hello from the tool" 5 || fail "the program's output is still on the screen"
# A second run: its output starts on a line of its own, not after the last prompt.
# (The first run's lines are still on that screen: the second's prompt makes two.)
send Enter
i=0
while [ $i -lt 100 ]; do
    capture
    [ "$(grep -c -F "Press any key to return" "$OUT")" -ge 2 ] && break
    sleep 0.1
    i=$((i + 1))
done
[ "$(grep -c -F "hello from the tool" "$OUT")" = 2 ] || fail "the two runs' output is not on the screen"
grep -q -F "returnhello" "$OUT" && fail "the second run's output follows the prompt on its line"
send Space
wait_for_text "Applications Menu" 5 || fail "the menus did not come back after the second run"

# Leaving asks first.
leave_tovanel
echo "Tovanel in tmux: ok"
