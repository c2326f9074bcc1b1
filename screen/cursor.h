// The hardware text cursor (BIOS video services, page 0).
#pragma once

#include <cstdint>

enum CursorShape : int16_t {
    CURSOR_HIDDEN = 0,
    CURSOR_UNDERLINE = 1,
    CURSOR_HALF_BLOCK = 2,
    CURSOR_FULL_BLOCK = 3
};

void cursor_set_pos(int16_t row, int16_t col);
void cursor_get_pos(int16_t* row, int16_t* col);
void cursor_set_shape(int16_t shape);
int16_t cursor_shape(); // -1 before any shape was set
void cursor_off();
void cursor_underline();
void cursor_half_block();
void cursor_save();
void cursor_restore();
uint16_t cursor_get_lines();
void cursor_set_lines(uint16_t lines);
void cursor_restore_initial();
// The scan lines recorded by screen_open (used by cursor_restore_initial).
void cursor_record_initial(uint16_t lines);
