#!/bin/sh
# An installed copy is complete: cmake --install into a staging prefix, then the installed
# installer, with no TVFC_DRIVE_A, installs from the distribution disks it finds in
# PREFIX/share/tovanel/dist onto a scratch C: and hands over to the installed menu shell, whose
# F1 shows help from the help file the installation copied.
set -u
BUILD=$1
SOURCE=$2
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $1"; [ -f "$WORK/dump.txt" ] && head -25 "$WORK/dump.txt"; cat "$WORK/err.txt" 2>/dev/null; exit 1; }

cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null || fail "cmake --install failed"
P=$WORK/prefix
for f in bin/installer bin/Tovanel bin/Tvfcsrch share/tovanel/Tvfchelp.msg \
         share/tovanel/dist/disk1/INSTALL.EXE share/tovanel/dist/disk1/TVFCSRCH.EXE \
         share/tovanel/dist/disk1/TVFCHELP.MSG share/tovanel/dist/disk2/TOVANEL.EXE \
         share/man/man1/installer.1; do
    [ -f "$P/$f" ] || fail "not installed: $f"
done
cmp -s "$P/share/tovanel/Tvfchelp.msg" "$P/share/tovanel/dist/disk1/TVFCHELP.MSG" ||
    fail "the help file and disk 1's differ"

cp -R "$SOURCE/examples/drive_c" "$WORK/c"
mkdir -p "$WORK/home"
# Colour, name and its confirmation, disk 2, then in the shell F1 on the first item.
(cd "$WORK/c" && env -u TVFC_DRIVE_A -u TVFC_DOS_PATH HOME="$WORK/home" TVFC_DRIVE_C="$WORK/c" \
    TVFC_FLOPPIES=1440 TVFC_SCREEN=none TVFC_SCREEN_DUMP="$WORK/dump.txt" \
    TVFC_KEYS='Enter "Pat Example" Enter Y swap:A Enter wait:8 F1' \
    "$P/bin/installer" >/dev/null 2>"$WORK/err.txt")
status=$?
[ "$status" = 255 ] || fail "status $status, not the shell's end of keys (255)"
[ -f "$WORK/c/FERNCAST/Tovanel.exe" ] || fail "the menu shell was not installed"
cmp -s "$WORK/c/FERNCAST/Tvfchelp.msg" "$P/share/tovanel/Tvfchelp.msg" ||
    fail "the installed help file is not the shared one"
grep -q "Ferncast DOS Tovanel" "$WORK/dump.txt" || fail "the last screen is not the shell's"
grep -q "═ Help ═" "$WORK/dump.txt" || fail "F1 showed no help"
grep -q "Unable to get help" "$WORK/dump.txt" && fail "the help file was not found"

# A system-wide install whose disks this user cannot write: the installer works on the user's
# own copy of them, which keeps the name (checked where root can act as another user).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
    rm -rf "$WORK/c" && cp -R "$SOURCE/examples/drive_c" "$WORK/c"
    rm -f "$P/share/tovanel/dist/disk1/Tvfc.cfg" # as a fresh package has it
    mkdir -p "$WORK/other"
    chmod -R a+rX "$WORK" && chown -R 65534:65534 "$WORK/c" "$WORK/other"
    (cd "$WORK/c" && setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -u TVFC_DRIVE_A -u TVFC_DOS_PATH -u XDG_DATA_HOME HOME="$WORK/other" \
        TVFC_DRIVE_C="$WORK/c" TVFC_FLOPPIES=1440 TVFC_SCREEN=none \
        TVFC_KEYS='Enter "Sam Other" Enter Y swap:A Enter wait:8 Esc Y' \
        "$P/bin/installer" >/dev/null 2>"$WORK/err.txt")
    status=$?
    [ "$status" = 0 ] || fail "as another user: status $status"
    grep -q 'FC_USER = "Sam Other"' "$WORK/other/.local/share/tovanel/dist/disk1/Tvfc.cfg" ||
        fail "the user's copy of disk 1 does not hold the name"
    [ -f "$WORK/c/FERNCAST/Tovanel.exe" ] || fail "as another user: the shell was not installed"
fi

# Without the disks and without TVFC_DRIVE_A the installer says which variable to set.
rm -rf "$P/share/tovanel/dist"
(cd "$WORK/c" && env -u TVFC_DRIVE_A HOME="$WORK/home" TVFC_DRIVE_C="$WORK/c" TVFC_FLOPPIES=1440 \
    TVFC_SCREEN=none TVFC_KEYS='Enter' "$P/bin/installer" >/dev/null 2>"$WORK/err.txt")
grep -q "^installer: drive A: holds no distribution disk: set TVFC_DRIVE_A=" "$WORK/err.txt" ||
    fail "no line naming TVFC_DRIVE_A"
echo "installed copy: ok"
