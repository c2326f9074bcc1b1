// The one-line input box: a small window holding a prompt and one edited line.
#include "screen/cursor.h"
#include "screen/program_help.h"
#include "screen/window.h"
#include "widgets/edit.h"

#include <cstring>

namespace {

constexpr int16_t INPUT_COLOR_ROLE = COLOR_ROLE_CONFIRM; // 4
// Held here because the callback given to edit_line takes no arguments; input_box sets it before
// each edit.
int16_t g_help_topic = 0;

void input_help() {
    program_help(g_help_topic);
}

} // namespace

int16_t input_box(int16_t mode, const char* title, const char* prompt, char* text,
                  const char* format, int16_t row, int16_t col, int16_t width, int16_t help_topic) {
    if (!prompt) prompt = "";
    const auto plen = static_cast<int16_t>(std::strlen(prompt));
    if (row == -1) row = 11;
    // A prompt of 10 characters and a width of 20 give column 23 and a window 35 wide.
    if (col == -1) col = static_cast<int16_t>((77 - plen - width) / 2);
    Window* w = win_create(title, row, col, static_cast<int16_t>(plen + width + 5), 3, 0, 0,
                           INPUT_COLOR_ROLE, WIN_HIDE);
    // The edit mode and cursor shape are still untouched here, so there is nothing to restore.
    if (!w) return -1;
    win_puts(w, 0, 1, 0, prompt);
    win_show(w, WIN_FRONT);

    g_help_topic = help_topic;
    const int16_t old_mode = edit_mode_set(mode);
    const int16_t old_shape = cursor_shape();
    // In the example above the value starts at column 23 + 10 + 3 = 36, one row below the window's
    // top.
    const int16_t key = edit_line(mode, text, format, static_cast<int16_t>(row + 1),
                                  static_cast<int16_t>(col + plen + 3), width,
                                  win_palette_color(INPUT_COLOR_ROLE, PAL_TEXT + 3), input_help);
    // Mode and cursor shape are put back whichever key ended the edit.
    edit_mode_set(old_mode);
    cursor_set_shape(old_shape);
    win_destroy(w);
    return key;
}
