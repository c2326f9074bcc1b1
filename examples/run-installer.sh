#!/usr/bin/env bash
# The installer on a scratch machine: A: holds the two distribution disks (Ctrl-F4 changes
# them), C: a scratch copy of the sample drive examples/drive_c with its AUTOEXEC.BAT. In a
# terminal the installation is yours to type; without one it runs from a key script and the
# final screen and the installed files are printed. The repository is never written; set
# TVFC_KEEP_SAMPLE=1 to keep the scratch machine.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-machine.XXXXXX")
# Said at the end, whichever way the run ends: where the scratch machine is, or that it is gone.
if [[ "${TVFC_KEEP_SAMPLE:-}" == 1 ]]; then
    trap 'echo "--- the scratch machine is kept in $scratch (drive C: is $scratch/c)"' EXIT
else
    trap 'rm -rf "$scratch"; echo "--- the scratch machine $scratch is removed now; to keep it: TVFC_KEEP_SAMPLE=1 make run"' EXIT
fi
"$root/install/make-dist.sh" "$bin" "$scratch/dist" "$root/help/tvfchelp.txt" > /dev/null
cp -R "$here/drive_c" "$scratch/c"
cd "$scratch/c"
export TVFC_DRIVE_A="$scratch/dist/disk1:$scratch/dist/disk2" TVFC_DRIVE_C="$scratch/c"
export TVFC_FLOPPIES=1440
unset TVFC_DOS_PATH # the DOS PATH is the one C:\AUTOEXEC.BAT sets at boot
# The built-in machine's dosvm, for TVFC_DOS_EMULATOR=builtin make run.
export PATH="$bin:$PATH"
status=0
if [[ -t 0 && -t 1 ]]; then
    echo "A:\\> INSTALL    (Ctrl-F4 puts the next disk into A:)"
    TVFC_SCREEN=terminal "$scratch/dist/disk1/INSTALL.EXE" || status=$?
    echo "exit status: $status"
    exit 0
fi
# Colour scheme, name and its confirmation, the disk-2 prompt (the second disk goes in), then the
# menu shell the installation ends in: Escape and Y leave it.
keys='Enter "Pat Example" Enter Y swap:A Enter Esc Y'
# The last screen the user sees: the same run on a copy of the machine, stopped before the keys
# that leave the menu shell (the screen is given back at the exit).
cp -R "$scratch/c" "$scratch/c-view"
cp -R "$scratch/dist" "$scratch/dist-view"
(cd "$scratch/c-view" &&
    TVFC_DRIVE_A="$scratch/dist-view/disk1:$scratch/dist-view/disk2" \
    TVFC_DRIVE_C="$scratch/c-view" TVFC_SCREEN=none TVFC_KEYS="${keys% Esc Y}" \
    TVFC_SCREEN_DUMP="$scratch/screen.txt" "$scratch/dist-view/disk1/INSTALL.EXE" || true)
echo "A:\\> INSTALL    (headless, keys: $keys)"
TVFC_SCREEN=none TVFC_KEYS="$keys" "$scratch/dist/disk1/INSTALL.EXE" || status=$?
echo "exit status: $status"
echo "--- the last screen"
sed -n '1,25p' "$scratch/screen.txt"
show() { echo "--- $1"; tr -d '\r' < "$2" | tr '\032' '^'; echo; }
echo "--- C:\\FERNCAST"
ls -l "$scratch/c/FERNCAST"
for f in Tvfc.cfg tvfcexec.lst tvfcmenu.lst; do
    [[ -f "$scratch/c/FERNCAST/$f" ]] && show "C:\\FERNCAST\\$f" "$scratch/c/FERNCAST/$f"
done
[[ -f "$scratch/c/AUTOEXEC.BAT" ]] && show 'C:\AUTOEXEC.BAT' "$scratch/c/AUTOEXEC.BAT"
for b in "$scratch"/c/DOS/Tovanel.bat "$scratch"/c/Tovanel.bat; do
    [[ -f "$b" ]] && show "batch file $(basename "$(dirname "$b")")/Tovanel.bat" "$b"
done
exit 0
