// The terminal session.
#include "platform/host/terminal.h"
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Mode 1003 reports motion even with no button held, and 1006 sends coordinates as decimal text,
// so columns past 223 still fit. MOUSE_OFF undoes the modes in the opposite order.
constexpr const char* MOUSE_ON = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* MOUSE_OFF = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::recursive_mutex g_mutex;
TermCaps g_caps;
bool g_caps_loaded = false;
bool g_caps_ok = false;
int g_fd = -1;
bool g_open = false;
bool g_suspended = false;
bool g_mouse = false;
termios g_saved{};
Presenter* g_presenter = nullptr;
KeyDecoder* g_decoder = nullptr;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_stop_requested = 0;
std::string g_open_error;
// The waits' wake-up: signal handlers and term_wake write a byte, a wait returns on it.
volatile sig_atomic_t g_wake_r = -1, g_wake_w = -1;
unsigned g_continues = 0;               // continues seen (guarded by g_mutex)
int g_frame_cols = 0, g_frame_rows = 0; // size of the last frame shown
// Keys typed while the terminal is too small for the frame: held until it fits again.
std::vector<InputEvent> g_held;
constexpr std::size_t MAX_HELD = 16;

// The restore string is prepared in advance so that a signal handler only has to write it.
char g_restore[512];
std::size_t g_restore_len = 0;
// True while the terminal holds our modes; whoever swaps it to false does the restoring.
std::atomic<bool> g_modes_set{false};

