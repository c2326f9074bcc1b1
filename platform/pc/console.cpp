// Console wiring: terminal or headless, key script, screen dump.
#include "platform/pc/console.h"
#include "platform/cp437.h"
#include "platform/dos/dosapi.h"

#include "platform/dos/handover.h"
#include "platform/host/terminal.h"
#include "platform/pc/clock.h"
#include "platform/pc/critical.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "platform/pc/startup.h"
#include "platform/pc/video.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Lock order: g_mutex guards the script only and is never held while the interrupt lock or the
// terminal is taken; a timer handler (holding the interrupt lock) may take it.
std::mutex g_mutex;
std::mutex g_attach_mutex;
std::atomic<bool> g_attached{false};
std::atomic<bool> g_terminal{false};
// The key script and how far it has been fed, under g_mutex.
struct ScriptState {
    std::vector<ScriptItem> items;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point wait_until{};
    bool waiting = false;
};
ScriptState g_keys;
std::atomic<bool> g_shut{false};
uint64_t g_frame_serial = 0; // guarded by the interrupt lock
std::atomic<void (*)()> g_script_end{nullptr};

void reset_console() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keys = ScriptState{};
    if (!g_attached) return;
    // A new profile (tests) brings a new script.
    std::string err;
    if (plat_profile().keys && !key_script_parse(*plat_profile().keys, g_keys.items, &err))
        std::fprintf(stderr, "TVFC_KEYS: %s\n", host_printable(err).c_str());
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_console), true);

// The vectors of the devices above the interrupt services; the DOS services' device errors go
// through 24h from the first time the table is set up.
void fill_vectors(VectorAddr* vectors) {
    static const bool attached = (critical_errors_attach(), true);
    (void)attached;
    vectors[0x33] = mouse_driver_vector();
}

bool wire_devices() {
    pc_set_console_calls({console_attach, console_flush, console_wait_slice});
    int_set_vector_owners(fill_vectors);
    return true;
}

Frame snapshot(std::vector<uint8_t>& cells) {
    Frame f;
    video_segment(); // video memory powered on
    f.cols = video_columns();
    f.rows = VIDEO_ROWS;
    const uint8_t* bda = bios_data_area();
    f.mono = bda[BDA_VIDEO_MODE] == 7;
    cells.resize(static_cast<std::size_t>(f.cols) * static_cast<std::size_t>(f.rows) * 2);
    uint16_t pos, lines;
    {
        InterruptsOff off;
        std::copy(video_memory(), video_memory() + cells.size(), cells.begin());
        bios_get_cursor(&pos, &lines);
        f.serial = ++g_frame_serial;
    }
    f.cells = cells.data();
    f.cursor_row = pos >> 8;
    f.cursor_col = pos & 0xFF;
    f.cursor_lines = lines;
    return f;
}

// The timer's refresh waits for the program's own first presentation (or a while), so that the
// first screen goes out once, drawn, and not first as the blank memory of a program starting up.
std::atomic<bool> g_shown{false};
std::chrono::steady_clock::time_point g_attached_at{};
constexpr auto FIRST_SCREEN_WAIT = std::chrono::milliseconds(300);

void present() {
    if (!g_terminal) return;
    std::vector<uint8_t> cells;
    Frame f = snapshot(cells);
    term_present(f);
}

// The program shows its screen: it waits, flushes or hands the terminal over.
void present_now() {
    g_shown = true;
    present();
}

void deliver(const std::vector<InputEvent>& events) {
    for (const auto& e : events) {
        if (e.kind == InputEvent::KEY && e.key == KEY_DISK_CHANGE_A)
            plat_insert_next_disk(1);
        else if (e.kind == InputEvent::KEY)
            kbd_host_push(e.key);
        else
            mouse_host_report(e.x, e.y, e.buttons);
    }
}

bool script_left() {
    return g_keys.waiting || g_keys.next < g_keys.items.size();
}

