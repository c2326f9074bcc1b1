// The clock and the screen blanker on the timer tick.
//
// The tick handler runs on the machine's timer tick with interrupts disabled and keeps them
// disabled for its whole body: here a tick is a thread of its own, and a body that let the
// program run beside it would race with the program over the window buffers, the screen and the
// cursor. A tick that comes meanwhile waits; handler_busy still keeps a body from running twice.
// The program writes its windows without that lock, so a tick from the timer thread touches
// windows and the screen only while the program waits for a key (and so takes the lock to look
// for one); otherwise it only counts, and what falls due is done at the next such tick.
#include "widgets/clockwin.h"

#include "platform/heap.h"
#include "platform/pc/clock.h"
#include "platform/reset.h"
#include "screen/cursor.h"
#include "screen/kbd.h"
#include "screen/mkey.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

constexpr int TRAIL_RING = 30;
constexpr int TRAIL_LENGTH = 10;

const char* const DAY_NAMES[7] = {"Sunday   ", "Monday   ", "Tuesday  ", "Wednesday",
                                  "Thursday ", "Friday   ", "Saturday "};
const char* const MONTH_NAMES[12] = {"  January", " February", "    March", "    April",
                                     "      May", "     June", "     July", "   August",
                                     "September", "  October", " November", " December"};

struct TrailEntry {
    int16_t x, y;
    bool covered;
    char ch;
};

struct Figure {
    TrailEntry ring[TRAIL_RING];
    int head;
    int count;
    int16_t x, y, dx, dy;
};

// What this module writes; the tick handler and the program meet under the interrupt lock.
struct ClockState {
    Clock* clock = nullptr;
    bool handler_busy = false;
    bool date_changed = false;
    int16_t hour = 0, minute = 0, second = 0;
    Figure figure{};
    uint32_t random = 1;
    SavedRect* saved_screen = nullptr; // the screen as it was when blanked
    uint64_t fingerprint = 0;          // of the windows when the screen was blanked
    std::thread::id program_thread;    // the thread that started the clock
};
ClockState g_clk;

// Whether this tick may touch windows and the screen: on the program's own thread (a tick it
// runs itself), or while the program waits for a key.
bool may_draw() {
    return std::this_thread::get_id() == g_clk.program_thread || in_key_wait.load();
}

int random_next() {
    g_clk.random = g_clk.random * 1103515245u + 12345u;
    return static_cast<int>((g_clk.random >> 16) & 0x7FFF);
}

void put_cell(int16_t y, int16_t x, char ch, uint8_t color) {
    vid_write_cells(y, x, 1, &color, &ch);
}

void figure_start() {
    Figure& f = g_clk.figure;
    f.head = 0;
    f.count = 0;
    f.x = static_cast<int16_t>(random_next() % 80);
    f.y = static_cast<int16_t>(random_next() % 25);
    f.dx = random_next() % 2 == 1 ? 1 : -1;
    f.dy = random_next() % 2 == 1 ? 1 : -1;
}

void bounce(int16_t& p, int16_t& d, int16_t last) {
    if (p < 0) {
        p = 0;
        d = 1;
    } else if (p > last) {
        p = last;
        d = -1;
    } else if (random_next() % 10000 == 0) {
        d = static_cast<int16_t>(-d);
    }
}

void figure_step() {
    Figure& f = g_clk.figure;
    bounce(f.x, f.dx, 79);
    bounce(f.y, f.dy, 24);
    put_cell(f.y, f.x, '*', BLANK_FIGURE_COLOR);
    for (TrailEntry& e : f.ring)
        if (e.x == f.x && e.y == f.y) e.covered = true;
    const char trail = f.dx + f.dy == 0 ? '/' : '\\';
    TrailEntry& newest = f.ring[f.head];
    if (f.count > 0 && !newest.covered) put_cell(newest.y, newest.x, newest.ch, BLANK_FIGURE_COLOR);
    f.head = (f.head + 1) % TRAIL_RING;
    f.ring[f.head] = {f.x, f.y, false, trail};
    if (f.count < TRAIL_LENGTH) {
        ++f.count;
    } else {
        const TrailEntry& old = f.ring[(f.head - TRAIL_LENGTH + TRAIL_RING) % TRAIL_RING];
        if (!old.covered) put_cell(old.y, old.x, ' ', BLANK_FIGURE_COLOR);
    }
    f.x = static_cast<int16_t>(f.x + f.dx);
    f.y = static_cast<int16_t>(f.y + f.dy);
}

