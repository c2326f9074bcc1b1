#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs built from bench/*_bench.cpp and the
# scripts bench/*_bench.sh, each given the directory of the built programs.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
for src in "$here"/*_bench.cpp; do
    prog="$bin/$(basename "$src" .cpp)"
    [[ -x "$prog" ]] && { echo "== $(basename "$prog")"; "$prog"; }
done
for script in "$here"/*_bench.sh; do
    echo "== $(basename "$script")"
    "$script" "$bin"
done
