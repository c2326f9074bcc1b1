// Console wiring: terminal or headless, key script, screen dump.
#include "platform/pc/console.h"
#include "platform/cp437.h"
#include "platform/dos/dosapi.h"

#include "platform/dos/handover.h"
#include "platform/host/terminal.h"
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "platform/pc/video.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Lock order: g_mutex guards the script only and is never held while the interrupt lock or the
// terminal is taken; a timer handler (holding the interrupt lock) may take it.
std::mutex g_mutex;
std::mutex g_attach_mutex;
std::atomic<bool> g_attached{false};
std::atomic<bool> g_terminal{false};
std::vector<ScriptItem> g_script;
std::size_t g_next = 0;
std::chrono::steady_clock::time_point g_wait_until{};
bool g_waiting = false;
std::atomic<bool> g_shut{false};
uint64_t g_frame_serial = 0; // guarded by the interrupt lock
std::atomic<void (*)()> g_script_end{nullptr};

void reset_console() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script.clear();
    g_next = 0;
    g_waiting = false;
    if (!g_attached) return;
    // A new profile (tests) brings a new script.
    std::string err;
    if (plat_profile().keys && !key_script_parse(*plat_profile().keys, g_script, &err))
        std::fprintf(stderr, "TVFC_KEYS: %s\n", host_printable(err).c_str());
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_console), true);

Frame snapshot(std::vector<uint8_t>& cells) {
    Frame f;
    video_segment(); // video memory powered on
    f.cols = video_columns();
    f.rows = VIDEO_ROWS;
    const uint8_t* bda = bios_data_area();
    f.mono = bda[BDA_VIDEO_MODE] == 7;
    cells.resize(static_cast<std::size_t>(f.cols) * f.rows * 2);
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
    return g_waiting || g_next < g_script.size();
}

// Gives the program the next scripted item. Returns false when the script has nothing now. A
// wait under the test clock is not waited: *advance says how many ticks the clock moves on.
bool feed_script(bool* waiting, uint32_t* advance) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *waiting = false;
    *advance = 0;
    if (g_waiting) {
        if (std::chrono::steady_clock::now() < g_wait_until) {
            *waiting = true;
            return true;
        }
        g_waiting = false;
    }
    if (g_next >= g_script.size()) return false;
    const ScriptItem& it = g_script[g_next++];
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
        g_waiting = true;
        g_wait_until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(54925) * it.ticks;
        break;
    }
    return true;
}

void pump() {
    // The terminal's keys come after the script's.
    if (!g_terminal || console_script_pending()) return;
    std::vector<InputEvent> ev;
    if (term_read_input(0, ev) == 0) return;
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
    return key_script_text(g_script, g_next);
}

bool console_script_pending() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return script_left();
}

bool console_attach() {
    if (g_attached.load()) return g_terminal.load();
    {
        std::lock_guard<std::mutex> attach(g_attach_mutex);
        if (g_attached.load()) return g_terminal.load();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            std::string err;
            g_script.clear();
            g_next = 0;
            if (plat_profile().keys && !key_script_parse(*plat_profile().keys, g_script, &err))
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
                                               console_shutdown, console_script_rest};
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
} // namespace

void console_set_child_pause(const char* prompt) {
    g_child_pause.store(prompt);
}

void console_after_child() {
    if (!g_terminal) return;
    if (const char* prompt = g_child_pause.load()) term_pause(prompt);
    term_resume();
    mouse_host_forget_position();
    present_now();
}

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
}

std::string console_screen_dump() {
    std::vector<uint8_t> cells;
    Frame f = snapshot(cells);
    std::string out;
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.cols; ++c)
            cp437_append_utf8(out, cells[(r * f.cols + c) * 2]);
        out += '\n';
    }
    out += "attributes\n";
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.cols; ++c) {
            uint8_t a = cells[(r * f.cols + c) * 2 + 1];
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
