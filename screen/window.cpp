// The window manager: the table of windows and the operations on a window's buffers and place.
// Everything that reaches the screen goes through the drawing module (screen/windraw.h).
#include "screen/window.h"

#include "platform/heap.h"
#include "platform/reset.h"
#include "screen/windraw.h"

#include <algorithm>
#include <cstring>

// Keeps each window as a record with two equal-sized buffers, characters and colour indexes, and
// changes those before anything is drawn. win_create fills a table slot and may show the window;
// after that win_puts and win_set_color share locate, which checks and clips a run before a buffer
// is touched, and they redraw the row only while depth is nonzero. Scrolling changes just the view
// offsets, and moving hands the new place to win_relocate. win_destroy takes a single window
// apart, while a reset frees every one still in the table.
Window* window_slots[WIN_SLOTS];

namespace {

void free_window(Window* w) {
    far_free(w->chars);
    far_free(w->attrs);
    far_free(w);
}

// What this module writes beside the window table: the program's destroy hook.
struct WindowState {
    WinDestroyHook destroy_hook = nullptr;
};
WindowState g_win;
// Registered once by the ready-made windows' module; outlives a reset.
void (*g_banner_forget)(const Window*) = nullptr;

// Back to no windows at all (the drawing module forgets its order and map by itself).
void reset_windows() {
    // Goes straight to free_window, not win_destroy, so no hook runs and nothing is drawn.
    g_win = WindowState{};
    for (Window*& w : window_slots) {
        if (w) free_window(w);
        w = nullptr;
    }
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_windows), true);

// Halves rounding down, also below zero: a window 30 rows high gives 25 - 30 = -5 and row -3,
// where plain division would give -2.
int16_t floor_half(int v) {
    return static_cast<int16_t>(v >= 0 ? v / 2 : -((-v + 1) / 2));
}

// The buffer offset and cell count for a run of `length` cells at (row, col), as win_puts and
// win_set_color take their coordinates; the row actually used is returned in `row_out`.
int16_t locate(const Window* w, int16_t row, int16_t col, int16_t attr_role, long length,
               std::size_t* offset, int* count, int* row_out) {
    if (!w) return WIN_ERR_NULL;
    if (attr_role < 0 || attr_role >= WIN_ATTR_ROLES_WIDE ||
        (attr_role >= WIN_ATTR_ROLES && w->color_role != COLOR_ROLE_WIDE))
        return WIN_ERR_ATTR;
    // An empty buffer has no middle row either.
    if (row > static_cast<int>(w->buf_rows) - 1 || w->buf_rows == 0) return WIN_ERR_ROW;
    int r = row == -1 ? (w->buf_rows - 1) / 2 : row;
    if (r < 0) r = 0;
    // The length is clipped to the buffer width before centring: in 20 columns a run of 5 starts
    // at (20 - 5) / 2 = 7, and one of 25 becomes 20 cells at column 0.
    int n = static_cast<int>(std::min<long>(std::max<long>(length, 0), w->buf_cols));
    int c = col == -1 ? (w->buf_cols - n) / 2 : col;
    if (c < 0) c = 0;
    // A run past the right edge is cut. With 20 columns and 5 cells, column 18 leaves 2, column 20
    // leaves 0 and still succeeds, and column 21 gives -1, hence WIN_ERR_ROOM.
    if (c + n > w->buf_cols) {
        n = w->buf_cols - c;
        if (n < 0) return WIN_ERR_ROOM;
    }
    *offset = static_cast<std::size_t>(w->buf_cols) * static_cast<std::size_t>(r) +
              static_cast<std::size_t>(c);
    *count = n;
    *row_out = r;
    return WIN_OK;
}

} // namespace

