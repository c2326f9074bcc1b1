// Message boxes: the word-wrapping text writer, the error, message and general boxes, the timed
// notice, the wait message and the instructions panel at the bottom of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Window;

// What the instructions panel shows: its frame title and two lines (texts are not copied).
struct Instructions {
    const char* title;
    const char* line1;
    const char* line2;
};

// The lines the writer makes of a text for a wrap width (at most max_rows of them).
std::vector<std::string> msg_wrap_lines(std::string_view text, int wrap_width, int max_rows);
// Writes the text wrapped into the window's buffer (attribute role 0), one line per row from
// first_row: the row after the last one written, or -1 for a null window or text.
int16_t msg_write_wrapped(Window* window, const char* text, int16_t first_row, int16_t col,
                          int16_t max_rows, int16_t wrap_width);

// The general box: width + 4 by height + 2, closed by any key. 0, or -1 when no window opens.
int16_t msg_box(int16_t color_role, const char* title, const char* text, const char* footer,
                int16_t height, int16_t width);
// The error box: the format's first %s takes argument, a second one the system's text for the
// current error, which is then reset; type-ahead is discarded first. Returns 0.
int16_t msg_error(const char* format, const char* argument);
// The text msg_error shows: at most 499 characters.
std::string msg_error_text(const char* format, const char* argument);
// The message box. Returns 0.
int16_t msg_message(const char* text);
// The notice: closes on a key (consumed) or after 5 seconds of the time of day. 0, or -1.
int16_t msg_notice(const char* text);
// The wait message: shown (or its text replaced) until msg_wait_close, which keeps it up for at
// least 2.2 seconds in all. 0, or -1 when no window opens / none is shown.
int16_t msg_wait_show(const char* text);
int16_t msg_wait_close();
// The wait message's window while one is shown, else null.
const Window* msg_wait_window();

int16_t instructions_set(const Instructions* instructions);
int16_t instructions_get(Instructions* instructions);
// Shows the current instructions in the status window: 0, or -2 when it cannot be made.
int16_t instructions_show();
// Saves the current instructions into save (when given), then shows new (when given).
int16_t instructions_swap(Instructions* save, const Instructions* new_instructions);

// Time of day as DOS reports it (function 2Ch).
struct TimeOfDay {
    uint8_t hour, minute, second, hundredths;
};
TimeOfDay msg_time_of_day();
// Hundredths of a second from a to b, across midnight.
long msg_hundredths_between(const TimeOfDay& a, const TimeOfDay& b);