// Gives the program the next scripted item. Returns false when the script has nothing now. A
// wait under the test clock is not waited: *advance says how many ticks the clock moves on.
bool feed_script(bool* waiting, uint32_t* advance) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *waiting = false;
    *advance = 0;
    if (g_keys.waiting) {
        if (std::chrono::steady_clock::now() < g_keys.wait_until) {
            *waiting = true;
            return true;
        }
        g_keys.waiting = false;
    }
    if (g_keys.next >= g_keys.items.size()) return false;
    const ScriptItem& it = g_keys.items[g_keys.next++];
    switch (it.kind) {
    case ScriptItem::KEY:
        kbd_host_push(it.key);
        break;
    case ScriptItem::MOVE:
        mouse_host_move(it.dx, it.dy);
        break;
    case ScriptItem::BUTTONS:
        mouse_host_buttons(it.buttons);
        break;
    case ScriptItem::SWAP:
        plat_insert_next_disk(it.drive);
        break;
    case ScriptItem::WAIT:
        if (pc_clock_is_test()) {
            *advance = it.ticks;
            break;
        }
        g_keys.waiting = true;
        g_keys.wait_until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(54925) * it.ticks;
        break;
    }
    return true;
}

void pump() {
    // The terminal's keys come after the script's.
    if (!g_terminal || console_script_pending()) return;
    std::vector<InputEvent> ev;
    // Bytes read may be the start of a sequence, and a key may come of bytes read before.
    if (term_read_input(0, ev) == 0 && ev.empty()) return;
    deliver(ev);
    // On the timer's thread (a 1Ch handler looking for keys) this ends the program's wait, which
    // sees the keys now in the buffer.
    term_wake();
}

void idle() {
    if (!g_attached) return;
    bool waiting = false;
    uint32_t advance = 0;
    if (feed_script(&waiting, &advance)) {
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (advance) pc_clock_advance(advance); // the 1Ch handlers may take the script lock
        present_now();
        return;
    }
    if (!g_terminal) {
        // Headless and nothing more to type: the program would wait for ever.
        if (kbd_host_pending() != 0) return;
        if (auto handler = g_script_end.load()) {
            handler();
            return;
        }
        std::exit(255);
    }
    present_now();
    // Waits for as long as it takes: a key, a resize, a continue or the keys a 1Ch handler moved
    // into the buffer end it. Meanwhile the timer holds back the ticks whose handlers have
    // nothing to show, and delivers them before the program goes on.
    // A program that read the clock since its last idle call watches it: the wait ends when the
    // tick count changes.
    int wait = -1;
    if (pc_clock_watched()) {
        wait = pc_clock_ms_to_next_tick();
        if (wait < 0) wait = 55;
    }
    std::vector<InputEvent> ev;
    int_idle_wait_begin();
    term_read_input(wait, ev);
    int_idle_wait_end();
    deliver(ev);
}

void tick() {
    if (!g_terminal) return;
    if (!g_shown && std::chrono::steady_clock::now() - g_attached_at < FIRST_SCREEN_WAIT) return;
    present();
}

} // namespace

void console_set_script_end_handler(void (*handler)()) {
    g_script_end.store(handler);
}

std::string console_script_rest() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return key_script_text(g_keys.items, g_keys.next);
}

bool console_script_pending() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return script_left();
}

// The devices are wired to the console before main. The build asks every program that links the
// PC for this symbol, so the console is linked even where nothing names it.
extern "C" {
[[maybe_unused]] extern const bool pc_console_wired;
const bool pc_console_wired = wire_devices();
}

bool console_attach() {
    if (g_attached.load()) return g_terminal.load();
    {
        std::lock_guard<std::mutex> attach(g_attach_mutex);
        if (g_attached.load()) return g_terminal.load();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            std::string err;
            g_keys.items.clear();
            g_keys.next = 0;
            if (plat_profile().keys && !key_script_parse(*plat_profile().keys, g_keys.items, &err))
                std::fprintf(stderr, "TVFC_KEYS: %s\n", host_printable(err).c_str());
        }
        if (plat_profile().screen == SCREEN_TERMINAL) {
            g_terminal = term_open(mouse_buttons_configured());
            // A screen program without a usable terminal says so instead of running blind.
            if (!g_terminal) {
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                             term_open_error().c_str());
                std::exit(CONSOLE_NO_TERMINAL_STATUS);
            }
        }
        g_attached_at = std::chrono::steady_clock::now();
        kbd_set_source({pump, idle});
        int_set_idle_hook(idle);
        int_set_tick_hook(tick);
        int_set_idle_wake(term_wake);
        g_shut = false;
        g_attached = true;
        std::atexit(console_shutdown);
        static const DosChildHandover handover{console_before_child, console_after_child,
                                               console_shutdown, console_script_rest,
                                               console_take_back};
        dos_set_child_handover(&handover);
    }
    if (g_terminal) int_start_timer(); // keeps the terminal up to date while the program works
    return g_terminal;
}

