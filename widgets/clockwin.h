// The clock: time of day, date and day of the week written into a window once a minute by the
// timer tick (interrupt 1Ch), and the screen blanker driven by the same tick: after about ten
// minutes without a key the screen is cleared and a small figure wanders over it until a key.
#pragma once

#include "platform/pc/interrupts.h"

#include <cstdint>

struct Window;

struct Clock {
    Window* window;
    char* day_pos; // into window->chars; null when that part is not shown
    char* date_pos;
    char* time_pos;
    int16_t update_state; // -1 write at the next tick; 1 written this minute; 0 write at second 0
    int16_t in_handler;   // tick-handler bodies running (0 or 1)
    int16_t running;      // 1 between clk_start and clk_stop
    int16_t year, month, day;
    int16_t weekday;             // 1 = Sunday .. 7 = Saturday
    VectorAddr old_tick_handler; // the 1Ch handler found at clk_start
};

// Ticks without a key before the screen is blanked (about ten minutes).
inline constexpr uint32_t BLANK_TIMEOUT_TICKS = 10920;
// Colour index of the blanker's figure.
inline constexpr uint8_t BLANK_FIGURE_COLOR = 77;

// Rows and columns count from 1 in the window's buffer; a negative row or column leaves that
// part out. 0; -1 a clock exists; -2 null window; -3 a place outside the buffer, a part that
// does not fit in its row, or a value below -2; -4 no memory. Starts the clock. Destroying the
// window detaches the clock.
int16_t clk_attach(Window* window, int16_t day_row, int16_t day_col, int16_t date_row,
                   int16_t date_col, int16_t time_row, int16_t time_col);
int16_t clk_start();  // 0; -1 no clock; -2 already running
int16_t clk_stop();   // 0; -1 no clock; -2 not running
int16_t clk_detach(); // 0; -1 no clock
// After every key: renews the date after midnight. 1 renewed, 0 nothing to do, -1 the date
// changed but no clock exists.
int16_t clk_refresh();

// The clock, or null.
Clock* clk_current();

// Hour 0..23, minute and second of a BIOS tick count since midnight, in whole numbers as the
// tick handler computes them.
void clk_time_of_ticks(uint32_t ticks, int16_t* hour, int16_t* minute, int16_t* second);
// The texts as written into the window (no terminator is written to the window).
void clk_format_time(int16_t hour, int16_t minute, char out[11]);             // 9 or 10 cells
void clk_format_date(int16_t year, int16_t month, int16_t day, char out[20]); // 18 or 19
const char* clk_day_name(int16_t weekday); // 1..7, nine characters
// Day of the week of a date, 1 = Sunday .. 7 = Saturday.
int16_t clk_weekday(int16_t year, int16_t month, int16_t day);

// The 1Ch handler the clock installs.
void clk_tick_handler();
