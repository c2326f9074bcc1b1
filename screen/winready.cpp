// Ready-made windows: title and status windows, one-line message, yes/no question, gauges.
#include "screen/winready.h"

#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/program_help.h"
#include "screen/windraw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr uint8_t FULL_BLOCK = 0xDB;

struct TicksGauge {
    Window* w = nullptr;
    int32_t count = 0, bar = 0, next = 0, step = 0;
};
struct ValueGauge {
    Window* w = nullptr;
    float scale = 50.0f;
};
struct AddGauge {
    Window* w = nullptr;
    float scale = 50.0f;
    int32_t sum = -1; // -1 while no gauge is open
};
// Everything this module writes. The windows themselves belong to the window table, which frees
// them on a reset.
struct ReadyState {
    Window* title = nullptr;
    Window* status = nullptr;
    TicksGauge ticks;
    ValueGauge value;
    AddGauge add;
};
constinit ReadyState g_ready;

void forget_banner(const Window* w) {
    if (g_ready.title == w) g_ready.title = nullptr;
    if (g_ready.status == w) g_ready.status = nullptr;
}

[[maybe_unused]] const bool g_registered = (machine_reset_register([] { g_ready = ReadyState{}; }),
                                            win_set_banner_forget(forget_banner), true);

// A banner line: "\text" at column 0, "text\" right-aligned so that it ends before
// `right_end`, anything else centred. The caller's text is never written to.
void banner_line(Window* w, int16_t row, const char* text, int right_end) {
    // The text must not be null. The leading backslash is tested first, so a lone "\" writes an
    // empty string at column 0, and in "\a\" the trailing backslash stays part of the text.
    const std::size_t len = std::strlen(text);
    if (text[0] == '\\') {
        win_puts(w, row, 0, 0, text + 1);
    } else if (len > 0 && text[len - 1] == '\\') {
        const std::string shown(text, len - 1);
        // With right_end 77, "v2\" has two characters left to show and starts at column 75,
        // filling 75 and 76.
        win_puts(w, row, static_cast<int16_t>(right_end - static_cast<int>(shown.size())), 0,
                 shown.c_str());
    } else {
        win_puts(w, row, -1, 0, text);
    }
}

// The window of win_message and win_confirm: the text in one row, shown at the front.
Window* open_line_window(const char* text, int16_t row, int16_t col, int16_t role) {
    // The cap of 0x7FF0 (32752) keeps len + 2, the text plus two frame columns, within int16_t.
    const int len = static_cast<int>(strnlen(text ? text : "", 0x7FF0));
    Window* w = win_create("", row, col, static_cast<int16_t>(len + 2), 3, 0, 0, role, WIN_HIDE);
    if (!w) return nullptr;
    win_puts(w, 0, 0, 0, text ? text : "");
    win_show(w, WIN_FRONT);
    return w;
}

void close_gauge(Window*& w) {
    win_destroy(w);
    w = nullptr;
}

// The gauge of a progress call opened at `row` in place of the one it had: false when none opens.
bool reopen_gauge(Window*& w, int16_t row) {
    if (w) close_gauge(w);
    w = progress_open(row);
    return w != nullptr;
}

// Cells of the bar per unit, for a gauge whose full bar is `whole` units (at least 1).
float gauge_scale(int32_t whole) {
    return 50.0f / static_cast<float>(whole <= 0 ? 1 : whole);
}

// Rounds to the nearest cell and limits the result to 0..50 before the cast, since converting an
// out-of-range float to int is undefined. With scale 0.25, value 27 gives 7.25 and so 7 cells. A
// result of 0 draws nothing and returns -1, because progress_bar rejects it.
int16_t bar_for(Window* w, float value, float scale) {
    const float x = value * scale + 0.5f;
    const int n = x <= 0.0f ? 0 : x >= 50.0f ? 50 : static_cast<int>(x);
    return progress_bar(w, static_cast<int16_t>(n));
}

} // namespace

Window* const& title_window = g_ready.title;
Window* const& status_window = g_ready.status;

void win_banner(int16_t which, const char* line1, const char* line2) {
    const bool two = line2 && line2[0];
    const int16_t rows = two ? 4 : 3;
    const bool title = which == 1;
    Window*& w = title ? g_ready.title : g_ready.status;
    if (!w) {
        w = win_create("", title ? 0 : static_cast<int16_t>(25 - rows), 0, 80, rows, 0, 0,
                       COLOR_ROLE_BANNER, WIN_HIDE);
        if (!w) return;
    } else {
        win_clear(w);
    }
    w->kind = WIN_KIND_DOUBLE;
    banner_line(w, 0, line1 ? line1 : "", 77);
    if (two) banner_line(w, 1, line2, 78);
    if (title) {
        // The desktop pattern everywhere no window is, then the window behind all others.
        if (w->depth != WIN_DEPTH_TITLE) win_restack(w, WIN_DEPTH_TITLE);
        win_repaint_all();
    } else {
        win_show(w, WIN_DEPTH_STATUS);
    }
}