// A fingerprint of everything the windows show: their places, stacking, frames, buffers and
// the colours. The clock's own window is left out: its texts change by themselves.
uint64_t windows_fingerprint() {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const Window* w : window_slots) {
        mix(&w, sizeof w);
        if (!w || (g_clk.clock && w == g_clk.clock->window)) continue;
        const int16_t place[] = {w->row,
                                 w->col,
                                 w->width,
                                 w->height,
                                 static_cast<int16_t>(w->color_role),
                                 static_cast<int16_t>(w->depth),
                                 static_cast<int16_t>(w->kind),
                                 static_cast<int16_t>(w->markers),
                                 static_cast<int16_t>(w->scroll_row),
                                 static_cast<int16_t>(w->scroll_col)};
        mix(place, sizeof place);
        const size_t cells = static_cast<size_t>(w->buf_cols) * w->buf_rows;
        mix(w->chars, cells);
        mix(w->attrs, cells);
        if (w->title) mix(w->title, std::strlen(w->title));
        if (w->footer) mix(w->footer, std::strlen(w->footer));
    }
    mix(color_attr, sizeof color_attr);
    mix(color_palette, sizeof color_palette);
    return h;
}

void release_saved(SavedRect* r) {
    far_free(r->cells);
    far_free(r);
}

void blank_screen() {
    kbd_set_screen_blanked(true);
    g_clk.fingerprint = windows_fingerprint();
    g_clk.saved_screen = screen_save_rect(0, 0, 80, 25);
    cursor_save();
    cursor_set_shape(CURSOR_HIDDEN);
    screen_clear();
    figure_start();
}

// The screen as it was before it was blanked, cell for cell (text written straight to the
// screen, such as a field being edited, included), with the clock's window brought up to date.
// When the windows changed while the screen was blank (a program that works on without waiting
// for a key), or the copy could not be made, every window is drawn again instead.
void restore_screen() {
    InterruptsOff off;
    const bool unchanged = g_clk.saved_screen && windows_fingerprint() == g_clk.fingerprint;
    if (unchanged) {
        screen_restore_rect(g_clk.saved_screen);
        // The clock's own texts may have been renewed while the screen was blank.
        if (g_clk.clock && g_clk.clock->window && g_clk.clock->window->depth != 0)
            win_draw(g_clk.clock->window);
    } else {
        if (g_clk.saved_screen) release_saved(g_clk.saved_screen);
        win_repaint_all();
    }
    g_clk.saved_screen = nullptr;
}

void wake_screen() {
    kbd_set_idle_ticks(0);
    kbd_set_screen_blanked(false);
    restore_screen();
    cursor_restore();
}

void write_texts(Clock* c) {
    if (c->time_pos) {
        char t[11];
        clk_format_time(g_clk.hour, g_clk.minute, t);
        std::memcpy(c->time_pos, t, std::strlen(t));
    }
    if (c->date_pos) {
        char d[20];
        clk_format_date(c->year, c->month, c->day, d);
        std::memcpy(c->date_pos, d, std::strlen(d));
    }
    if (c->day_pos) std::memcpy(c->day_pos, clk_day_name(c->weekday), 9);
}

void tick_body(Clock* c) {
    const bool drawing = may_draw();
    const bool key = drawing && kbd_key_waiting() != 0;
    if (!drawing) {
        // The program is at work: blanking, waking and the figure wait for a tick that may draw.
    } else if (kbd_screen_blanked() && key) {
        if (!in_key_wait) {
            wake_screen();
            // The key that woke the screen is not delivered. It may be the mouse's: reading the
            // BIOS for it would wait inside the tick for a key that never comes.
            if (kbd_bios(1) != 0)
                kbd_bios(0);
            else
                mkey_get();
        }
    } else if (kbd_idle_ticks() > BLANK_TIMEOUT_TICKS && key) {
        kbd_set_idle_ticks(0);
    } else if (kbd_screen_blanked()) {
        figure_step();
    } else if (kbd_idle_ticks() > BLANK_TIMEOUT_TICKS) {
        blank_screen();
    }

    clk_time_of_ticks(bios_tick_count(), &g_clk.hour, &g_clk.minute, &g_clk.second);
    if (c->update_state == 1 && g_clk.second != 0) c->update_state = 0;
    if (c->update_state == -1 || (g_clk.second == 0 && c->update_state == 0)) {
        if (g_clk.hour == 0 && g_clk.minute == 0 && g_clk.second == 0) g_clk.date_changed = true;
        if (drawing) {
            c->update_state = 1;
            write_texts(c);
            if (c->window && c->window->depth != 0 && !kbd_screen_blanked()) win_draw(c->window);
        } else {
            c->update_state = -1; // written at the next tick that may draw
        }
    }
}

