#!/usr/bin/env bash
# make screenshots: the README's pictures, each the last screen of a headless run from a key
# script on a scratch machine (A: the distribution disks, C: a copy of the sample drive), drawn
# by tvfc-screenshot through TVFC_SCREEN_PNG. The clock is fixed, so the same tree gives the same
# pictures.   tools/make-screenshots.sh BIN OUT
set -euo pipefail
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-screenshots.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$root/install/make-dist.sh" "$bin" "$scratch/dist" "$root/help/tvfchelp.txt" >/dev/null
# The installed shell finds the screenshot tool on the PATH.
export PATH="$bin:$PATH"

# shot NAME KEYS [ARG]: the installer from disk 1 on a fresh machine, typed KEYS; the screen
# where the script ends becomes OUT/NAME.png.
shot() {
    local m="$scratch/$1"
    cp -R "$root/examples/drive_c" "$m-c"
    cp -R "$scratch/dist" "$m-dist"
    rm -f "$out/$1.png"
    (cd "$m-c" &&
        env -u TVFC_PALETTE TVFC_DRIVE_A="$m-dist/disk1:$m-dist/disk2" TVFC_DRIVE_C="$m-c" \
            TVFC_FLOPPIES=1440 TVFC_DOS_PATH='C:\DOS;C:\UTIL;C:\WP51' TVFC_CLOCK='1994-03-14 09:30' \
            TVFC_SCREEN=none TVFC_KEYS="$2" TVFC_SCREEN_PNG="$out/$1.png" \
            "$m-dist/disk1/INSTALL.EXE" ${3:+"$3"} </dev/null >/dev/null 2>"$m.err") || true
    if [[ ! -s "$out/$1.png" ]]; then
        echo "make-screenshots: no picture for $1:" >&2
        cat "$m.err" >&2
        exit 1
    fi
    echo "$out/$1.png"
}

installed='Enter "Pat Example" Enter Y swap:A Enter'
shot installer-welcome ''
shot installer-path-form 'Enter Enter "\\APPS\\FERNCAST"' x
shot shell-menu "$installed"
shot shell-help "$installed F1"
shot tovanel-menu "$installed F2"
shot colour-scheme "$installed F2 C Enter Down Down Enter"
