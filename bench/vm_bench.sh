#!/usr/bin/env bash
# The built-in machine beside DOSBox: a counting loop, a string copy and a screen fill, each
# timed in dosvm and in DOSBox (cycles=max, headless), less the time of a program that ends at
# once, as the built-in machine's speed over DOSBox's. Then the built-in machine alone in a
# terminal: start-up to the first screen, and a key to its echo on the terminal.
# Goals: at least half DOSBox's speed on the loop, a key to its echo under 20 ms, start-up under
# 50 ms. Ends with status 3 when a goal is missed. Needs nasm, python3 and bc; DOSBox where
# installed.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvfc-vmbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v nasm >/dev/null || { echo "vm_bench: nasm not installed: skipped"; exit 0; }
mkdir -p "$work/c" "$work/home"
for p in count strcopy screen empty first echo; do
    nasm -f bin -o "$work/c/${p^^}.COM" "$here/vm/$p.asm"
done
now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
# seconds of one run of the built-in machine
builtin() {
    local t0 t1
    t0=$(now)
    (cd "$work/c" && TVFC_DRIVE_C="$work/c" TVFC_FLOPPIES= TVFC_SCREEN=none TVFC_KEYS="${2:-}" \
        "$bin/dosvm" "C:\\$1" >/dev/null)
    t1=$(now)
    elapsed "$t0" "$t1"
}
printf '[cpu]\ncore=auto\ncycles=max\n' >"$work/dosbox.conf"
dosbox_run() {
    local t0 t1
    t0=$(now)
    HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
        dosbox -conf "$work/dosbox.conf" -c "mount c \"$work/c\"" -c c: -c "$1" -c exit \
        >/dev/null 2>&1
    t1=$(now)
    elapsed "$t0" "$t1"
}
missed=0
base=$(builtin EMPTY.COM)
have_dosbox=0
command -v dosbox >/dev/null && have_dosbox=1
[[ $have_dosbox == 1 ]] && dbase=$(dosbox_run EMPTY.COM)
printf '%-12s %12s %12s %10s\n' program built-in DOSBox ratio
for p in COUNT STRCOPY SCREEN; do
    b=$(elapsed "$base" "$(builtin $p.COM)")
    if [[ $have_dosbox == 1 ]]; then
        d=$(elapsed "$dbase" "$(dosbox_run $p.COM)")
        ratio=$(echo "$d / $b" | bc -l)
        printf '%-12s %10.3f s %10.3f s %9.2fx\n' "$p" "$b" "$d" "$ratio"
        if [[ $p == COUNT ]] && (($(echo "$ratio < 0.5" | bc -l))); then
            echo "GOAL MISSED: the counting loop runs at ${ratio}x DOSBox's speed (goal: 0.5x)"
            missed=1
        fi
    else
        printf '%-12s %10.3f s %12s\n' "$p" "$b" "(no dosbox)"
    fi
done
# In a terminal (a pseudo-terminal of 80 x 25, xterm): from the start of dosvm to the first
# screen's text on the terminal, and from each key written to the terminal to its echo.
python3 - "$bin/dosvm" "$work/c" >"$work/pty.txt" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time
dosvm, drive = sys.argv[1], sys.argv[2]
def start(program):
    t0 = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(drive)
        env = dict(os.environ, TERM="xterm", TVFC_DRIVE_C=drive, TVFC_FLOPPIES="",
                   TVFC_SCREEN="terminal")
        os.execve(dosvm, [dosvm, "C:\\" + program], env)
    return pid, fd, t0
def read_until(fd, want, timeout=5.0):
    buf = b""
    end = time.monotonic() + timeout
    while want not in buf:
        left = end - time.monotonic()
        if left <= 0: raise SystemExit("timed out waiting for %r" % want)
        r, _, _ = select.select([fd], [], [], left)
        if r: buf += os.read(fd, 65536)
    return time.monotonic()
def finish(pid, fd, key=b"\x1b"):
    os.write(fd, key)
    try:
        while os.read(fd, 65536): pass
    except OSError: pass
    os.waitpid(pid, 0)
pid, fd, t0 = start("FIRST.COM")
first = read_until(fd, b"first screen") - t0
finish(pid, fd, b" ")
pid, fd, t0 = start("ECHO.COM")
read_until(fd, b"\x1b[")
time.sleep(0.3)
times = []
for i in range(60):
    ch = b"xyz"[i % 3:i % 3 + 1]
    t = time.monotonic()
    os.write(fd, ch)
    times.append(read_until(fd, ch) - t)
    time.sleep(0.01)
finish(pid, fd)
times.sort()
print("%.3f %.3f %.3f" % (first * 1000, times[len(times) // 2] * 1000, times[-1] * 1000))
PY
read -r start_ms key_median key_worst <"$work/pty.txt"
printf 'start-up to the first screen: %.1f ms (dosvm started in a terminal)\n' "$start_ms"
printf 'key to echo: %.2f ms median, %.2f ms worst of 60 keys (terminal)\n' "$key_median" "$key_worst"
if (($(echo "$key_median >= 20" | bc -l))); then
    echo "GOAL MISSED: a key takes ${key_median} ms to its echo (goal: under 20 ms)"
    missed=1
fi
if (($(echo "$start_ms >= 50" | bc -l))); then
    echo "GOAL MISSED: start-up takes ${start_ms} ms (goal: under 50 ms)"
    missed=1
fi
[[ $missed == 0 ]] || exit 3