// The steady clock keeps the decoder's escape timing right when the wall clock is changed.
long now_ms() {
    using namespace std::chrono;
    return static_cast<long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Goes on after partial writes and interruptions. When the descriptor would block, it waits up to
// 100 ms for room and tries again; any other error drops the rest silently.
void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The exchange makes this run once per enter_modes: term_close after term_suspend, or a fatal
// signal while a child runs, writes nothing more. The bytes go out first, and TCSADRAIN lets them
// drain before the old settings return.
void restore_modes() { // async-signal-safe
    if (!g_modes_set.exchange(false)) return;
    write_all(g_fd, g_restore, g_restore_len);
    tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

void on_fatal_signal(int sig) {
    restore_modes();
    // Raising again under the default action lets the parent see the process as ended by this
    // signal, not by a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void wake_waiters() { // async-signal-safe
    const int fd = g_wake_w;
    if (fd < 0) return;
    const char c = 0;
    const int saved_errno = errno;
    if (::write(fd, &c, 1) < 0) {} // a full pipe wakes the waiter as well
    errno = saved_errno;
}

void on_winch(int) {
    g_resized = 1;
    wake_waiters();
}

// A stop from the shell (Ctrl-Z cannot reach us in raw mode, but `kill -TSTP` and job control
// can) is only noted here: the next terminal operation, or the wait this wakes, gives the
// terminal back and stops the process while it holds the terminal, so no other thread can be
// half-way through drawing or reading when the shell gets it, nor take it back too early.
void on_stop(int) {
    g_stop_requested = 1;
    wake_waiters();
}

void on_continue(int) {
    g_continued = 1;
    wake_waiters();
}

// While a child program has the terminal, Ctrl-C and Ctrl-\ there are the child's business: the
// waiting program lives on, as under DOS. A caught signal (unlike an ignored one) is reset to
// the default in the child, so the child can still be interrupted.
void on_signal_for_child(int) {}

constexpr int FATAL_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
// Signals that end the process only while nobody has claimed them.
constexpr int DEFAULT_FATAL_SIGNALS[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};
// Filled by term_open, so that term_close resets only the signals taken there and leaves a handler
// or an ignore set by others alone.
bool g_default_fatal_taken[sizeof DEFAULT_FATAL_SIGNALS / sizeof DEFAULT_FATAL_SIGNALS[0]];
constexpr int TERMINAL_SIGNALS[] = {SIGINT, SIGQUIT};

// flags: SA_ bits, which the C library spells as unsigned (SA_RESETHAND is the sign bit).
void set_handler(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(flags);
    sigaction(sig, &sa, nullptr);
}

void ensure_caps() {
    if (g_caps_loaded) return;
    g_caps_loaded = true;
    int fd = g_fd >= 0 ? g_fd : STDOUT_FILENO;
    g_caps_ok = term_caps_load(nullptr, fd, &g_caps);
    if (g_caps_ok)
        g_caps.palette =
            term_palette_choose(g_caps, std::getenv("COLORTERM"), plat_profile().palette);
}

void enter_modes() {
    g_modes_set = true; // first: a fatal signal meanwhile undoes the half-done take-over
    termios raw = g_saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(g_fd, TCSADRAIN, &raw);
    std::string s = g_caps.smcup + g_caps.smkx + g_caps.rmam + g_caps.civis;
    if (g_mouse) s += MOUSE_ON;
    s += g_caps.clear;
    write_all(g_fd, s.data(), s.size());
    if (g_presenter) g_presenter->invalidate();
}

void terminal_size(int* cols, int* rows) {
    winsize ws{};
    if (ioctl(g_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *cols = ws.ws_col;
        *rows = ws.ws_row;
    } else {
        *cols = 80;
        *rows = 25;
    }
}

} // namespace

bool term_reports_mouse() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ensure_caps();
    return g_caps_ok && g_caps.has_mouse;
}

bool term_open(int mouse_buttons) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_open) return true;
    // Non-blocking, so that no read can wait on the terminal whatever its mode (after a stop it
    // is the shell's, canonical): every wait is a poll that a signal's wake-up ends.
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        g_open_error = std::string("no terminal to show the screen on (/dev/tty: ") +
                       std::strerror(errno) + "); set TVFC_SCREEN=none to run without a screen";
        return false;
    }
    g_fd = fd;
    std::setlocale(LC_CTYPE, "");
    g_caps_loaded = false;
    ensure_caps();
    if (!g_caps_ok || tcgetattr(fd, &g_saved) != 0) {
        g_open_error = g_caps_ok ? std::string("the terminal's settings cannot be read: ") +
                                       std::strerror(errno)
                                 : term_type_problem();
        ::close(fd);
        g_fd = -1;
        return false;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_open_error = std::string("cannot wait for the terminal: ") + std::strerror(errno);
        ::close(fd);
        g_fd = -1;
        return false;
    }
    g_wake_r = wake[0];
    g_wake_w = wake[1];
    g_mouse = mouse_buttons > 0;
    std::string r;
    if (g_mouse) r += MOUSE_OFF;
    r += g_caps.sgr0 + g_caps.cnorm + g_caps.se + g_caps.smam + g_caps.rmkx + g_caps.rmcup;
    g_restore_len = std::min(r.size(), sizeof g_restore);
    std::memcpy(g_restore, r.data(), g_restore_len);

    static Presenter presenter(g_caps);
    static KeyDecoder decoder;
    decoder = KeyDecoder(g_caps.keys, term_backspace_is_del(g_saved.c_cc[VERASE], g_caps));
    g_presenter = &presenter;
    g_decoder = &decoder;

    for (int sig : FATAL_SIGNALS)
        set_handler(sig, on_fatal_signal, SA_RESETHAND);
    for (std::size_t i = 0; i < std::size(DEFAULT_FATAL_SIGNALS); ++i) {
        struct sigaction old {};
        sigaction(DEFAULT_FATAL_SIGNALS[i], nullptr, &old);
        g_default_fatal_taken[i] = old.sa_handler == SIG_DFL;
        if (g_default_fatal_taken[i])
            set_handler(DEFAULT_FATAL_SIGNALS[i], on_fatal_signal, SA_RESETHAND);
    }
    set_handler(SIGWINCH, on_winch, SA_RESTART);
    set_handler(SIGTSTP, on_stop, SA_RESTART);
    set_handler(SIGCONT, on_continue, SA_RESTART);
    g_stop_requested = 0;
    g_continued = 0;

    g_open = true;
    g_suspended = false;
    enter_modes();
    return true;
}

