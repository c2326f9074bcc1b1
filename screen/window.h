// Windows: the Window record, the table of windows, the colour model (colour roles, attribute
// roles, the palette and the six colour schemes) and the operations that create, fill, show,
// scroll, move and destroy windows. Drawing and the stacking order are in screen/windraw.h.
//
// Writing into a window changes only its buffers and then redraws the affected row, so a hidden
// or covered window keeps its content. The buffers hold colour indexes, never attribute bytes:
// the active scheme maps them when a cell is drawn, so a scheme change recolours every window.
#pragma once

#include <cstdint>

struct Window {
    const char* title;  // centred in the top frame line; the caller's text, never copied
    const char* footer; // centred in the bottom frame line; null at creation; not copied
    int16_t row;        // top-left corner of the outer rectangle (frame included)
    int16_t col;
    int16_t width; // outer size, frame included
    int16_t height;
    uint16_t color_role; // 0 to 24: which eight palette entries colour this window
    uint16_t depth;      // 0 hidden; else the entry in the stacking order, 1 = front
    uint16_t slot;       // index in window_slots (1 to 127), also its owner mark in owner_map
    uint16_t kind;       // frame style: WIN_KIND_*
    uint16_t markers;    // WIN_MARK_* bits
    char* chars;         // buf_cols x buf_rows characters, row after row
    uint8_t* attrs;      // same size; colour indexes
    uint16_t buf_cols;   // at least view_cols
    uint16_t buf_rows;   // at least view_rows
    uint16_t view_cols;  // text area: width - 2 at creation
    uint16_t view_rows;  // text area: height - 2 at creation
    uint16_t scroll_row; // buffer row shown in the first text-area row
    uint16_t scroll_col; // buffer column shown in the first text-area column
};

// Frame kinds.
enum WindowKind : uint16_t {
    WIN_KIND_DOUBLE = 0, // always the double frame in the active colours; no shadow
    WIN_KIND_NORMAL = 1, // double frame while active, else single in the inactive colours; shadow
    WIN_KIND_PLAIN = 4,  // no frame: the text starts at (row, col); width x height cells
    WIN_KIND_SINGLE = 8, // always the single frame in the inactive colours; shadow; never active
};

// Frame markers.
enum WindowMarker : uint16_t {
    WIN_MARK_MORE_LEFT = 1,  // " \x11 More " at the left end of the bottom line
    WIN_MARK_MORE_RIGHT = 2, // " More \x10 " at its right end
    WIN_MARK_MORE_UP = 4,    // 1Eh beside the first text row in the right border
    WIN_MARK_MORE_DOWN = 8,  // 1Fh beside the last text row in the right border
};

// The table of windows: slot 0 is never used, a window takes the lowest free slot 1 to 127.
inline constexpr int WIN_SLOTS = 128;
extern Window* window_slots[WIN_SLOTS];

// Colour roles used by the library and the programs.
enum ColorRole : int16_t {
    COLOR_ROLE_BANNER = 0,  // title and status windows
    COLOR_ROLE_MESSAGE = 1, // one-line message, notice box
    COLOR_ROLE_ERROR = 2,   // error box
    COLOR_ROLE_CONFIRM = 4, // yes/no question
    COLOR_ROLE_WAIT = 5,    // wait-message box
    COLOR_ROLE_GAUGE = 7,   // progress gauge
    COLOR_ROLE_MENU = 8,    // menus: 8 plus the menu's colour (8 to 14)
    COLOR_ROLE_WIDE = 15,   // the one role whose text may use attribute roles 4 to 11
    COLOR_ROLE_FORM = 18,   // forms: 18 and above
    COLOR_ROLE_LAST = 24,
};

// Positions within a colour role's eight palette entries (entry 8 x role + position).
enum PalettePosition : int16_t {
    PAL_TITLE_SINGLE = 0, // title and markers of the single (inactive) frame
    PAL_TITLE_DOUBLE = 1, // title and markers of the double (active) frame
    PAL_FRAME_SINGLE = 2,
    PAL_FRAME_DOUBLE = 3,
    PAL_TEXT = 4, // attribute roles 0 to 3 of the text (4 to 11 reach into the next role)
};
inline constexpr int16_t WIN_ATTR_ROLES = 4;       // attribute roles 0 to 3: every window
inline constexpr int16_t WIN_ATTR_ROLES_WIDE = 12; // 0 to 11: colour role 15 only

// color_palette (200 entries, screen/screen.h) maps role and position to a colour index.
// The colour index a window of `role` uses at palette position `pos` (0 for a role beyond 24).
uint8_t win_palette_color(int16_t role, int16_t pos);

