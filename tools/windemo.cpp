// windemo: overlapping windows of every kind on the desktop, a progress gauge that the timer
// moves on, and keys to play with them: the arrows move the front window, Tab sends it behind
// the others, 1 to 6 choose a colour scheme, Escape ends the program.
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"
#include "screen/winready.h"

#include <cstdio>
#include <vector>

namespace {

// Windows stay in this list in the order they were made; stacking is not kept here but read from
// each window's depth.
std::vector<Window*> g_windows; // the windows the keys act on
char g_status[64];

// Builds the window hidden, with its kind and text in place, before win_show brings it to the
// front, so it never appears half filled. When win_create fails, the result is null and nothing
// enters g_windows, so the list holds no null pointers.
Window* make(const char* title, int16_t row, int16_t col, int16_t width, int16_t height,
             int16_t role, uint16_t kind, const std::vector<const char*>& lines) {
    Window* w = win_create(title, row, col, width, height, 0, 0, role, WIN_HIDE);
    if (!w) return nullptr;
    w->kind = kind;
    // The fourth argument cycles through 0 to 3 with the line index: a fifth line (i = 4) gets 0
    // again.
    for (std::size_t i = 0; i < lines.size(); ++i)
        win_puts(w, static_cast<int16_t>(i), 1, static_cast<int16_t>(i % 4), lines[i]);
    win_show(w, WIN_FRONT);
    g_windows.push_back(w);
    return w;
}

// The smallest nonzero depth wins: of depths 3, 0 and 2 it picks 2. Depth 0 is passed over, and
// the result is null when no window has a depth.
Window* front_window() {
    Window* front = nullptr;
    for (Window* w : g_windows)
        if (w->depth && (!front || w->depth < front->depth)) front = w;
    return front;
}

// n must be a valid scheme number counted from 1, since the name table counts from 0: key 3 reads
// color_scheme_names[2].
void show_scheme(int16_t n) {
    win_set_scheme(n);
    std::snprintf(g_status, sizeof g_status, "Colours %d: %s", n, color_scheme_names[n - 1]);
    win_banner(2, g_status, "\\Arrows move   Tab next window   1-6 colours   Esc quits");
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: windemo\n"
               "Shows overlapping windows of every kind on the desktop and a progress gauge that\n"
               "the timer moves on: the arrows move the front window, Tab sends it behind the\n"
               "others, 1 to 6 choose a colour scheme, Escape ends it.\n"
               "\n"
               "  --help     this text (also -h, -?, /?)\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 ended with Escape; 255 headless and the key script was used up.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// It takes no argument: the options are looked for wherever they stand.
const ProgramUsage windemo_usage{.name = "windemo", .print = print_usage};

} // namespace

int main(int argc, char** argv) {
    // Answered before screen_open, so a usage or version request ends the program without the
    // screen being opened.
    if (int done = usage_answer(windemo_usage, argc, argv); done != USAGE_RUN_ON) return done;
    screen_open(1);
    win_banner(1, "Window demonstration", nullptr);
    show_scheme(1);

    make("Single frame", 4, 3, 30, 8, 18, WIN_KIND_SINGLE,
         {"Kind 8: always the single", "frame, never the active", "window, with a shadow."});
    make("Double frame", 5, 46, 30, 7, 3, WIN_KIND_DOUBLE,
         {"Kind 0: always the double", "frame, and no shadow."});
    Window* list = make("List", 9, 24, 34, 9, 11, WIN_KIND_NORMAL,
                        {"A list with more above", "and more below, shown", "by the markers in the",
                         "right border, and a", "footer in the bottom line."});
    if (list) {
        list->markers = WIN_MARK_MORE_UP | WIN_MARK_MORE_DOWN | WIN_MARK_MORE_LEFT;
        list->footer = "Footer";
        // make() has already shown the window, so the markers and footer set afterwards need
        // another draw.
        win_draw(list);
    }
    make("Active window", 12, 6, 36, 7, 8, WIN_KIND_NORMAL,
         {"Kind 1: the double frame", "while in front, the single", "frame behind others."});

    progress_ticks(PROGRESS_OPEN, 20, 100);
    uint32_t last_tick = bios_tick_count();
    int steps = 0;
    for (;;) {
        const int32_t key = kbd_get_if_ready();
        if (key < 0) {
            const uint32_t now = bios_tick_count();
            // Testing for a difference rather than counting elapsed ticks means a delay of several
            // ticks moves the gauge one step only, and a counter that wraps to zero still counts
            // as a change.
            if (now != last_tick) {
                last_tick = now;
                // Steps 1 to 100 advance the gauge; the 101st tick change opens it afresh and
                // resets the count.
                if (++steps > 100) { // full: start again
                    steps = 0;
                    progress_ticks(PROGRESS_OPEN, 20, 100);
                } else {
                    progress_ticks(PROGRESS_STEP, 20, 0);
                }
            }
            dos_idle();
            continue;
        }
        // The low byte is the character and the next one the scan code: 0x4800 gives character 0
        // and scan 0x48, the up arrow.
        const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
        const uint8_t scan = static_cast<uint8_t>(key >> 8);
        if (ch == 0x1B) break;
        if (ch >= '1' && ch <= '6') {
            show_scheme(static_cast<int16_t>(ch - '0'));
            continue;
        }
        Window* front = front_window();
        // Escape and the colour keys are handled above, so they work even with no window to act
        // on.
        if (!front) continue;
        if (ch == '\t') {
            win_show(front, WIN_BEHIND);
            continue;
        }
        // Arrows arrive with character 0 or 0xE0. Without this test a keypad 8 typed as a digit,
        // which shares scan code 0x48, would move the window.
        if (ch != 0 && ch != 0xE0) continue;
        switch (scan) {
        case 0x48:
            win_move(front, WIN_MOVE_UP, 1);
            break;
        case 0x50:
            win_move(front, WIN_MOVE_DOWN, 1);
            break;
        case 0x4B:
            win_move(front, WIN_MOVE_LEFT, 1);
            break;
        case 0x4D:
            win_move(front, WIN_MOVE_RIGHT, 1);
            break;
        default:
            break;
        }
    }
    progress_ticks(PROGRESS_CLOSE, 0, 0);
    screen_close();
    return 0;
}