// How many of the ticks after this one will change nothing in sight while no key comes: none
// while the figure wanders or a handler before the clock has needs of its own; else until the
// blanker's time, and until shortly before the second at which the time is written next (the
// timer's ticks and the host clock's are not in step: two ticks of margin).
uint32_t quiet_ticks(const Clock* c) {
    if (kbd_screen_blanked() || int_handler_at(c->old_tick_handler) || c->update_state == -1)
        return 0;
    const uint32_t idle = kbd_idle_ticks();
    const uint32_t quiet = idle < BLANK_TIMEOUT_TICKS ? BLANK_TIMEOUT_TICKS - idle : 0;
    const uint32_t now = bios_tick_count();
    const auto second = [&](uint32_t k) {
        int16_t h, m, sec;
        clk_time_of_ticks((now + k) % TICKS_PER_DAY, &h, &m, &sec);
        return sec;
    };
    // Written this minute, the clock is armed again by the first tick of another second.
    const bool armed = c->update_state == 0 || second(0) != 0;
    const auto wanted = [&](uint32_t k) { return armed ? second(k) == 0 : second(k) != 0; };
    // A second lasts more than 18 ticks: steps of 16 cannot pass over the one wanted.
    uint32_t k = 1;
    while (k <= quiet && !wanted(k))
        k += 16;
    if (k > quiet && !wanted(std::min(k, quiet + 1))) return quiet;
    while (k > 1 && wanted(k - 1))
        --k;
    return std::min(quiet, k > 3 ? k - 3 : 0);
}

// The date DOS reports; the weekday is worked out here, as the clock always did.
void read_date(Clock* c) {
    uint16_t y = 1980;
    uint8_t m = 1, d = 1, dos_weekday = 0;
    dos_get_date(&y, &m, &d, &dos_weekday);
    c->year = static_cast<int16_t>(y);
    c->month = static_cast<int16_t>(m >= 1 && m <= 12 ? m : 1);
    c->day = static_cast<int16_t>(d >= 1 && d <= 31 ? d : 1);
    c->weekday = clk_weekday(c->year, c->month, c->day);
}

// What the keyboard layer asks of the clock.
void refresh_after_key() {
    clk_refresh();
}
bool blanking_active() {
    InterruptsOff off;
    return g_clk.clock && g_clk.clock->running;
}

// Detaching first puts the timer's vector back, wakes the screen and frees the clock.
void reset_clock() {
    if (g_clk.clock) clk_detach();
    InterruptsOff off;
    if (g_clk.saved_screen) release_saved(g_clk.saved_screen);
    g_clk = ClockState{};
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_clock), true);

// The clock's window going away takes the clock with it: a tick must never write into a
// window that is freed.
void window_destroyed(Window* w) {
    if (g_clk.clock && g_clk.clock->window == w) clk_detach();
}

// A part at (row, col), 1-based in the buffer, `cells` wide: its place in the buffer, null when
// not shown, or false when it does not fit.
bool place(const Window* w, int16_t row, int16_t col, int cells, char** out) {
    *out = nullptr;
    if (row < -2 || col < -2) return false;
    if (row < 0 || col < 0) return true;
    if (row == 0 || col == 0 || row > w->buf_rows || col - 1 + cells > w->buf_cols) return false;
    *out = w->chars + static_cast<size_t>(row - 1) * w->buf_cols + static_cast<size_t>(col - 1);
    return true;
}

} // namespace

void clk_time_of_ticks(uint32_t ticks, int16_t* hour, int16_t* minute, int16_t* second) {
    const uint64_t t = static_cast<uint64_t>(ticks) * 1024;
    const uint64_t h = t / 67116375;
    const uint64_t r = t - h * 67116375;
    const uint64_t m = r / 1118606;
    const uint64_t s = r - m * 1118606;
    *hour = static_cast<int16_t>(h);
    *minute = static_cast<int16_t>(m);
    *second = static_cast<int16_t>((s * 1024) / 19090880);
}

void clk_format_time(int16_t hour, int16_t minute, char out[11]) {
    char ap = 'A';
    if (hour >= 12) {
        ap = 'P';
        hour = static_cast<int16_t>(hour - 12);
    }
    if (hour == 0) hour = 12;
    int n = 0;
    if (hour > 9) out[n++] = '1';
    out[n++] = static_cast<char>('0' + hour % 10);
    out[n++] = ':';
    out[n++] = static_cast<char>('0' + (minute / 10) % 10);
    out[n++] = static_cast<char>('0' + minute % 10);
    out[n++] = ' ';
    out[n++] = ap;
    out[n++] = 'M';
    out[n++] = ' ';
    out[n++] = ' ';
    out[n] = '\0';
}

