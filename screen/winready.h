// Ready-made windows: the title window at the top and the status window at the bottom, the
// one-line message, the yes/no question and three progress gauges.
#pragma once

#include "screen/window.h"

#include <cstdint>

// Kept by win_banner: null until first created, then reused for the rest of the run. Read-only
// views of this module's state.
extern Window* const& title_window;
extern Window* const& status_window;
// A banner window destroyed is forgotten (win_destroy tells this module) and made again when
// next needed.

// which 1: the title window (rows 0 up, shown at depth 126, the desktop painted around it);
// other: the status window (at the bottom, depth 127). Three rows when line2 is null or empty,
// else four; a window that exists keeps its size. Each line in attribute role 0: a leading
// backslash writes the rest at column 0, a trailing one right-aligns it (ending at column 76
// for line 1, 77 for line 2), else it is centred. The caller's texts are not changed.
void win_banner(int16_t which, const char* line1, const char* line2);

// Shows the text in a small window at (row, col) until a key other than F1 is pressed (F1 calls
// program_help with the topic). 1, or -1 when the window cannot be created.
int16_t win_message(const char* text, int16_t row, int16_t col, int16_t help_topic);
// Asks a yes/no question: the typed character for Y, y, Enter, +; 0 for N, n, Escape, -; other
// keys are ignored, F1 calls program_help. -1 when the window cannot be created.
int16_t win_confirm(const char* text, int16_t row, int16_t col, int16_t help_topic);

// A gauge: a frameless window at column 8 of the row, 65 cells: " START ", a bar of up to 50
// full blocks from column 7, " FINISH ". Shown at the front; null when it cannot be created.
inline constexpr int16_t GAUGE_BAR_CELLS = 50;
Window* progress_open(int16_t row);
// Draws n bar cells (1 to 50; a bar never shrinks). 0, or -1 for a null window or n outside.
int16_t progress_bar(Window* gauge, int16_t n);

// Commands of the three gauges; another command returns -3.
enum ProgressCommand : int16_t { PROGRESS_OPEN = 1, PROGRESS_STEP = 2, PROGRESS_CLOSE = 3 };
// One step per call: open with the total number of steps, step, close. 0, or -1 when opening
// failed or no gauge is open.
int16_t progress_ticks(int16_t command, int16_t row, int32_t total);
// A value against the total given at open (set with command 2). 0, or -1 when opening failed or
// a bar of 0 cells was asked for.
int16_t progress_value(int16_t command, int16_t row, int32_t value);
// The running sum of the amounts against the total given at open (add with command 2). 0, or -1
// when no gauge is open.
int16_t progress_add(int16_t command, int16_t row, int32_t amount);