void console_flush() {
    present_now();
}

void console_wait_slice(int ms) {
    // The terminal's keys come after the script's: while it has items, they are left unread.
    if (!g_terminal || console_script_pending()) {
        present_now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    present_now();
    std::vector<InputEvent> ev;
    term_read_input(ms, ev);
    deliver(ev);
}

void console_before_child() {
    if (!g_terminal) return;
    present_now();
    term_suspend();
}

namespace {
std::atomic<const char*> g_child_pause{nullptr};
std::atomic<std::optional<std::string> (*)()> g_child_pause_line{nullptr};
} // namespace

void console_set_child_pause(const char* prompt) {
    g_child_pause.store(prompt);
}

void console_set_child_pause_line(std::optional<std::string> (*line)()) {
    g_child_pause_line.store(line);
}

void console_after_child() {
    if (!g_terminal) return;
    if (const char* prompt = g_child_pause.load()) {
        std::optional<std::string> said = "";
        if (std::optional<std::string>(*line)() = g_child_pause_line.load()) said = line();
        if (said) term_pause((said->empty() ? prompt : *said + "  " + prompt).c_str());
    }
    term_resume();
    mouse_host_forget_position();
    present_now();
}

namespace {

// The screenshot tool that draws a dump as a picture: the one beside this program (the build
// folder, PREFIX/bin), else the one on the PATH.
std::string screenshot_tool() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / "tvfc-screenshot";
        if (access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return "tvfc-screenshot";
}

// The dump through the screenshot tool into `png`; empty when written, else why not.
std::string write_screen_png(const std::string& png, const std::string& dump) {
    char tmp[] = "/tmp/tvfc-screen.XXXXXX";
    const int fd = mkstemp(tmp);
    if (fd < 0) return std::string("no temporary file: ") + std::strerror(errno);
    std::size_t done = 0;
    while (done < dump.size()) {
        const ssize_t n = write(fd, dump.data() + done, dump.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (done != dump.size()) {
        unlink(tmp);
        return "the temporary dump cannot be written";
    }
    const std::string tool = screenshot_tool();
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), tmp, const_cast<char*>(png.c_str()),
                               nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ);
    std::string why;
    if (rc != 0) {
        why = "tvfc-screenshot cannot be started (" + std::string(std::strerror(rc)) +
              "): it belongs beside the program or on the PATH";
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why = "tvfc-screenshot failed (status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                  ")";
    }
    unlink(tmp);
    return why;
}

} // namespace

void console_shutdown() {
    if (!g_attached || g_shut.exchange(true)) return;
    int_set_tick_hook(nullptr);
    if (g_terminal) {
        present_now();
        term_close();
        g_terminal = false;
    }
    const std::string& path = plat_profile().screen_dump;
    if (!path.empty()) {
        // A dump the test or demo waits for must not go missing without a word.
        std::string d = console_screen_dump();
        errno = 0;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(d.data(), 1, d.size(), f) == d.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            int err = errno;
            std::fprintf(stderr, "TVFC_SCREEN_DUMP: cannot write %s: %s\n",
                         host_printable(path).c_str(), std::strerror(err ? err : EIO));
            std::fflush(stderr);
        }
    }
    const std::string& png = plat_profile().screen_png;
    if (!png.empty()) {
        const std::string why = write_screen_png(png, console_screen_dump());
        if (!why.empty()) {
            std::fprintf(stderr, "TVFC_SCREEN_PNG: cannot write %s: %s\n",
                         host_printable(png).c_str(), why.c_str());
            std::fflush(stderr);
        }
    }
}

void console_take_back() {
    if (!g_attached || !g_shut.load()) return;
    {
        std::lock_guard<std::mutex> attach(g_attach_mutex);
        if (!g_shut.load()) return;
        // A terminal that cannot be had again leaves the program running without one.
        if (plat_profile().screen == SCREEN_TERMINAL)
            g_terminal = term_open(mouse_buttons_configured());
        int_set_tick_hook(tick);
        g_shut = false; // the exit writes the screen dump again, as it is then
    }
    if (g_terminal) {
        int_start_timer();
        present();
    }
}