void term_close() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open) return;
    restore_modes();
    g_open = false;
    for (int sig : FATAL_SIGNALS)
        std::signal(sig, SIG_DFL);
    for (std::size_t i = 0; i < std::size(DEFAULT_FATAL_SIGNALS); ++i)
        if (g_default_fatal_taken[i]) std::signal(DEFAULT_FATAL_SIGNALS[i], SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    std::signal(SIGWINCH, SIG_DFL);
    ::close(g_fd);
    g_fd = -1;
    const int r = g_wake_r, w = g_wake_w;
    g_wake_w = -1;
    g_wake_r = -1;
    ::close(w);
    ::close(r);
    g_held.clear();
}

// Meaningful only after term_open has returned false; a later success does not clear it.
const std::string& term_open_error() {
    return g_open_error;
}

namespace {

// The stop noted by on_stop, with g_mutex held: the shell gets its terminal back, then the
// process stops as the signal's default action would stop it. Continued, the terminal is taken
// again (take_back), still under the same lock.
void stop_locked() {
    g_stop_requested = 0;
    restore_modes();
    struct sigaction dfl {
    }, old{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    sigset_t set, prev;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    // The timer thread blocks every signal: this thread takes the stop itself, whichever it is.
    pthread_sigmask(SIG_UNBLOCK, &set, &prev);
    std::raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &prev, nullptr);
    sigaction(SIGTSTP, &old, nullptr);
    g_continued = 1;
}

// After a continue: the terminal settings may be the shell's now; take the terminal again, once
// this process is in the foreground (continued in the background, the terminal stays the
// shell's until the `fg` that continues it again).
void take_back_locked() {
    const pid_t fg = tcgetpgrp(g_fd);
    if (fg >= 0 && fg != getpgrp()) return;
    g_continued = 0;
    ++g_continues;
    if (g_suspended) return;
    if (!g_modes_set.load()) tcgetattr(g_fd, &g_saved);
    enter_modes();
}

// Before every use of the terminal, with g_mutex held.
void service_locked() {
    if (g_stop_requested) stop_locked();
    if (g_continued) take_back_locked();
}

// The terminal shows the program's screen and its keys are the program's.
bool taken_locked() {
    return g_open && !g_suspended && g_modes_set.load();
}

void drain_wake() {
    char buf[64];
    while (::read(g_wake_r, buf, sizeof buf) > 0) {}
}

using Clock = std::chrono::steady_clock;

// Waits until the terminal has input (when `input`), a wake-up comes or `until` passes. Returns
// true on a wake-up. A terminal hung up (its window closed while this process waits in the
// background, where no SIGHUP comes) ends the process as the hang-up signal does.
bool wait_input(int fd, bool input, int wake, Clock::time_point until) {
    pollfd pf[2] = {{fd, static_cast<short>(input ? POLLIN : 0), 0}, {wake, POLLIN, 0}};
    timespec ts{};
    timespec* tp = nullptr;
    if (until != Clock::time_point::max()) {
        const auto left = std::max<Clock::duration>(until - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        tp = &ts;
    }
    if (::ppoll(pf, 2, tp, nullptr) <= 0) return false;
    if (pf[0].revents & (POLLHUP | POLLERR)) {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (g_open && g_fd == fd) ::kill(getpid(), SIGHUP);
        return true;
    }
    if (pf[1].revents == 0) return false;
    drain_wake();
    return true;
}

bool too_small_locked() {
    int cols, rows;
    terminal_size(&cols, &rows);
    return cols < g_frame_cols || rows < g_frame_rows;
}

// Reads and decodes what the terminal has sent. Caller holds g_mutex and has the terminal.
int read_locked(std::vector<InputEvent>& out) {
    uint8_t buf[256];
    int total = 0;
    std::vector<InputEvent> got;
    for (;;) {
        ssize_t n = ::read(g_fd, buf, sizeof buf);
        if (n <= 0) break;
        total += static_cast<int>(n);
        long t = now_ms();
        for (ssize_t i = 0; i < n; ++i)
            g_decoder->feed(buf[i], t, got);
        if (n < static_cast<ssize_t>(sizeof buf)) break;
    }
    g_decoder->timeout(now_ms(), got);
    // Behind the "too small" notice the program's screen is not in sight: keys wait until it
    // is (mouse reports there point at nothing and are dropped).
    const bool hidden = (!got.empty() || !g_held.empty()) && too_small_locked();
    if (!hidden) {
        out.insert(out.end(), g_held.begin(), g_held.end());
        g_held.clear();
    }
    for (const InputEvent& e : got) {
        if (!hidden)
            out.push_back(e);
        else if (e.kind == InputEvent::KEY && g_held.size() < MAX_HELD)
            g_held.push_back(e);
    }
    return total;
}

} // namespace

bool term_is_open() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_open && !g_suspended;
}

