#!/usr/bin/env bash
# Builds the distribution disks as folders: DIST/disk1 (INSTALL.EXE, TVFCSRCH.EXE, TVFCHELP.MSG)
# and DIST/disk2 (TOVANEL.EXE, the menu shell). The programs are the host executables of BIN
# under their DOS names. A part that is not built yet is left out and named.
#   install/make-dist.sh BIN DIST [HELP_SOURCE]
set -euo pipefail
bin=$(cd "$1" && pwd)
dist=$2
help_source=${3:-}
rm -rf "$dist/disk1" "$dist/disk2"
mkdir -p "$dist/disk1" "$dist/disk2"
cp "$bin/installer" "$dist/disk1/INSTALL.EXE"
cp "$bin/Tvfcsrch" "$dist/disk1/TVFCSRCH.EXE"
if [[ -n "$help_source" && -f "$help_source" ]]; then
    "$bin/helpc" "$help_source" "$dist/disk1/TVFCHELP.MSG"
else
    echo "make-dist: no help source ${help_source:-given}: disk 1 has no TVFCHELP.MSG" >&2
fi
if [[ -x "$bin/Tovanel" ]]; then
    cp "$bin/Tovanel" "$dist/disk2/TOVANEL.EXE"
else
    echo "make-dist: no menu shell built: disk 2 has no TOVANEL.EXE" >&2
fi
ls -l "$dist/disk1" "$dist/disk2"