int16_t win_message(const char* text, int16_t row, int16_t col, int16_t help_topic) {
    Window* w = open_line_window(text, row, col, COLOR_ROLE_MESSAGE);
    if (!w) return -1;
    for (;;) {
        uint8_t k = 0;
        if (kbd_read(&k) == 0 && k == SCAN_F1) {
            program_help(help_topic);
            continue;
        }
        // Any key other than F1 closes the message, including the other keys for which kbd_read
        // returns 0.
        break;
    }
    win_destroy(w);
    return 1;
}

// Returns the accepting key itself, such as 13 for Enter or 121 for "y", 0 for a refusal and -1
// when no window could be made. Callers must therefore not compare with 1. Other keys leave the
// question open.
int16_t win_confirm(const char* text, int16_t row, int16_t col, int16_t help_topic) {
    Window* w = open_line_window(text, row, col, COLOR_ROLE_CONFIRM);
    if (!w) return -1;
    int16_t result = 0;
    for (;;) {
        uint8_t k = 0;
        if (kbd_read(&k) == 0) {
            if (k == SCAN_F1) program_help(help_topic);
            continue;
        }
        if (std::strchr("Yy\r+", k)) {
            result = k;
            break;
        }
        if (std::strchr("Nn\x1B-", k)) break;
    }
    win_destroy(w);
    return result;
}

Window* progress_open(int16_t row) {
    Window* w = win_create(nullptr, row, 8, 67, 3, 0, 0, COLOR_ROLE_GAUGE, WIN_HIDE);
    if (!w) return nullptr;
    // Created with a frame, 67 by 3 has a text area of 65 by 1. Dropping the frame shrinks the
    // outer rectangle to that area, which must happen before win_show enters the window in the
    // ownership map.
    w->kind = WIN_KIND_PLAIN;
    w->width = 65;
    w->height = 1;
    // " START " fills columns 0 to 6 and " FINISH " columns 57 to 64, leaving 7 to 56 for the bar.
    win_puts(w, 0, 0, 2, " START ");
    win_puts(w, 0, 57, 2, " FINISH ");
    win_show(w, WIN_FRONT);
    return w;
}

int16_t progress_bar(Window* gauge, int16_t n) {
    if (!gauge || n < 1 || n > GAUGE_BAR_CELLS) return -1;
    const std::string bar(static_cast<std::size_t>(n), static_cast<char>(FULL_BLOCK));
    win_puts(gauge, 0, 7, 0, bar.c_str());
    return 0;
}

int16_t progress_ticks(int16_t command, int16_t row, int32_t total) {
    TicksGauge& g = g_ready.ticks;
    switch (command) {
    case PROGRESS_OPEN:
        if (!reopen_gauge(g.w, row)) return -1;
        g.count = g.bar = g.next = 0;
        g.step = total / GAUGE_BAR_CELLS;
        return 0;
    case PROGRESS_STEP:
        if (!g.w) return -1;
        if (g.count < g.next) {
            ++g.count;
        } else {
            g.bar = std::min(g.bar + 1, static_cast<int32_t>(GAUGE_BAR_CELLS));
            progress_bar(g.w, static_cast<int16_t>(g.bar));
            g.next += g.step;
            ++g.count;
        }
        return 0;
    case PROGRESS_CLOSE:
        close_gauge(g.w);
        return 0;
    default:
        return -3;
    }
}

int16_t progress_value(int16_t command, int16_t row, int32_t value) {
    ValueGauge& g = g_ready.value;
    switch (command) {
    case PROGRESS_OPEN:
        if (!reopen_gauge(g.w, row)) return -1;
        g.scale = gauge_scale(value);
        return 0;
    case PROGRESS_STEP:
        return bar_for(g.w, static_cast<float>(value), g.scale);
    case PROGRESS_CLOSE:
        close_gauge(g.w);
        return 0;
    default:
        return -3;
    }
}

int16_t progress_add(int16_t command, int16_t row, int32_t amount) {
    AddGauge& g = g_ready.add;
    switch (command) {
    case PROGRESS_OPEN:
        if (!reopen_gauge(g.w, row)) {
            g.sum = -1; // a failed open leaves no gauge
            return -1;
        }
        g.sum = 0;
        g.scale = gauge_scale(amount);
        return 0;
    case PROGRESS_STEP: {
        if (g.sum < 0) return -1;
        // The sum stops at the largest 32-bit value instead of wrapping to "no gauge".
        const int64_t sum = static_cast<int64_t>(g.sum) + amount;
        g.sum =
            static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
        bar_for(g.w, static_cast<float>(g.sum), g.scale);
        return 0;
    }
    case PROGRESS_CLOSE:
        if (g.sum < 0) return -1;
        g.sum = -1;
        close_gauge(g.w);
        return 0;
    default:
        return -3;
    }
}