void term_wake() {
    wake_waiters();
}

void term_present(const Frame& f) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open) return;
    service_locked();
    if (!taken_locked()) return;
    int cols, rows;
    terminal_size(&cols, &rows);
    if (g_resized) {
        g_resized = 0;
        g_presenter->invalidate();
    }
    g_frame_cols = f.cols;
    g_frame_rows = f.rows;
    std::string out;
    g_presenter->render(f, cols, rows, out);
    if (!out.empty()) write_all(g_fd, out.data(), out.size());
}

int term_read_input(int wait_ms, std::vector<InputEvent>& out) {
    const Clock::time_point until =
        wait_ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(wait_ms);
    int total = 0;
    for (;;) {
        int fd = -1, wake = -1;
        bool input = false;
        Clock::time_point deadline = until;
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            if (!g_open) return total;
            service_locked();
            if (taken_locked()) {
                total += read_locked(out);
                if (!out.empty()) return total;
                input = true;
                // A sequence begun: wait no longer than what is left of the Escape delay.
                if (g_decoder->pending())
                    deadline =
                        std::min(deadline,
                                 Clock::time_point(std::chrono::milliseconds(g_decoder->due_ms())));
            }
            fd = g_fd;
            wake = g_wake_r;
        }
        if (until != Clock::time_point::max() && Clock::now() >= until) return total;
        if (wait_input(fd, input, wake, deadline)) {
            // A signal or another thread: the caller looks again, after one more read.
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            if (!g_open) return total;
            service_locked();
            if (taken_locked()) total += read_locked(out);
            return total;
        }
    }
}

void term_suspend() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || g_suspended) return;
    service_locked();
    restore_modes();
    for (int sig : TERMINAL_SIGNALS)
        set_handler(sig, on_signal_for_child, SA_RESTART);
    g_suspended = true;
}

void term_pause(const char* prompt) {
    std::unique_lock<std::recursive_mutex> lock(g_mutex);
    if (!g_open || !g_suspended) return;
    service_locked();
    // The child's last screen stays in view: the prompt goes below it, and one key is read with
    // echo off, before the program's screen comes back.
    std::string text = std::string("\r\n") + (prompt ? prompt : "");
    write_all(g_fd, text.data(), text.size());
    termios t{};
    if (tcgetattr(g_fd, &t) != 0) return;
    termios raw = t;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(g_fd, TCSADRAIN, &raw);
    unsigned continues = g_continues;
    for (;;) {
        uint8_t buf[64];
        const ssize_t n = ::read(g_fd, buf, sizeof buf);
        if (n > 0) break;
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        const int fd = g_fd, wake = g_wake_r;
        lock.unlock(); // the other threads go on meanwhile
        wait_input(fd, true, wake, Clock::time_point::max());
        lock.lock();
        if (!g_open) return;
        service_locked();
        if (g_continues != continues) { // stopped meanwhile: the shell set its own modes
            continues = g_continues;
            tcsetattr(g_fd, TCSADRAIN, &raw);
        }
    }
    tcflush(g_fd, TCIFLUSH); // the rest of a key's sequence
    tcsetattr(g_fd, TCSADRAIN, &t);
    // The line ends, so what the next child writes on this screen starts on a line of its own.
    write_all(g_fd, "\r\n", 2);
}

void term_resume() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || !g_suspended) return;
    service_locked();
    g_suspended = false;
    for (int sig : TERMINAL_SIGNALS)
        set_handler(sig, on_fatal_signal, SA_RESETHAND);
    enter_modes();
}
