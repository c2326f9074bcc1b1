// Window drawing: the stacking order, the ownership map of the 2000 screen cells, frames with
// titles, footers, markers and drop shadows, the desktop, repainting and deferred drawing.
//
// With the map a window is drawn without looking at the others: it writes only the cells it
// owns. This is the only module that writes window cells into video memory. While the screen is
// blanked (kbd_screen_blanked, screen/kbd.h) nothing is drawn, but windows are still created,
// filled, restacked and mapped; waking calls win_repaint_all.
#pragma once

#include "screen/window.h"

#include <cstdint>

// The drawing state below is this module's alone: the names are read-only views of it, written
// only by the functions of this header and put back by machine_reset.

// Windows by depth; entry 0 is never used, 1 is the front, 1 to 125 ordinary windows, 126 the
// title window, 127 the status window. Gaps between shown windows are allowed.
extern Window* const (&stacking)[WIN_SLOTS];

// For every screen cell: the slot (1 to 127) of the front-most window whose outer rectangle
// covers it, OWNER_DESKTOP, or OWNER_SHADOW for a desktop cell with a drop shadow on it.
inline constexpr uint8_t OWNER_DESKTOP = 0xFF;
inline constexpr uint8_t OWNER_SHADOW = 0xFE;
extern const uint8_t (&owner_map)[25][80];

// The remembered active window (drawn with the double frame), null at start.
extern Window* const& active_window;

// Deferred drawing: nesting count, pending flags and the per-slot dirty flags.
extern const uint16_t& update_nesting;
extern const bool& map_pending;
extern const bool& repaint_pending;
extern const bool (&dirty)[WIN_SLOTS];

// Fixed cells: the desktop pattern and the drop shadow, both in colour index 0.
inline constexpr uint8_t DESKTOP_CHAR = 0xB1;
inline constexpr uint8_t SHADOW_CHAR = 0xB0;
inline constexpr uint8_t DESKTOP_COLOR = 0;

// Frame styles for win_draw_frame.
enum FrameStyle : int16_t {
    WIN_STYLE_SINGLE = 1, // any value other than 2
    WIN_STYLE_DOUBLE = 2,
};

// The active window as the stacking order has it now: the front-most shown window of kind 0
// or 1, or null.
Window* win_active();

// Draws the window's text area and frame where it owns the screen.
void win_draw(Window* w);
// Draws one text-area row (0-based); the front window writes it in one run.
void win_draw_row(Window* w, int16_t row);
// Draws frame, title, footer, markers and shadow in the style.
void win_draw_frame(Window* w, int16_t style);
// Repaints the screen area of a window that has just left the stacking order (its rectangle and
// shadow) from what lies behind it.
void win_erase(Window* w);
// Changes the stacking order (depth 0 takes the window out) and rebuilds owner_map. Draws
// nothing.
void win_restack(Window* w, int16_t depth);
// Recomputes owner_map, shadow marks included, from the stacking order. 0, or -1 when deferred.
int16_t win_rebuild_map();
// Redraws every shown window and the desktop. 0, -1 when deferred, -2 while blanked.
int16_t win_repaint_all();
// Puts a window's top-left corner at (row, col) and redraws only the cells whose owner or
// content changes (the area it left is repainted from what lies behind). Used by win_move.
void win_relocate(Window* w, int16_t row, int16_t col);
// Starts or nests deferred drawing. Returns 0.
int16_t win_begin_update();
// Ends one level; the outermost draws what was deferred. 0 while still nested, 1 after drawing,
// -1 without a matching begin.
int16_t win_end_update();

// Forgets a window that is being destroyed, before its slot is given up: its deferred redraw,
// and the remembered active window when it is that one.
void win_draw_forget(const Window* w);

// Cells this module has written to video memory so far (for benchmarks and tests).
uint32_t win_cells_drawn();