void clk_format_date(int16_t year, int16_t month, int16_t day, char out[20]) {
    const char* name = MONTH_NAMES[(month >= 1 && month <= 12 ? month : 1) - 1];
    std::memcpy(out, name, 9);
    int n = 9;
    out[n++] = ' ';
    if (day > 9) out[n++] = static_cast<char>('0' + (day / 10) % 10);
    out[n++] = static_cast<char>('0' + day % 10);
    out[n++] = ',';
    out[n++] = ' ';
    for (int div = 1000; div >= 1; div /= 10)
        out[n++] = static_cast<char>('0' + (year / div) % 10);
    out[n++] = ' ';
    out[n] = '\0';
}

const char* clk_day_name(int16_t weekday) {
    return DAY_NAMES[(weekday >= 1 && weekday <= 7 ? weekday : 1) - 1];
}

int16_t clk_weekday(int16_t year, int16_t month, int16_t day) {
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = year;
    if (month < 3) --y;
    const int m = (month >= 1 && month <= 12) ? month : 1;
    const int w = (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + day) % 7; // 0 = Sunday
    return static_cast<int16_t>(w + 1);
}

void clk_tick_handler() {
    InterruptsOff off; // already off on the timer tick; a test may call the handler directly
    Clock* c = g_clk.clock;
    if (!c) return;
    if (IsrHandler old = int_handler_at(c->old_tick_handler)) old();
    if (!kbd_screen_blanked()) kbd_count_idle_tick();
    if (g_clk.handler_busy) return;
    g_clk.handler_busy = true;
    ++c->in_handler;
    tick_body(c);
    int_tick_quiet(quiet_ticks(c));
    --c->in_handler;
    g_clk.handler_busy = false;
}

int16_t clk_attach(Window* window, int16_t day_row, int16_t day_col, int16_t date_row,
                   int16_t date_col, int16_t time_row, int16_t time_col) {
    if (g_clk.clock) return -1;
    if (!window) return -2;
    char *day = nullptr, *date = nullptr, *time = nullptr;
    if (!place(window, day_row, day_col, 9, &day) ||
        !place(window, date_row, date_col, 19, &date) ||
        !place(window, time_row, time_col, 10, &time))
        return -3;
    Clock* c = static_cast<Clock*>(far_calloc(1, sizeof(Clock)));
    if (!c) return -4;
    c->window = window;
    c->day_pos = day;
    c->date_pos = date;
    c->time_pos = time;
    {
        InterruptsOff off;
        g_clk.clock = c;
    }
    kbd_set_clock_hooks({refresh_after_key, blanking_active, [] { restore_screen(); }});
    win_set_destroy_hook(window_destroyed);
    clk_start();
    return 0;
}

int16_t clk_start() {
    InterruptsOff off;
    Clock* c = g_clk.clock;
    if (!c) return -1;
    if (c->running) return -2;
    g_clk.random = bios_tick_count() | 1;
    g_clk.program_thread = std::this_thread::get_id();
    read_date(c);
    c->update_state = -1;
    c->in_handler = 0;
    c->running = 1;
    c->old_tick_handler = int_get_vector(0x1C);
    int_set_vector(0x1C, int_handler_address(clk_tick_handler));
    return 0;
}

int16_t clk_stop() {
    Clock* c;
    {
        InterruptsOff off;
        c = g_clk.clock;
        if (!c) return -1;
        if (!c->running) return -2;
    }
    for (int polls = 0; polls < 1000; ++polls) {
        InterruptsOff off;
        if (c->in_handler <= 0) break;
    }
    InterruptsOff off;
    int_set_vector(0x1C, c->old_tick_handler);
    c->in_handler = 0;
    c->running = 0;
    return 0;
}

int16_t clk_detach() {
    if (!g_clk.clock) return -1;
    clk_stop();
    // A screen left blanked without its clock could never be woken again.
    if (kbd_screen_blanked()) wake_screen();
    win_set_destroy_hook(nullptr);
    InterruptsOff off;
    far_free(g_clk.clock);
    g_clk.clock = nullptr;
    return 0;
}

int16_t clk_refresh() {
    {
        InterruptsOff off;
        if (!g_clk.date_changed) return 0;
        if (!g_clk.clock) return -1;
        if (g_clk.handler_busy) return 0;
        g_clk.date_changed = false;
        if (!g_clk.clock->running) return 1; // the next start reads the new date
    }
    clk_stop();
    clk_start();
    return 1;
}

Clock* clk_current() {
    return g_clk.clock;
}
