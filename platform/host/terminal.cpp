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
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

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
std::string g_open_error;

// The restore string is prepared in advance so that a signal handler only has to write it.
char g_restore[512];
std::size_t g_restore_len = 0;
std::atomic<bool> g_modes_set{false};

long now_ms() {
    using namespace std::chrono;
    return static_cast<long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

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

void restore_modes() { // async-signal-safe
    if (!g_modes_set.exchange(false)) return;
    write_all(g_fd, g_restore, g_restore_len);
    tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

void on_fatal_signal(int sig) {
    restore_modes();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_winch(int) {
    g_resized = 1;
}

// A stop from the shell (Ctrl-Z cannot reach us in raw mode, but `kill -TSTP` and job control
// can): the shell gets its terminal back before the process stops, and the continue is
// noticed by the next presentation, which takes the terminal again and repaints.
void on_stop(int sig) {
    const int saved_errno = errno;
    restore_modes();
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    // Continued.
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
    g_continued = 1;
    errno = saved_errno;
}

void on_continue(int) {
    g_continued = 1;
}

// While a child program has the terminal, Ctrl-C and Ctrl-\ there are the child's business: the
// waiting program lives on, as under DOS. A caught signal (unlike an ignored one) is reset to
// the default in the child, so the child can still be interrupted.
void on_signal_for_child(int) {}

constexpr int FATAL_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
// Signals that end the process only while nobody has claimed them.
constexpr int DEFAULT_FATAL_SIGNALS[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};
bool g_default_fatal_taken[sizeof DEFAULT_FATAL_SIGNALS / sizeof DEFAULT_FATAL_SIGNALS[0]];
constexpr int TERMINAL_SIGNALS[] = {SIGINT, SIGQUIT};

void set_handler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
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
    g_modes_set = true;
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
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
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
    ::close(g_fd);
    g_fd = -1;
}

const std::string& term_open_error() {
    return g_open_error;
}

namespace {

// After a stop: the terminal settings may be the shell's now; take the terminal again.
// Caller holds g_mutex.
void take_back_after_stop() {
    if (!g_continued) return;
    g_continued = 0;
    if (!g_open || g_suspended) return;
    if (!g_modes_set.load()) tcgetattr(g_fd, &g_saved);
    enter_modes();
}

} // namespace

bool term_is_open() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_open && !g_suspended;
}

void term_present(const Frame& f) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || g_suspended) return;
    take_back_after_stop();
    int cols, rows;
    terminal_size(&cols, &rows);
    if (g_resized) {
        g_resized = 0;
        g_presenter->invalidate();
    }
    std::string out;
    g_presenter->render(f, cols, rows, out);
    if (!out.empty()) write_all(g_fd, out.data(), out.size());
}

void term_read_input(int wait_ms, std::vector<InputEvent>& out) {
    int fd;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!g_open || g_suspended) return;
        fd = g_fd;
        if (g_decoder->pending())
            wait_ms = std::min<int>(wait_ms, static_cast<int>(g_decoder->escape_delay_ms));
    }
    if (wait_ms > 0) {
        pollfd pf{fd, POLLIN, 0};
        ::poll(&pf, 1, wait_ms);
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || g_suspended) return;
    take_back_after_stop();
    uint8_t buf[256];
    for (;;) {
        ssize_t n = ::read(g_fd, buf, sizeof buf);
        if (n <= 0) break;
        long t = now_ms();
        for (ssize_t i = 0; i < n; ++i)
            g_decoder->feed(buf[i], t, out);
        if (n < static_cast<ssize_t>(sizeof buf)) break;
    }
    g_decoder->timeout(now_ms(), out);
}

void term_suspend() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || g_suspended) return;
    restore_modes();
    for (int sig : TERMINAL_SIGNALS)
        set_handler(sig, on_signal_for_child, SA_RESTART);
    g_suspended = true;
}

void term_pause(const char* prompt) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || !g_suspended) return;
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
    uint8_t buf[64];
    while (::read(g_fd, buf, sizeof buf) < 0 && errno == EINTR) {}
    tcflush(g_fd, TCIFLUSH); // the rest of a key's sequence
    tcsetattr(g_fd, TCSADRAIN, &t);
    // The line ends, so what the next child writes on this screen starts on a line of its own.
    write_all(g_fd, "\r\n", 2);
}

void term_resume() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_open || !g_suspended) return;
    g_suspended = false;
    for (int sig : TERMINAL_SIGNALS)
        set_handler(sig, on_fatal_signal, SA_RESETHAND);
    enter_modes();
}