std::string console_screen_dump() {
    std::vector<uint8_t> cells;
    Frame f = snapshot(cells);
    std::string out;
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.cols; ++c)
            cp437_append_utf8(out, cells[static_cast<std::size_t>((r * f.cols + c) * 2)]);
        out += '\n';
    }
    out += "attributes\n";
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.cols; ++c) {
            uint8_t a = cells[static_cast<std::size_t>((r * f.cols + c) * 2 + 1)];
            out += HEX[a >> 4];
            out += HEX[a & 15];
        }
        out += '\n';
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "cursor %d %d %04X mode %02X\n", f.cursor_row, f.cursor_col,
                  f.cursor_lines, bios_data_area()[BDA_VIDEO_MODE]);
    out += tail;
    return out;
}

namespace {

// The byte whose glyph the dump shows (the control bytes' glyphs included); -1 for none.
int byte_of_glyph(uint32_t cp) {
    static const std::vector<std::pair<uint32_t, uint8_t>> TABLE = [] {
        std::vector<std::pair<uint32_t, uint8_t>> t;
        for (int b = 255; b >= 1; --b) // 20h, not 00h, for the blank
            t.emplace_back(cp437_to_unicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
        std::stable_sort(t.begin(), t.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        return t;
    }();
    auto it = std::lower_bound(TABLE.begin(), TABLE.end(), std::make_pair(cp, uint8_t{0}),
                               [](const auto& x, const auto& y) { return x.first < y.first; });
    return it != TABLE.end() && it->first == cp ? it->second : -1;
}

} // namespace

bool console_dump_parse(std::string_view text, DumpScreen* out, std::string* why) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    auto fail = [why](std::size_t line, const std::string& what) {
        if (why) *why = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    };
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "attributes")
        ++at;
    if (at == lines.size()) return fail(at, "no \"attributes\" line");
    DumpScreen d;
    d.rows = static_cast<int>(at);
    if (d.rows < 1 || d.rows > 50) return fail(0, "not 1 to 50 text rows");
    if (lines.size() < at + 1 + static_cast<std::size_t>(d.rows) + 1)
        return fail(lines.size(), "the attribute rows or the cursor line are missing");
    d.cols = static_cast<int>(lines[at + 1].size() / 2);
    if (d.cols != 40 && d.cols != 80) return fail(at + 1, "attribute rows of 40 or 80 cells");
    d.cells.assign(static_cast<std::size_t>(d.cols) * static_cast<std::size_t>(d.rows) * 2, 0);
    for (int r = 0; r < d.rows; ++r) {
        std::string_view row = lines[static_cast<std::size_t>(r)];
        int c = 0;
        while (!row.empty()) {
            const Utf8Char u = utf8_decode(row);
            if (u.status != Utf8Status::OK) return fail(static_cast<std::size_t>(r), "not UTF-8");
            row.remove_prefix(u.len);
            if (c >= d.cols) return fail(static_cast<std::size_t>(r), "row too long");
            const int b = byte_of_glyph(u.cp);
            d.cells[static_cast<std::size_t>(r * d.cols + c) * 2] =
                static_cast<uint8_t>(b < 0 ? 0x20 : b);
            ++c;
        }
        if (c != d.cols) return fail(static_cast<std::size_t>(r), "row too short");
        std::string_view hex = lines[at + 1 + static_cast<std::size_t>(r)];
        if (hex.size() != static_cast<std::size_t>(d.cols) * 2)
            return fail(at + 1 + static_cast<std::size_t>(r), "attribute row of the wrong length");
        for (int i = 0; i < d.cols; ++i) {
            auto nib = [](char h) {
                return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            };
            const int hi = nib(hex[static_cast<std::size_t>(i) * 2]),
                      lo = nib(hex[static_cast<std::size_t>(i) * 2 + 1]);
            if (hi < 0 || lo < 0)
                return fail(at + 1 + static_cast<std::size_t>(r), "not upper-case hex");
            d.cells[static_cast<std::size_t>(r * d.cols + i) * 2 + 1] =
                static_cast<uint8_t>(hi << 4 | lo);
        }
    }
    const std::string cur(lines[at + 1 + static_cast<std::size_t>(d.rows)]);
    unsigned lines_hex = 0, mode = 0;
    int n = 0;
    if (std::sscanf(cur.c_str(), "cursor %d %d %x mode %x%n", &d.cursor_row, &d.cursor_col,
                    &lines_hex, &mode, &n) != 4 ||
        static_cast<std::size_t>(n) != cur.size())
        return fail(at + 1 + static_cast<std::size_t>(d.rows), "not a cursor line");
    d.cursor_lines = static_cast<uint16_t>(lines_hex);
    d.mode = static_cast<int>(mode);
    *out = std::move(d);
    return true;
}
