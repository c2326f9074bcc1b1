#!/bin/sh
# make run-search's script: the menu tree after the files, the host path of the scratch copy, which is
# gone afterwards unless TVFC_KEEP_SAMPLE=1 keeps it; the machine is the sample's alone.
set -eu
script=$1
bin=$2
# What a session exported does not reach the sample machine.
out=$(TVFC_DRIVE_D=/nonexistent TVFC_DOS_VERSION=five "$script" "$bin" 2>&1)
fail() { echo "$1"; echo "$out"; exit 1; }
! echo "$out" | grep -q 'warning' || fail "the session's variables reached the sample machine"
echo "$out" | grep -q '^exit status: 0$' || fail "the search did not succeed"
echo "$out" | grep -q '^--- the applications menu (menutree)$' || fail "no menu tree"
echo "$out" | grep -q '^      Zork I: The Great Underground Empire   C:\\GAMES\\ZORK1\\ZORK1.COM$' ||
    fail "the sub-menu's applications are not shown with their programs"
copy=$(echo "$out" | sed -n 's/^--- drive C: was the scratch copy \(.*\), removed now; to keep it: TVFC_KEEP_SAMPLE=1 make run-search$/\1/p')
[ -n "$copy" ] || fail "the scratch copy is not named"
[ ! -e "$copy" ] || fail "the scratch copy $copy was left behind"
out=$(TVFC_KEEP_SAMPLE=1 "$script" "$bin")
copy=$(echo "$out" | sed -n 's/^--- drive C: is kept in \(.*\) (remove it with: rm -rf \(.*\))$/\1/p')
[ -n "$copy" ] && [ -f "$copy/FERNCAST/tvfcexec.lst" ] || fail "the kept copy is not there"
rm -rf "$(dirname "$copy")"
echo "ok"
