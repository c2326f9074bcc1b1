#!/bin/sh
# The sample drive's programs in DOSBox, headless: each run with /Q, its standard output redirected
# to a file inside the emulator, must have written its title and CR LF, and the batch file goes on
# to the next one (each ended). Skipped (77) where DOSBox is not installed.
# sample_dosbox_test.sh DRIVE_C PROGRAMS_TSV
set -eu
drive=$1
list=$2
command -v dosbox >/dev/null 2>&1 || { echo "dosbox not installed: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-dosbox.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$drive" "$work/c"
mkdir "$work/c/OUT" "$work/home"
# One line a program: C:\DIR\PROG.EXE /Q > C:\OUT\n.TXT
n=0
: >"$work/c/RUNALL.BAT"
while IFS="$(printf '\t')" read -r file title; do
    n=$((n + 1))
    printf '%s /Q > C:\\OUT\\%d.TXT\r\n' "C:\\$(echo "$file" | tr / '\\')" "$n" >>"$work/c/RUNALL.BAT"
done <"$list"
[ "$n" -ge 5 ] || { echo "FAIL: only $n sample programs listed"; exit 1; }
HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -c "mount c \"$work/c\"" -c "c:" -c "call RUNALL.BAT" -c exit >"$work/dosbox.log" 2>&1 ||
    { echo "FAIL: dosbox ended with status $?"; cat "$work/dosbox.log"; exit 1; }
n=0
status=0
while IFS="$(printf '\t')" read -r file title; do
    n=$((n + 1))
    printf '%s\r\n' "$title" >"$work/expected"
    if ! cmp -s "$work/expected" "$work/c/OUT/$n.TXT"; then
        echo "FAIL: $file /Q wrote:"
        od -c "$work/c/OUT/$n.TXT" 2>&1 | head -5
        status=1
    fi
done <"$list"
[ $status -eq 0 ] && echo "ok: $n programs"
exit $status
