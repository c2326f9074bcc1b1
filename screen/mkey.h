// The mouse as a source of keys: thin calls of the mouse driver (interrupt 33h), and the
// translator that turns pointer movement into arrow keys and buttons into Enter, Escape and
// Space, queued for the keyboard layer.
#pragma once

#include <cstdint>

int16_t msdrv_present();
uint16_t msdrv_reset(uint16_t* status, uint16_t* buttons);
void msdrv_pointer_on();
void msdrv_pointer_off();
void msdrv_state(uint16_t* buttons, int16_t* x, int16_t* y);
void msdrv_set_pos(int16_t x, int16_t y);
void msdrv_set_x_range(int16_t min, int16_t max);
void msdrv_set_y_range(int16_t min, int16_t max);

// Coarse translator cells, in driver units.
constexpr int16_t MKEY_CELL_W = 192;
constexpr int16_t MKEY_CELL_H = 16;
constexpr int MKEY_QUEUE_SIZE = 25; // holds at most 24 keys

// -1 no driver (first call only), -2 no mouse, 0 just initialised, 1 read.
int16_t mkey_poll();
// The next queued key (removed), 0 when none, or the poll's -2, -1 or 0.
int32_t mkey_get();
// As mkey_get, but the key stays queued.
int32_t mkey_peek();
int16_t mkey_reinit();
