// The emulated mouse driver (interrupt 33h). Positions are in the driver's virtual pixel units:
// 8 per text cell, 640 x 200 for the 80 x 25 screen. The host (terminal or key script) moves it
// like a real mouse, by relative motion, so a program that moves the pointer keeps control.
#pragma once

#include <cstdint>

#include "platform/pc/interrupts.h"

// The vector 33h holds while the profile's mouse setting lasts: the driver's entry point when a
// mouse is configured, 0000:0000 when not.
VectorAddr mouse_driver_vector();
int16_t mouse_buttons_configured(); // 0 (off), 2 or 3

// Driver functions. Each is a no-op returning 0 values when no driver is installed.
void msd_reset(uint16_t* status, uint16_t* buttons);           // 00h
void msd_show_pointer();                                       // 01h
void msd_hide_pointer();                                       // 02h
void msd_get_state(uint16_t* buttons, int16_t* x, int16_t* y); // 03h
void msd_set_position(int16_t x, int16_t y);                   // 04h
void msd_set_x_range(int16_t min, int16_t max);                // 07h
void msd_set_y_range(int16_t min, int16_t max);                // 08h

// Host side. A terminal reports absolute cell positions; the driver moves by the difference to
// the last report. Buttons: bit 0 left, bit 1 right, bit 2 middle (dropped on a 2-button mouse).
void mouse_host_report(int16_t cell_x, int16_t cell_y, uint16_t buttons);
void mouse_host_move(int16_t dx, int16_t dy); // relative, in driver units
void mouse_host_buttons(uint16_t buttons);
void mouse_host_forget_position(); // the next report sets the origin without moving
