#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs built from bench/*_bench.cpp and the
# scripts bench/*_bench.sh, each given the directory of the built programs. Their trees go into
# one scratch folder that is removed at the end. A program or script that misses a goal says so
# and ends with status 3; this runner then ends with status 1 after all benchmarks have run.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-bench-run.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
shopt -s nullglob
missed=0
for src in "$here"/*_bench.cpp; do
    prog="$bin/$(basename "$src" .cpp)"
    [[ -x "$prog" ]] || continue
    echo "== $(basename "$prog")"
    status=0
    "$prog" || status=$?
    if [[ $status == 3 ]]; then
        missed=$((missed + 1))
    elif [[ $status != 0 ]]; then
        exit "$status"
    fi
done
for script in "$here"/*_bench.sh; do
    echo "== $(basename "$script")"
    status=0
    "$script" "$bin" || status=$?
    if [[ $status == 3 ]]; then
        missed=$((missed + 1))
    elif [[ $status != 0 ]]; then
        exit "$status"
    fi
done
if [[ $missed != 0 ]]; then
    echo "make bench: $missed benchmark(s) missed a goal (see \"GOAL MISSED\" above)"
    exit 1
fi
echo "make bench: every goal met"