Window* win_create(const char* title, int16_t row, int16_t col, int16_t width, int16_t height,
                   int16_t buf_cols, int16_t buf_rows, int16_t color_role, int16_t depth) {
    int slot = 1;
    while (slot < WIN_SLOTS && window_slots[slot])
        ++slot;
    if (slot == WIN_SLOTS) return nullptr;

    const int title_len = title ? static_cast<int>(strnlen(title, 0x7FF0)) : 0;
    int w_cells = width;
    if (title_len > width - 6) w_cells = title_len + 6;

    auto* w = static_cast<Window*>(far_calloc(1, sizeof(Window)));
    if (!w) return nullptr;
    // A window smaller than its frame has an empty text area, never a negative one.
    const int view_cols = std::max(w_cells - 2, 0), view_rows = std::max(height - 2, 0);
    w->view_cols = static_cast<uint16_t>(view_cols);
    w->view_rows = static_cast<uint16_t>(view_rows);
    w->buf_cols = static_cast<uint16_t>(std::max<int>(view_cols, buf_cols));
    w->buf_rows = static_cast<uint16_t>(std::max<int>(view_rows, buf_rows));
    const std::size_t size = static_cast<std::size_t>(w->buf_cols) * w->buf_rows;
    w->chars = static_cast<char*>(far_alloc(size ? size : 1));
    w->attrs = w->chars ? static_cast<uint8_t*>(far_alloc(size ? size : 1)) : nullptr;
    // The slot is still unclaimed here, so a failure leaves the table as it was. At least one byte
    // was requested for each buffer, so null means no memory and not an empty window.
    if (!w->chars || !w->attrs) {
        free_window(w);
        return nullptr;
    }

    window_slots[slot] = w;
    w->slot = static_cast<uint16_t>(slot);
    w->width = static_cast<int16_t>(w_cells);
    w->height = height;
    w->row = row == -1 ? floor_half(25 - height) : row;
    w->col = col == -1 ? floor_half(80 - w_cells) : col;
    w->title = title;
    w->footer = nullptr;
    w->color_role = static_cast<uint16_t>(color_role);
    w->depth = 0;
    w->kind = WIN_KIND_NORMAL;
    w->markers = 0;
    w->scroll_row = w->scroll_col = 0;
    // Needs the color_role set above, and must come before win_show, because the buffers have not
    // been filled until now.
    win_clear(w);
    if (depth > 0) win_show(w, depth);
    return w;
}

void win_set_banner_forget(void (*forget)(const Window* w)) {
    g_banner_forget = forget;
}

WinDestroyHook win_set_destroy_hook(WinDestroyHook hook) {
    WinDestroyHook old = g_win.destroy_hook;
    g_win.destroy_hook = hook;
    return old;
}

void win_destroy(Window* w) {
    if (!w) return;
    // The order matters: the hook sees a whole window, hiding it happens while its buffers exist,
    // and the record is freed only after the drawing module, the table and the banner code have
    // let go of it.
    if (g_win.destroy_hook) g_win.destroy_hook(w);
    if (w->depth) win_show(w, WIN_HIDE);
    win_draw_forget(w);
    if (w->slot < WIN_SLOTS && window_slots[w->slot] == w) window_slots[w->slot] = nullptr;
    if (g_banner_forget) g_banner_forget(w);
    free_window(w);
}

void win_clear(Window* w) {
    if (!w) return;
    const std::size_t size = static_cast<std::size_t>(w->buf_cols) * w->buf_rows;
    std::memset(w->chars, ' ', size);
    std::memset(w->attrs, win_palette_color(static_cast<int16_t>(w->color_role), PAL_TEXT), size);
}

int16_t win_puts(Window* w, int16_t row, int16_t col, int16_t attr_role, const char* text) {
    if (w && !text) return WIN_ERR_NULL;
    std::size_t off = 0;
    int n = 0, r = 0;
    const long len = text ? static_cast<long>(strnlen(text, 0xFFFF)) : 0;
    const int16_t res = locate(w, row, col, attr_role, len, &off, &n, &r);
    if (res != WIN_OK) return res;
    std::memcpy(w->chars + off, text, static_cast<std::size_t>(n));
    std::memset(w->attrs + off,
                win_palette_color(static_cast<int16_t>(w->color_role),
                                  static_cast<int16_t>(PAL_TEXT + attr_role)),
                static_cast<std::size_t>(n));
    // Converts the buffer row to a text-area row; with row 2 and scroll_row 5 that is -3, a row
    // scrolled out of view.
    if (w->depth) win_draw_row(w, static_cast<int16_t>(r - w->scroll_row));
    return WIN_OK;
}

