// The text screen: adapter detection, start-up state, the active attribute table and the
// primitives that store cells straight into video memory. The primitives do not clip: a run
// that passes column 79 continues on the next row.
#pragma once

#include <cstdint>

// Read-only views of this module's state (written by screen_open and screen_set_scheme, put back
// by machine_reset). Segment of text video memory: B000h (monochrome) or B800h; 0 until
// screen_open.
extern const uint16_t& screen_segment;
// Wait for the display retrace around every cell (colour adapters).
extern const bool& snow_check;
// The active attribute table: colour index -> PC text attribute.
extern const uint8_t (&color_attr)[256];
// The window manager's palette: eight colour indexes per colour role. Reset by every load of
// the default scheme (entry i = i + 1).
extern uint8_t color_palette[200];
// The built-in scheme loaded by screen_set_scheme(nullptr), before its four plain attributes.
extern const uint8_t default_scheme[256];

// Saved cells of a rectangle, character then attribute, row after row (far heap).
struct SavedRect {
    uint8_t* cells;
    int16_t row;
    int16_t col;
    int16_t width;
    int16_t height;
};

void screen_open(int16_t save_screen);
void screen_close();
void screen_clear();
void screen_set_scheme(const uint8_t* scheme);

void vid_write_string(int16_t row, int16_t col, uint8_t color, const char* text);
void vid_write_cells(int16_t row, int16_t col, int16_t count, const uint8_t* colors,
                     const char* chars);
void vid_fill_attrs(int16_t row, int16_t col, int16_t count, uint8_t color);
void vid_read_cells(int16_t row, int16_t col, uint8_t* dest, int16_t count);
void vid_write_raw(int16_t row, int16_t col, const uint8_t* src, int16_t count);

[[nodiscard]] SavedRect* screen_save_rect(int16_t row, int16_t col, int16_t width, int16_t height);
void screen_restore_rect(SavedRect* rect);

// Whole-screen text helpers: the character under a place (read through the cursor), a centred
// line and a filled rectangle.
uint8_t screen_char_at(int16_t row, int16_t col);
void screen_center_text(int16_t row, uint8_t color, const char* text);
void screen_fill_rect(int16_t row, int16_t col, int16_t width, int16_t height, char ch,
                      uint8_t color);
