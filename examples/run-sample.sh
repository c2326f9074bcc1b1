#!/usr/bin/env bash
# Runs the search tool on a scratch copy of the sample drive (examples/drive_c), then shows the
# files it wrote. The repository copy is never written. Set TVFC_KEEP_SAMPLE=1 to keep the copy.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-sample.XXXXXX")
if [[ "${TVFC_KEEP_SAMPLE:-}" != 1 ]]; then
    trap 'rm -rf "$scratch"' EXIT
fi
cp -R "$here/drive_c" "$scratch/c"
cd "$scratch/c"

# Only drive C: exists; the configuration is found in C:\FERNCAST\ by the drive search. Nothing
# the session exported (TVFC_DRIVE_D, TVFC_DOS_VERSION, ...) reaches the sample machine.
keep=${TVFC_KEEP_SAMPLE:-}
for v in $(compgen -e); do [[ $v == TVFC_* ]] && unset "$v"; done
machine=(env TVFC_DRIVE_C="$scratch/c" TVFC_FLOPPIES= TVFC_SCREEN=none)
show() { echo "--- $1"; tr -d '\r' < "$2"; }
echo "C:\\> Tvfcsrch C"
status=0
"${machine[@]}" "$bin/Tvfcsrch" C || status=$?
echo "exit status: $status"
etc="$scratch/c/FERNCAST"
[[ -f "$etc/tvfcmenu.lst" ]] && show 'C:\FERNCAST\tvfcmenu.lst' "$etc/tvfcmenu.lst"
[[ -f "$etc/tvfcexec.lst" ]] && show 'C:\FERNCAST\tvfcexec.lst' "$etc/tvfcexec.lst"
[[ -f "$etc/tvfctch.lst" ]] && show 'C:\FERNCAST\tvfctch.lst' "$etc/tvfctch.lst"

# The menu as the menu shell will show it.
if [[ -x "$bin/menutree" ]]; then
    echo "--- the applications menu (menutree)"
    "${machine[@]}" "$bin/menutree" || true
fi

# Where the copy is, and how to keep it.
if [[ "$keep" == 1 ]]; then
    echo "--- drive C: is kept in $scratch/c (remove it with: rm -rf $scratch)"
else
    echo "--- drive C: was the scratch copy $scratch/c, removed now;" \
        "to keep it: TVFC_KEEP_SAMPLE=1 make run-search"
fi
exit 0