int16_t win_set_color(Window* w, int16_t row, int16_t col, int16_t length, int16_t attr_role) {
    std::size_t off = 0;
    int n = 0, r = 0;
    const int16_t res = locate(w, row, col, attr_role, length, &off, &n, &r);
    if (res != WIN_OK) return res;
    std::memset(w->attrs + off,
                win_palette_color(static_cast<int16_t>(w->color_role),
                                  static_cast<int16_t>(PAL_TEXT + attr_role)),
                static_cast<std::size_t>(n));
    if (w->depth) win_draw_row(w, static_cast<int16_t>(r - w->scroll_row));
    return WIN_OK;
}

int16_t win_scroll(Window* w, int16_t command, int16_t amount) {
    if (!w) return WIN_ERR_NULL;
    if (amount < 1) return WIN_ERR_ROW;
    // The furthest offset still fills the view: 100 buffer rows with 20 in view give 80, so
    // scrolling down 10 from 75 stops at 80.
    const int max_row = std::max(w->buf_rows - w->view_rows, 0);
    const int max_col = std::max(w->buf_cols - w->view_cols, 0);
    auto forward = [&](uint16_t& pos, int max) {
        pos = static_cast<uint16_t>(max > pos + amount ? pos + amount : max);
    };
    // The subtraction is done in int, so 3 - 10 becomes -7 and then 0 instead of wrapping round in
    // uint16_t.
    auto back = [&](uint16_t& pos) { pos = static_cast<uint16_t>(std::max(pos - amount, 0)); };
    switch (command) {
    case WIN_SCROLL_DOWN:
        forward(w->scroll_row, max_row);
        break;
    case WIN_SCROLL_UP:
        back(w->scroll_row);
        break;
    case WIN_SCROLL_RIGHT:
        forward(w->scroll_col, max_col);
        break;
    case WIN_SCROLL_LEFT:
        back(w->scroll_col);
        break;
    case WIN_SCROLL_HOME:
        w->scroll_row = w->scroll_col = 0;
        break;
    case WIN_SCROLL_END:
        w->scroll_col = static_cast<uint16_t>(max_col);
        w->scroll_row = static_cast<uint16_t>(max_row);
        break;
    default:
        break;
    }
    win_draw(w);
    return WIN_OK;
}

int16_t win_move(Window* w, int16_t direction, int16_t distance) {
    if (!w) return WIN_ERR_NULL;
    if (distance < 0) return WIN_ERR_ROW;
    // Work is done on copies so that a refused move leaves the window unchanged. Each direction
    // tests just the edge it moves toward: a height of 10 may reach row 15, not 16.
    int row = w->row, col = w->col;
    switch (direction) {
    case WIN_MOVE_UP:
        row -= distance;
        if (row < 0) return WIN_ERR_ROW;
        break;
    case WIN_MOVE_DOWN:
        row += distance;
        if (row + w->height > 25) return WIN_ERR_ROW;
        break;
    case WIN_MOVE_LEFT:
        col -= distance;
        if (col < 0) return WIN_ERR_ROW;
        break;
    case WIN_MOVE_RIGHT:
        col += distance;
        if (col + w->width > 80) return WIN_ERR_ROW;
        break;
    default:
        return WIN_ERR_ROW;
    }
    // Tested after the switch, so an unknown direction is reported even for distance 0.
    if (distance == 0) return WIN_OK;
    win_relocate(w, static_cast<int16_t>(row), static_cast<int16_t>(col));
    return WIN_OK;
}