// The six colour schemes, 256 attribute bytes each, indexed by colour index. Scheme 1 (index 0)
// is the built-in one that screen_set_scheme(nullptr) loads, default_scheme.
inline constexpr int COLOR_SCHEMES = 6;
extern const uint8_t* const color_schemes[COLOR_SCHEMES];
extern const char* const color_scheme_names[COLOR_SCHEMES];
// Loads scheme 1 to 6 (1 through screen_set_scheme(nullptr), which also resets the palette) and
// repaints every window in its colours. 0, or -3 for another number; the repaint's -1 (deferred)
// or -2 (blanked) when it is held back.
int16_t win_set_scheme(int16_t number);

// Depths for win_show and win_create.
enum WindowDepth : int16_t {
    WIN_HIDE = 0,
    WIN_FRONT = 1,
    WIN_DEPTH_LAST_ORDINARY = 125,
    WIN_DEPTH_TITLE = 126,  // the title window, behind every ordinary window
    WIN_DEPTH_STATUS = 127, // the status window
    WIN_BEHIND = 128,       // 128 and up: just behind the rear-most ordinary window
};

// Results of win_puts and win_set_color (and the common codes of the others).
enum WindowResult : int16_t {
    WIN_OK = 0,
    WIN_ERR_NULL = -1, // null window (or no memory)
    WIN_ERR_ATTR = -2, // attribute role not allowed for the window's colour role
    WIN_ERR_ROW = -3,  // row below the buffer; also a bad argument for win_move / win_scroll
    WIN_ERR_ROOM = -4, // no room at that column
};

// Commands for win_scroll.
enum ScrollCommand : int16_t {
    WIN_SCROLL_DOWN = 1,
    WIN_SCROLL_UP = 2,
    WIN_SCROLL_RIGHT = 3,
    WIN_SCROLL_LEFT = 4,
    WIN_SCROLL_HOME = 0x47,
    WIN_SCROLL_END = 0x4F,
};

// Directions for win_move.
enum MoveDirection : int16_t {
    WIN_MOVE_UP = 1,
    WIN_MOVE_DOWN = 2,
    WIN_MOVE_LEFT = 3,
    WIN_MOVE_RIGHT = 4,
};

// A new window, cleared, kind 1, or null when all 127 slots are taken or memory runs out
// (nothing stays allocated). Row or column -1 centres it; a title longer than width - 6 widens
// it; buffer sizes below the text area are raised to it (0 = the text area's size). Depth 0
// (or negative) leaves it hidden, any other depth shows it as win_show does.
[[nodiscard]] Window* win_create(const char* title, int16_t row, int16_t col, int16_t width,
                                 int16_t height, int16_t buf_cols, int16_t buf_rows,
                                 int16_t color_role, int16_t depth);
// Hides the window if shown, frees its slot, buffers and record. Null does nothing.
void win_destroy(Window* w);
// Called with every window about to be destroyed, while it is still whole (the clock lets go
// of its window this way). Returns the previous hook; null removes it.
using WinDestroyHook = void (*)(Window* w);
WinDestroyHook win_set_destroy_hook(WinDestroyHook hook);
// The ready-made windows (screen/winready.h) keep their banner windows for reuse; they register
// here, once, what forgets one that is destroyed. Kept apart from the hook above, which a reset
// removes.
void win_set_banner_forget(void (*forget)(const Window* w));
// Spaces in attribute role 0 throughout the buffers; draws nothing.
void win_clear(Window* w);
// Places the window in the stacking order and draws what changed (0 hides it, 1 is the front,
// 126 and 127 the title and status places, 128 and up behind the ordinary windows).
// 0, or -1 for a null window.
int16_t win_show(Window* w, int16_t depth);
// Copies text into the buffers at (buffer row, buffer column) in the attribute role and redraws
// that row. Row -1 is the middle row, column -1 centres; other negatives count as 0.
// WIN_OK or WIN_ERR_*; nothing changes on error.
int16_t win_puts(Window* w, int16_t row, int16_t col, int16_t attr_role, const char* text);
// Recolours `length` buffer cells and redraws that row. Same coordinates and results.
int16_t win_set_color(Window* w, int16_t row, int16_t col, int16_t length, int16_t attr_role);
// Moves the view over the buffer by `amount` (at least 1, else nothing at all) and redraws the
// window; commands other than WIN_SCROLL_* only redraw. 0, or -1 for a null window, -3 for an
// amount below 1.
int16_t win_scroll(Window* w, int16_t command, int16_t amount);
// Moves the window by `distance` whole cells, keeping its outer rectangle on the screen, and
// redraws only the cells that change. 0 when moved; -1 for a null window; -3 for a negative
// distance, another direction, or a move that would leave the screen (nothing happens).
int16_t win_move(Window* w, int16_t direction, int16_t distance);
