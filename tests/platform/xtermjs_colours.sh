#!/bin/sh
# The presenter's colours in a real terminal emulator: keytest (every glyph, every attribute in
# its colour grid) runs on a pseudo-terminal for each palette, and xterm.js (headless) renders
# what it sent; every cell's glyph and colours must be those of the headless run's screen dump.
# Exit 77 (skipped, with the reason) without node, script or the emulator package (npm ci in
# tests/platform/xtermjs, which .ci/run does).
set -u
KEYTEST=$1
HERE=$(cd "$(dirname "$0")" && pwd)
JS="$HERE/xtermjs"
command -v node >/dev/null 2>&1 || { echo "node not installed (Debian package nodejs): skipped"; exit 77; }
command -v script >/dev/null 2>&1 || { echo "script not installed (util-linux): skipped"; exit 77; }
[ -d "$JS/node_modules/@xterm/headless" ] ||
    { echo "@xterm/headless not installed: run 'npm ci' in tests/platform/xtermjs (.ci/run does): skipped"; exit 77; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# script's input: a pipe kept open (at the end of its input script types a Ctrl-D, a key).
mkfifo "$TMP/in"
exec 3<>"$TMP/in"

TVFC_SCREEN=none TVFC_KEYS= TVFC_SCREEN_DUMP="$TMP/dump.txt" "$KEYTEST" >/dev/null 2>&1
[ -s "$TMP/dump.txt" ] || { echo "FAIL: no screen dump from the headless run"; exit 1; }

# run NAME ENV...: keytest on a pseudo-terminal of 80 x 25 with the environment given, until
# its screen is drawn; then a TERM signal ends it (the terminal is given back).
run() {
    name=$1
    shift
    rm -f "$TMP/pid"
    script -q -e -c "sh -c 'stty cols 80 rows 25; echo \$\$ >$TMP/pid; exec env -u TVFC_KEYS -u COLORTERM -u TVFC_PALETTE TVFC_SCREEN=terminal $* $KEYTEST'" /dev/null \
        <"$TMP/in" >"$TMP/$name.bytes" 2>&1 &
    spid=$!
    i=0
    while ! grep -q "Escape twice ends" "$TMP/$name.bytes" 2>/dev/null && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    sleep 0.3 # the last frame
    [ -s "$TMP/pid" ] && kill -TERM "$(cat "$TMP/pid")" 2>/dev/null
    wait $spid 2>/dev/null
    grep -q "Escape twice ends" "$TMP/$name.bytes" || { echo "FAIL: keytest did not draw its screen ($name)"; cat "$TMP/$name.bytes"; exit 1; }
}

status=0
check() { node "$JS/check_colours.js" "$TMP/$1.bytes" "$TMP/dump.txt" "$2" || status=1; }

run truecolor TERM=xterm-256color COLORTERM=truecolor
check truecolor vga
run cube TERM=xterm-256color
check cube 256
run asked_ansi TERM=xterm-256color COLORTERM=truecolor TVFC_PALETTE=ansi
check asked_ansi ansi
run asked_vga TERM=xterm TVFC_PALETTE=vga
check asked_vga vga
[ $status = 0 ] && echo "PASS"
exit $status
