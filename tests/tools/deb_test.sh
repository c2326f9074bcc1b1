#!/bin/sh
# The Debian package: built with CPack from this build, its contents and dependencies checked;
# then, where the test runs as root, installed with dpkg, the installed programs run (Tovanel
# --version, the installer headless from the installed disks onto a scratch drive), and removed
# again, leaving nothing behind. The system part is skipped (exit 77, with the reason) without
# root, and without touching anything when a tovanel package or any of its files is already
# there. Runs of this test on one machine take turns (a lock file); the package is removed on
# every way out once installed.
set -u
CPACK=$1
BUILD=$2
SRC=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-deb.XXXXXX")
installed=0
cleanup() {
    if [ $installed = 1 ]; then
        dpkg -r tovanel >"$TMP/remove.log" 2>&1 || { echo "dpkg -r failed:"; cat "$TMP/remove.log"; }
    fi
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $1"; exit 1; }

(cd "$BUILD" && "$CPACK" -G DEB -B "$TMP/pkg" >"$TMP/cpack.log" 2>&1) || { cat "$TMP/cpack.log"; fail "cpack"; }
DEB=$(ls "$TMP"/pkg/tovanel_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "no tovanel_*.deb made"

# The files, exactly.
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sort >"$TMP/files"
cat >"$TMP/expected" <<EOT
./usr/bin/Tovanel
./usr/bin/Tvfcsrch
./usr/bin/dosdir
./usr/bin/dosvm
./usr/bin/installer
./usr/bin/keytest
./usr/bin/menutree
./usr/bin/tvfc-screenshot
./usr/share/doc/tovanel/README.md
./usr/share/man/man1/Tovanel.1
./usr/share/man/man1/Tvfcsrch.1
./usr/share/man/man1/dosdir.1
./usr/share/man/man1/dosvm.1
./usr/share/man/man1/installer.1
./usr/share/man/man1/keytest.1
./usr/share/man/man1/menutree.1
./usr/share/man/man1/tvfc-screenshot.1
./usr/share/tovanel/Tvfchelp.msg
./usr/share/tovanel/dist/disk1/INSTALL.EXE
./usr/share/tovanel/dist/disk1/TVFCHELP.MSG
./usr/share/tovanel/dist/disk1/TVFCSRCH.EXE
./usr/share/tovanel/dist/disk2/TOVANEL.EXE
EOT
for p in "$SRC"/docs/*.png "$SRC"/docs/*.md; do
    [ -f "$p" ] && echo "./usr/share/doc/tovanel/docs/$(basename "$p")" >>"$TMP/expected"
done
sort -o "$TMP/expected" "$TMP/expected"
diff "$TMP/expected" "$TMP/files" >"$TMP/diff" || { cat "$TMP/diff"; fail "the package's files differ (< expected, > in the package)"; }
# The help file on disk 1 is the installed one; the programs on the disks are the programs.
dpkg-deb -x "$DEB" "$TMP/root"
cmp -s "$TMP/root/usr/share/tovanel/Tvfchelp.msg" "$TMP/root/usr/share/tovanel/dist/disk1/TVFCHELP.MSG" ||
    fail "two different help files"
cmp -s "$TMP/root/usr/bin/Tovanel" "$TMP/root/usr/share/tovanel/dist/disk2/TOVANEL.EXE" ||
    fail "disk 2's TOVANEL.EXE is not the menu shell"

# Dependencies from the libraries linked: the terminal library (libtinfo6, the part of ncurses the
# programs use), libpng for the screenshot tool; DOSBox recommended.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "$DEPENDS" | grep -q 'libtinfo6' || fail "no terminal library in Depends: $DEPENDS"
echo "$DEPENDS" | grep -q 'libpng16-16' || fail "no libpng in Depends: $DEPENDS"
echo "$DEPENDS" | grep -q 'libx86emu3' || fail "no libx86emu in Depends: $DEPENDS"
[ "$(dpkg-deb -f "$DEB" Recommends)" = dosbox ] || fail "dosbox not recommended"
[ "$(dpkg-deb -f "$DEB" Package)" = tovanel ] || fail "not the package tovanel"
echo "package contents checked: $(wc -l <"$TMP/files") files, Depends: $DEPENDS"

# The real system from here on.
[ "$(id -u)" = 0 ] || { echo "not root: dpkg -i and -r skipped"; exit 77; }
command -v dpkg >/dev/null 2>&1 || { echo "no dpkg: install and removal skipped"; exit 77; }
exec 9>/tmp/tvfc-deb-test.lock
flock -w 600 9 || fail "another run of this test holds /tmp/tvfc-deb-test.lock"
if dpkg-query -W -f '${Status}' tovanel 2>/dev/null | grep -q 'installed'; then
    echo "a tovanel package is installed on this machine already: not touched, install skipped"
    exit 77
fi
sed 's|^\.||' "$TMP/files" >"$TMP/paths"
while read -r f; do
    [ ! -e "$f" ] || { echo "$f exists already: not overwritten, install skipped"; exit 77; }
done <"$TMP/paths"

installed=1
dpkg -i "$DEB" >"$TMP/install.log" 2>&1 || { cat "$TMP/install.log"; fail "dpkg -i"; }
V=$(env -i PATH=/usr/bin:/bin /usr/bin/Tovanel --version) || fail "installed Tovanel --version"
echo "$V" | grep -q '^Tovanel (Tovanel for Linux) ' || fail "installed Tovanel --version says: $V"

# The installed installer, headless, from a copy of the installed disks (it writes the user's name
# onto disk 1) onto a scratch C: drive; the menu shell it ends in is left with Escape and Y.
cp -R /usr/share/tovanel/dist "$TMP/a"
mkdir "$TMP/c"
(cd "$TMP/c" && env -i PATH=/usr/bin:/bin TVFC_DRIVE_A="$TMP/a/disk1:$TMP/a/disk2" TVFC_DRIVE_C="$TMP/c" \
    TVFC_FLOPPIES=1440 TVFC_SCREEN=none TVFC_SCREEN_DUMP="$TMP/screen.txt" \
    TVFC_KEYS='Enter "Pat Example" Enter Y swap:A Enter Esc Y' /usr/bin/installer </dev/null >"$TMP/run.log" 2>&1)
status=$?
[ $status = 0 ] || { cat "$TMP/run.log"; sed -n 1,25p "$TMP/screen.txt" 2>/dev/null; fail "the installed installer ended with status $status"; }
dir=$(find "$TMP/c" -maxdepth 1 -type d -iname ferncast | head -n 1)
[ -n "$dir" ] || fail "no C:\\FERNCAST after the installation"
for f in TOVANEL.EXE TVFCSRCH.EXE TVFCHELP.MSG TVFC.CFG; do
    [ -n "$(find "$dir" -maxdepth 1 -type f -iname "$f")" ] || fail "C:\\FERNCAST has no $f"
done

dpkg -r tovanel >"$TMP/remove.log" 2>&1 || { cat "$TMP/remove.log"; fail "dpkg -r"; }
installed=0
while read -r f; do
    [ ! -e "$f" ] || fail "$f is still there after dpkg -r"
done <"$TMP/paths"
[ ! -e /usr/share/tovanel ] || fail "/usr/share/tovanel is still there after dpkg -r"
dpkg-query -W -f '${Status}' tovanel 2>/dev/null | grep -q ' installed' && fail "still installed after dpkg -r"
echo "PASS: installed, run and removed cleanly"
