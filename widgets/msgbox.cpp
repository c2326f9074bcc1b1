// Message boxes and the instructions panel, all made of windows.
#include "widgets/msgbox.h"

#include "data/error_report.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "widgets/wait.h"

#include <cstring>

namespace {

constexpr const char* ENTER_FOOTER = "( press Enter to continue )";
// Counted without the terminator; msg_error_text cuts anything longer at this length.
constexpr std::size_t ERROR_TEXT_MAX = 499;

// What this module writes. The window table is emptied by its own reset; only the references
// go here.
struct BoxState {
    Instructions current{nullptr, nullptr, nullptr};
    // Non-null exactly while a wait message is up; msg_wait_show and msg_wait_close decide by it
    // whether to open, reuse or refuse.
    Window* wait = nullptr;
    TimeOfDay wait_shown{};
};
BoxState g_box;

void reset_boxes() {
    g_box = BoxState{};
}
// The comma expression makes the registration run during static initialization, before any box can
// be opened from main; the bool itself carries nothing.
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_boxes), true);

// A centred, hidden box with its text and footer written; null when no window opens.
Window* open_box(int16_t color_role, const char* title, int16_t width, int16_t height,
                 int16_t buf_cols, int16_t buf_rows) {
    return win_create(title, -1, -1, width, height, buf_cols, buf_rows, color_role, WIN_HIDE);
}

void wait_any_key() {
    uint8_t key = 0;
    kbd_read(&key);
}

// Needs long: 23:59:59 gives 86399, more than 16 bits hold. Hundredths are dropped, so callers
// compare whole clock seconds.
long seconds_of_day(const TimeOfDay& t) {
    return (long(t.hour) * 60 + t.minute) * 60 + t.second;
}

} // namespace

int16_t msg_write_wrapped(Window* window, const char* text, int16_t first_row, int16_t col,
                          int16_t max_rows, int16_t wrap_width) {
    if (!window || !text) return -1;
    int16_t row = first_row;
    for (const std::string& line : msg_wrap_lines(text, wrap_width, max_rows))
        win_puts(window, row++, col, 0, line.c_str());
    // Equals first_row plus the number of lines written, so an empty text gives first_row back.
    return row;
}

int16_t msg_box(int16_t color_role, const char* title, const char* text, const char* footer,
                int16_t height, int16_t width) {
    // With height 9 and width 50 the window is 54 by 11, the text wraps at 45 and may fill rows 1
    // to 7, and the footer goes on row 8, just below the last possible text row.
    Window* w = open_box(color_role, title, static_cast<int16_t>(width + 4),
                         static_cast<int16_t>(height + 2), 0, 0);
    if (!w) return -1;
    msg_write_wrapped(w, text ? text : "", 1, 3, static_cast<int16_t>(height - 2),
                      static_cast<int16_t>(width - 5));
    if (footer) win_puts(w, static_cast<int16_t>(height - 1), -1, 1, footer);
    // The box stays hidden until text and footer are in, so it appears complete.
    win_show(w, WIN_FRONT);
    wait_any_key();
    win_destroy(w);
    return 0;
}

std::string msg_error_text(const char* format, const char* argument) {
    std::string text = error_report_text(format, argument, rt_last_error_text());
    if (text.size() > ERROR_TEXT_MAX) text.resize(ERROR_TEXT_MAX);
    return text;
}

int16_t msg_error(const char* format, const char* argument) {
    // The text must be built before errno is cleared, since it includes the system's message for
    // the current error.
    const std::string text = msg_error_text(format, argument);
    rt_set_errno(0);
    // Without this, a key typed before the error came up would close the box unread.
    kbd_flush();
    msg_box(COLOR_ROLE_ERROR, "Error Message", text.c_str(), ENTER_FOOTER, 9, 50);
    return 0;
}

int16_t msg_message(const char* text) {
    msg_box(COLOR_ROLE_MESSAGE, "Message", text, ENTER_FOOTER, 9, 50);
    return 0;
}

int16_t msg_notice(const char* text) {
    Window* w = open_box(COLOR_ROLE_MESSAGE, "Notice", 44, 7, 0, 0);
    if (!w) return -1;
    // A text over 70 characters starts one row higher. With at most three lines, it takes rows 0
    // to 2, or 1 to 3 when short, and row 4 stays free for the prompt.
    const bool long_text = text && std::strlen(text) > 70;
    msg_write_wrapped(w, text ? text : "", long_text ? 0 : 1, 3, 3, 35);
    win_puts(w, 4, -1, 1, "Press any key to continue now");
    win_show(w, WIN_FRONT);
    const long start = seconds_of_day(msg_time_of_day());
    for (;;) {
        if (kbd_ready()) {
            wait_any_key();
            break;
        }
        long now = seconds_of_day(msg_time_of_day());
        // A start at 23:59:58 is 86398; at 00:00:03 now is 3, becomes 86403, and the five seconds
        // are up.
        if (now < start) now += 24L * 60 * 60; // past midnight
        if (now >= start + 5) break;
        wait_ticks(1);
    }
    win_destroy(w);
    return 0;
}

int16_t msg_wait_show(const char* text) {
    if (g_box.wait) {
        // The open window is reused, so the old text must go first or a shorter one would leave
        // its remains.
        win_clear(g_box.wait);
    } else {
        g_box.wait = open_box(COLOR_ROLE_WAIT, "Wait Message", 54, 11, 54, 11);
        if (!g_box.wait) return -1;
    }
    msg_write_wrapped(g_box.wait, text ? text : "", 1, 1, 5, 48);
    win_puts(g_box.wait, 7, -1, 1, "   Please wait ...");
    win_show(g_box.wait, WIN_FRONT);
    // Stamped again on every call, so a replaced text restarts the minimum display time.
    g_box.wait_shown = msg_time_of_day();
    return 0;
}

int16_t msg_wait_close() {
    if (!g_box.wait) return -1;
    long elapsed = msg_hundredths_between(g_box.wait_shown, msg_time_of_day());
    // Hundredths to milliseconds: after 150 hundredths, 70 are left, a wait of 700 ms.
    if (elapsed < 220) wait_milliseconds((220 - elapsed) * 10);
    win_destroy(g_box.wait);
    // Lets the next msg_wait_show open a new window and makes a second close return -1 instead of
    // destroying twice.
    g_box.wait = nullptr;
    return 0;
}

const Window* msg_wait_window() {
    return g_box.wait;
}

int16_t instructions_set(const Instructions* instructions) {
    if (!instructions) return -1;
    // Copies only the pointers, so the strings must outlive their time as current instructions.
    g_box.current = *instructions;
    return 0;
}

int16_t instructions_get(Instructions* instructions) {
    if (!instructions) return -1;
    *instructions = g_box.current;
    return 0;
}

int16_t instructions_show() {
    if (!status_window) win_banner(2, " ", " ");
    // Tested again because the banner call above may have failed to make the window.
    if (!status_window) return -2;
    status_window->title = g_box.current.title;
    win_banner(2, g_box.current.line1 ? g_box.current.line1 : "", g_box.current.line2);
    return 0;
}

int16_t instructions_swap(Instructions* save, const Instructions* new_instructions) {
    // Saved before the null test, so a null new_instructions just reads the current ones and
    // returns -1. The two arguments must be different objects, or this line overwrites the new
    // instructions before they are used.
    if (save) *save = g_box.current;
    if (!new_instructions) return -1;
    g_box.current = *new_instructions;
    return instructions_show();
}
