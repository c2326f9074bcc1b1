#!/bin/sh
# A whole installation in a real terminal: tmux runs the installer from the distribution disk,
# the keys are typed as a user would (Ctrl-F4 changes the disk), and the menu shell's stand-in
# must start at the end with the files installed; then a second run is stopped with Ctrl-F9 and
# the terminal is the shell's again, with the report on it. Exit 77 (skipped) when tmux is not installed.
set -u
BIN=$1
. "$(dirname "$0")/../support/tmux_lib.sh"
tmux_test install
WORK="$SCRATCH"

mkdir -p "$WORK/disk1" "$WORK/disk2"
cp -R "$(dirname "$0")/../../examples/drive_c" "$WORK/c"
cp "$BIN/installer" "$WORK/disk1/INSTALL.EXE"
cp "$BIN/Tvfcsrch" "$WORK/disk1/TVFCSRCH.EXE"
printf '== 1\nA help text for the test.\n' > "$WORK/help.src"
"$BIN/helpc" "$WORK/help.src" "$WORK/disk1/TVFCHELP.MSG" || fail "helpc failed"
# The menu shell's stand-in: says that it runs and how it was started.
printf '#!/bin/sh\necho "MENU SHELL STARTED $# $0"\n' > "$WORK/disk2/TOVANEL.EXE"
chmod +x "$WORK/disk2/TOVANEL.EXE"
# The installer from the first disk, in the sample drive's copy.
start_installer() {
    start_pane 90 30 \
        "cd $WORK/c && env -u TVFC_SCREEN -u TVFC_KEYS -u TVFC_DOS_PATH TERM=tmux-256color LANG=C.UTF-8 \
         TVFC_DRIVE_A=$WORK/disk1:$WORK/disk2 TVFC_DRIVE_C=$WORK/c TVFC_FLOPPIES=1440 \
         $WORK/disk1/INSTALL.EXE; echo \"EXIT=\$?\"; sleep 30"
}

start_installer

wait_for "DOS Tovanel Installation" 10 || fail "no title window"
wait_for "Color Options" 10 || fail "no colour choice"
send Down Enter
wait_for "Enter Your Name" 10 || fail "no name box"
send "Pat Example" Enter
wait_for "Pat Example\" correct?" 10 || fail "no question for the name"
send y
wait_for "Place DOS Tovanel disk 2 in drive A" 20 || fail "no disk-2 prompt"
send C-F4
sleep 0.3
send Enter
wait_for "MENU SHELL STARTED 0 $WORK/c/FERNCAST/Tovanel.exe" 60 || fail "the menu shell did not start"
wait_for "EXIT=0" 10 || fail "the shell's status is not 0"
grep -q "FC_COLOR = 2" "$WORK/c/FERNCAST/Tvfc.cfg" || fail "the chosen colour scheme is not stored"
grep -q "FC_USER = \"Pat Example\"" "$WORK/disk1/Tvfc.cfg" || fail "the name is not on the floppy"
tail -c 9 "$WORK/c/AUTOEXEC.BAT" | grep -q "Tovanel" || fail "AUTOEXEC.BAT does not end in Tovanel"
cmp -s "$WORK/c/FERNCAST/Tovanel.exe" "$WORK/disk2/TOVANEL.EXE" || fail "the shell was not copied"

# A second run from the same floppy, stopped at the colour choice: nothing more is written.
tmux -L "$SOCK" kill-session -t t
cp "$WORK/c/AUTOEXEC.BAT" "$WORK/autoexec.before"
rm "$WORK/c/FERNCAST/Tovanel.exe"
start_installer
wait_for "Color Options" 10 || fail "no colour choice in the second run"
wait_for_text "Ctrl-F9 stops the installation" 5 || fail "the stop key is not shown"
send C-F9
wait_for_text "Stop the installation? ( YES / NO )" 10 || fail "Ctrl-F9 asks nothing"
send y
wait_for_text "Nothing was copied to the hard disk" 10 || fail "no report of what was written"
send Enter
wait_for "EXIT=239" 10 || fail "the stopped run's status is not 239"
wait_for_text "installer: The installation was stopped." 5 || fail "no report on the terminal"
[ -e "$WORK/c/FERNCAST/Tovanel.exe" ] && fail "the stopped run copied the shell"
cmp -s "$WORK/c/AUTOEXEC.BAT" "$WORK/autoexec.before" || fail "the stopped run changed AUTOEXEC.BAT"

# make run in a terminal, stopped at once: it says that its scratch machine is removed, or keeps
# it and says where.
for keep in "" 1; do
    tmux -L "$SOCK" kill-session -t t
    start_pane 90 30 \
        "env -u TVFC_SCREEN -u TVFC_KEYS TVFC_KEEP_SAMPLE=$keep TERM=tmux-256color LANG=C.UTF-8 \
         TMPDIR=$WORK $(dirname "$0")/../../examples/run-installer.sh $BIN; sleep 30"
    wait_for "Color Options" 20 || fail "make run: no colour choice"
    send C-F9
    wait_for_text "Stop the installation?" 10 || fail "make run: Ctrl-F9 asks nothing"
    send y
    wait_for_text "Nothing was copied" 10 || fail "make run: no report"
    send Enter
    wait_for "exit status: 239" 10 || fail "make run: the status is not said"
    if [ -z "$keep" ]; then
        wait_for "scratch machine .* is removed now" 10 || fail "make run: removal not said"
        ls -d "$WORK"/tvfc-machine.* >/dev/null 2>&1 && fail "make run: the scratch machine is left"
    else
        wait_for "scratch machine is kept in $WORK/tvfc-machine" 10 || fail "make run: kept path not said"
        ls -d "$WORK"/tvfc-machine.*/c >/dev/null 2>&1 || fail "make run: the kept machine is gone"
    fi
done
echo "tmux installation: ok"
