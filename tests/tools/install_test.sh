#!/bin/sh
# cmake --install into a scratch prefix: every program runs from there, every manual page renders
# without a warning. The prefix is removed afterwards.
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for p in Tvfcsrch installer Tovanel dosdir keytest menutree dosvm; do
    [ -x "$prefix/bin/$p" ] || { echo "missing program $p"; exit 1; }
    "$prefix/bin/$p" --version | grep -q "^$p (Tovanel for Linux) " ||
        { echo "$p --version failed"; exit 1; }
    page="$prefix/share/man/man1/$p.1"
    [ -f "$page" ] || { echo "missing manual page $p.1"; exit 1; }
    if command -v groff >/dev/null; then
        out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1)
        [ -z "$out" ] || { echo "$p.1: $out"; exit 1; }
    fi
done
[ ! -e "$prefix/bin/knowngen" ] || { echo "knowngen is a build step, not a program to install"; exit 1; }
echo "installed and checked in $prefix"
