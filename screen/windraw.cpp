// Window drawing: stacking order, ownership map, frames, shadows, desktop and deferred drawing.
//
// Every cell on the screen is, at any time, a function of the stacking order, the map and the
// windows' buffers (Composer below). Restacking and moving compose the cells they can change
// before and after the change and write only those whose owner or content differs, so moving a
// window costs the cells that really change, not a repaint of everything behind it.
#include "screen/windraw.h"

#include "platform/pc/interrupts.h"
#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int ROWS = 25, COLS = 80;
constexpr int ORDINARY_LAST = WIN_DEPTH_LAST_ORDINARY; // 125

std::atomic<uint32_t> g_cells_drawn{0};

// Everything this module writes; the header shows it read-only.
struct DrawState {
    Window* stacking[WIN_SLOTS] = {};
    uint8_t owner_map[ROWS][COLS] = {};
    Window* active = nullptr; // the remembered active window
    uint16_t nesting = 0;     // deferred drawing
    bool map_pending = false;
    bool repaint_pending = false;
    bool dirty[WIN_SLOTS] = {};

    constexpr DrawState() {
        for (auto& row : owner_map)
            for (auto& cell : row)
                cell = OWNER_DESKTOP;
    }
};
constinit DrawState g_draw;

[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_draw = DrawState{}; }), true);

bool deferred() {
    return g_draw.nesting > 0;
}
bool blanked() {
    return kbd_screen_blanked();
}

bool casts_shadow(const Window* w) {
    return w->kind == WIN_KIND_NORMAL || w->kind == WIN_KIND_SINGLE;
}
bool may_be_active(const Window* w) {
    return w->kind != WIN_KIND_PLAIN && w->kind != WIN_KIND_SINGLE;
}
int16_t style_of(const Window* w, const Window* active) {
    return w == active || w->kind == WIN_KIND_DOUBLE ? WIN_STYLE_DOUBLE : WIN_STYLE_SINGLE;
}
uint8_t pal(const Window* w, int pos) {
    return win_palette_color(static_cast<int16_t>(w->color_role), static_cast<int16_t>(pos));
}

Window* front_most() {
    for (int d = 1; d < WIN_SLOTS; ++d)
        if (g_draw.stacking[d]) return g_draw.stacking[d];
    return nullptr;
}

// Visits the shadow cells of w that lie on the screen: two columns right of it and one row
// below, offset by one row and two columns.
template <typename F> void for_shadow_cells(const Window* w, F&& f) {
    const int right = w->col + w->width;
    for (int r = w->row + 1; r <= w->row + w->view_rows + 1; ++r) {
        if (r < 0 || r >= ROWS) continue;
        for (int c = right; c <= right + 1; ++c)
            if (c >= 0 && c < COLS) f(r, c);
    }
    const int r = w->row + w->height;
    if (r < 0 || r >= ROWS) return;
    for (int c = std::max(w->col + 2, 0); c <= std::min(right + 1, COLS - 1); ++c)
        f(r, c);
}

// One frame line (top or bottom) of a window, for its cells that lie on the screen.
struct FrameLine {
    int16_t first = 0; // screen column of cell 0
    int16_t count = 0; // L: cells on the screen
    uint8_t ch[COLS];
    uint8_t color[COLS];
};

struct FrameChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr FrameChars SINGLE_CHARS{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameChars DOUBLE_CHARS{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

const FrameChars& chars_of(int16_t style) {
    return style == WIN_STYLE_DOUBLE ? DOUBLE_CHARS : SINGLE_CHARS;
}

// Text centred in the visible cells with a space either side, all in the title colour.
void centre_text(FrameLine& line, const char* text, int limit, uint8_t color) {
    if (!text) return;
    int t = static_cast<int>(strnlen(text, COLS));
    if (t > limit) t = limit;
    if (t <= 0) return;
    const int s = (line.count - t) / 2;
    for (int i = s - 1; i <= s + t; ++i)
        line.color[i] = color;
    line.ch[s - 1] = ' ';
    line.ch[s + t] = ' ';
    std::memcpy(line.ch + s, text, static_cast<std::size_t>(t));
}

void put_text(FrameLine& line, int at, const char* text, uint8_t color) {
    for (int i = 0; text[i]; ++i)
        if (at + i >= 0 && at + i < line.count) {
            line.ch[at + i] = static_cast<uint8_t>(text[i]);
            line.color[at + i] = color;
        }
}

void build_line(const Window* w, bool top, int16_t style, FrameLine& line) {
    const int first = std::max<int>(w->col, 0), end = std::min(w->col + w->width, COLS);
    line.first = static_cast<int16_t>(first);
    line.count = static_cast<int16_t>(std::max(end - first, 0));
    const int L = line.count;
    if (L == 0) return;
    const FrameChars& fc = chars_of(style);
    const bool dbl = style == WIN_STYLE_DOUBLE;
    const uint8_t frame = pal(w, dbl ? PAL_FRAME_DOUBLE : PAL_FRAME_SINGLE);
    const uint8_t title = pal(w, dbl ? PAL_TITLE_DOUBLE : PAL_TITLE_SINGLE);
    std::memset(line.ch, fc.horizontal, static_cast<std::size_t>(L));
    std::memset(line.color, frame, static_cast<std::size_t>(L));
    if (w->col >= 0) line.ch[0] = top ? fc.top_left : fc.bottom_left;
    if (w->col + w->width <= COLS) line.ch[L - 1] = top ? fc.top_right : fc.bottom_right;
    if (top) {
        centre_text(line, w->title, L - 4, title);
        return;
    }
    if (w->markers & WIN_MARK_MORE_LEFT) put_text(line, 1, " \x11 More ", title);
    if (w->markers & WIN_MARK_MORE_RIGHT) put_text(line, L - 9, " More \x10 ", title);
    const bool more = w->markers & (WIN_MARK_MORE_LEFT | WIN_MARK_MORE_RIGHT);
    centre_text(line, w->footer, more ? L - 18 : L - 4, title);
}

// A composed cell: character, colour index and owner mark; UNDRAWN for a cell of a window's
// rectangle that no part of the window draws (it keeps what the screen shows).
constexpr uint32_t UNDRAWN = 1u << 24;
uint32_t make_cell(uint8_t ch, uint8_t color, uint8_t owner) {
    return ch | (static_cast<uint32_t>(color) << 8) | (static_cast<uint32_t>(owner) << 16);
}
uint8_t cell_owner(uint32_t v) {
    return static_cast<uint8_t>(v >> 16);
}

// What a window's text area shows at text-area cell (tr, tc), or UNDRAWN beyond its buffer.
uint32_t text_cell(const Window* w, int tr, int tc) {
    const int br = w->scroll_row + tr, bc = w->scroll_col + tc;
    if (br >= w->buf_rows || bc >= w->buf_cols) return UNDRAWN;
    const std::size_t i = static_cast<std::size_t>(br) * w->buf_cols + static_cast<std::size_t>(bc);
    return make_cell(static_cast<uint8_t>(w->chars[i]), w->attrs[i], static_cast<uint8_t>(w->slot));
}

// Computes screen cells from the current order, map and windows. Frame lines are built on
// first use and kept for the life of the composer (one drawing pass).
class Composer {
  public:
    Composer() : active_(win_active()) { std::memset(built_, 0, sizeof built_); }

    Window* active() const { return active_; }

    const FrameLine& line(const Window* w, bool top) {
        const int bit = top ? 1 : 2;
        FrameLine& l = lines_[w->slot][top ? 0 : 1];
        if (!(built_[w->slot] & bit)) {
            build_line(w, top, style_of(w, active_), l);
            built_[w->slot] = static_cast<uint8_t>(built_[w->slot] | bit);
        }
        return l;
    }

    // The cell of window w at screen (r, c), which must lie in its outer rectangle.
    uint32_t window_cell(const Window* w, int r, int c) {
        if (w->kind == WIN_KIND_PLAIN) {
            const int tr = r - w->row, tc = c - w->col;
            if (tr < std::min<int>(w->view_rows, w->height) && tc < w->view_cols)
                return text_cell(w, tr, tc);
            return UNDRAWN;
        }
        const uint8_t owner = static_cast<uint8_t>(w->slot);
        if (r == w->row + w->height - 1 || r == w->row) {
            const FrameLine& l = line(w, r == w->row + w->height - 1 ? false : true);
            const int i = c - l.first;
            return make_cell(l.ch[i], l.color[i], owner);
        }
        const bool left = c == w->col, right = c == w->col + w->width - 1;
        if ((left || right) && r >= w->row + 1 && r <= w->row + w->view_rows) {
            const int16_t style = style_of(w, active_);
            uint8_t ch = chars_of(style).vertical;
            if (right) {
                if ((w->markers & WIN_MARK_MORE_UP) && r == w->row + 1) ch = 0x1E;
                if ((w->markers & WIN_MARK_MORE_DOWN) && r == w->row + w->view_rows) ch = 0x1F;
            }
            return make_cell(
                ch, pal(w, style == WIN_STYLE_DOUBLE ? PAL_FRAME_DOUBLE : PAL_FRAME_SINGLE), owner);
        }
        const int tr = r - w->row - 1, tc = c - w->col - 1;
        if (tr >= 0 && tc >= 0 && tr < std::min<int>(w->view_rows, w->height - 2) &&
            tc < w->view_cols)
            return text_cell(w, tr, tc);
        return UNDRAWN;
    }

    uint32_t cell(int r, int c) {
        const uint8_t o = g_draw.owner_map[r][c];
        if (o == OWNER_SHADOW) return make_cell(SHADOW_CHAR, DESKTOP_COLOR, o);
        if (o != OWNER_DESKTOP && o < WIN_SLOTS) {
            const Window* w = window_slots[o];
            if (w && w->depth) return window_cell(w, r, c);
        }
        return make_cell(DESKTOP_CHAR, DESKTOP_COLOR, OWNER_DESKTOP);
    }

  private:
    Window* active_;
    uint8_t built_[WIN_SLOTS];
    FrameLine lines_[WIN_SLOTS][2];
};

// Collects cells of one row into runs and writes each run with one call.
class RunWriter {
  public:
    ~RunWriter() { flush(); }
    void put(int r, int c, uint32_t v) {
        if (n_ && (r != row_ || c != start_ + n_)) flush();
        if (!n_) {
            row_ = r;
            start_ = c;
        }
        ch_[n_] = static_cast<char>(v & 0xFF);
        color_[n_] = static_cast<uint8_t>(v >> 8);
        ++n_;
    }
    void flush() {
        if (!n_) return;
        vid_write_cells(static_cast<int16_t>(row_), static_cast<int16_t>(start_),
                        static_cast<int16_t>(n_), color_, ch_);
        g_cells_drawn.fetch_add(static_cast<uint32_t>(n_), std::memory_order_relaxed);
        n_ = 0;
    }

  private:
    int row_ = 0, start_ = 0, n_ = 0;
    char ch_[COLS];
    uint8_t color_[COLS];
};

// Screen cells a change may touch: a column span per row.
struct Damage {
    int16_t lo[ROWS], hi[ROWS];
    Damage() {
        std::fill(lo, lo + ROWS, static_cast<int16_t>(COLS));
        std::fill(hi, hi + ROWS, static_cast<int16_t>(0));
    }
    void add(int r0, int c0, int r1, int c1) { // rows r0..r1, columns c0..c1, inclusive
        r0 = std::max(r0, 0);
        r1 = std::min(r1, ROWS - 1);
        c0 = std::max(c0, 0);
        c1 = std::min(c1, COLS - 1);
        if (c0 > c1) return;
        for (int r = r0; r <= r1; ++r) {
            lo[r] = static_cast<int16_t>(std::min<int>(lo[r], c0));
            hi[r] = static_cast<int16_t>(std::max<int>(hi[r], c1 + 1));
        }
    }
    // The outer rectangle with the shadow row and columns.
    void add_window(const Window* w) {
        if (w) add(w->row, w->col, w->row + w->height, w->col + w->width + 1);
    }
};

// Composes the damaged cells, applies the change, composes them again and writes every cell
// whose owner or content differs, and every cell `forced` owns afterwards.
template <typename Change>
void redraw_change(const Damage& d, const Window* forced, Change change) {
    static thread_local uint32_t before[ROWS][COLS];
    {
        Composer k;
        for (int r = 0; r < ROWS; ++r)
            for (int c = d.lo[r]; c < d.hi[r]; ++c)
                before[r][c] = k.cell(r, c);
    }
    change();
    Composer k;
    RunWriter out;
    const uint8_t forced_owner = forced && forced->depth ? static_cast<uint8_t>(forced->slot) : 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = d.lo[r]; c < d.hi[r]; ++c) {
            const uint32_t v = k.cell(r, c);
            if (v & UNDRAWN) continue;
            if (v != before[r][c] || (forced_owner && cell_owner(v) == forced_owner))
                out.put(r, c, v);
        }
}

// The remembered active window follows the order: the one that lost the double frame gets
// its single frame back, the new one its double frame.
void settle_active() {
    Window* now = win_active();
    if (now == g_draw.active) return;
    Window* old = g_draw.active;
    g_draw.active = now;
    if (old && old->depth && old->kind == WIN_KIND_NORMAL) win_draw_frame(old, WIN_STYLE_SINGLE);
    if (now) win_draw_frame(now, WIN_STYLE_DOUBLE);
}

// The first entry after d that is empty once w has left the order, or 0 when there is none
// up to 125.
int free_entry_after(const Window* w, int d) {
    for (int i = d + 1; i <= ORDINARY_LAST; ++i)
        if (!g_draw.stacking[i] || g_draw.stacking[i] == w) return i;
    return 0;
}

// The window that putting w at depth d pushes out of the order, if any.
Window* evicted_by(const Window* w, int d) {
    if (d == WIN_DEPTH_TITLE || d == WIN_DEPTH_STATUS)
        return g_draw.stacking[d] != w ? g_draw.stacking[d] : nullptr;
    if (d < 1 || d > ORDINARY_LAST || !g_draw.stacking[d] || g_draw.stacking[d] == w)
        return nullptr;
    if (free_entry_after(w, d)) return nullptr;
    return g_draw.stacking[ORDINARY_LAST] != w ? g_draw.stacking[ORDINARY_LAST] : nullptr;
}

// Closes the gaps among the ordinary depths, keeping their order.
void compact_order() {
    InterruptsOff off;
    int to = 1;
    for (int from = 1; from <= ORDINARY_LAST; ++from) {
        Window* x = g_draw.stacking[from];
        if (!x) continue;
        g_draw.stacking[from] = nullptr;
        g_draw.stacking[to] = x;
        x->depth = static_cast<uint16_t>(to);
        ++to;
    }
}

// The depth "behind the others" gives w: just behind the rear-most ordinary window other than
// w (1 when there is none). With every ordinary depth taken, a window in the order goes to the
// last one while the windows behind it move forward into its place; a window not in the order
// gets 0 and stays out, since behind the others never pushes a window out of the order.
int behind_depth(const Window* w) {
    auto deepest = [w] {
        for (int d = ORDINARY_LAST; d >= 1; --d)
            if (g_draw.stacking[d] && g_draw.stacking[d] != w) return d;
        return 0;
    };
    int d = deepest() + 1;
    if (d > ORDINARY_LAST) {
        compact_order(); // gaps left by earlier restacking must not push windows out
        d = deepest() + 1;
        const bool in_order =
            w->depth >= 1 && w->depth <= ORDINARY_LAST && g_draw.stacking[w->depth] == w;
        if (d > ORDINARY_LAST) d = in_order ? ORDINARY_LAST : 0;
    }
    return d;
}

// The empty entry nearest before d once w has left the order, or 0 when there is none.
int free_entry_before(const Window* w, int d) {
    for (int i = d - 1; i >= 1; --i)
        if (!g_draw.stacking[i] || g_draw.stacking[i] == w) return i;
    return 0;
}

} // namespace

Window* const (&stacking)[WIN_SLOTS] = g_draw.stacking;
const uint8_t (&owner_map)[25][80] = g_draw.owner_map;
Window* const& active_window = g_draw.active;
const uint16_t& update_nesting = g_draw.nesting;
const bool& map_pending = g_draw.map_pending;
const bool& repaint_pending = g_draw.repaint_pending;
const bool (&dirty)[WIN_SLOTS] = g_draw.dirty;

uint32_t win_cells_drawn() {
    return g_cells_drawn.load(std::memory_order_relaxed);
}

Window* win_active() {
    for (int d = 1; d < WIN_SLOTS; ++d)
        if (g_draw.stacking[d] && may_be_active(g_draw.stacking[d])) return g_draw.stacking[d];
    return nullptr;
}

void win_restack(Window* w, int16_t depth) {
    if (!w) return;
    int d = depth < 0 ? 0 : depth;
    const bool behind = d >= WIN_BEHIND;
    if (behind) d = behind_depth(w);
    if (behind && d == 0) return; // the order is full without it: it stays out
    {
        InterruptsOff off;
        if (d != 0) {
            const int gap_before = behind ? free_entry_before(w, d) : 0;
            for (int i = 1; i < WIN_SLOTS; ++i)
                if (g_draw.stacking[i] == w) g_draw.stacking[i] = nullptr;
            if (behind && g_draw.stacking[d] && !free_entry_after(w, d) && gap_before) {
                // Sent to the back of a full order: the windows behind its old place move
                // forward into it.
                for (int i = gap_before; i < d; ++i) {
                    g_draw.stacking[i] = g_draw.stacking[i + 1];
                    if (g_draw.stacking[i]) g_draw.stacking[i]->depth = static_cast<uint16_t>(i);
                }
                g_draw.stacking[d] = nullptr;
            } else if (Window* out = evicted_by(w, d)) {
                // Pushed out of the order: it is hidden, not left claiming a depth.
                for (int i = 1; i < WIN_SLOTS; ++i)
                    if (g_draw.stacking[i] == out) g_draw.stacking[i] = nullptr;
                out->depth = 0;
                if (g_draw.active == out) g_draw.active = nullptr;
            }
            if (d <= ORDINARY_LAST && g_draw.stacking[d]) {
                // Make room at d by moving the windows up to the next gap one entry back.
                const int gap = free_entry_after(w, d);
                for (int i = gap; i > d; --i) {
                    g_draw.stacking[i] = g_draw.stacking[i - 1];
                    g_draw.stacking[i]->depth = static_cast<uint16_t>(i);
                }
            }
            g_draw.stacking[d] = w;
            w->depth = static_cast<uint16_t>(d);
        } else {
            const int e = w->depth;
            if (e >= 1 && e <= ORDINARY_LAST && g_draw.stacking[e] == w) {
                for (int i = e; i < ORDINARY_LAST; ++i) {
                    g_draw.stacking[i] = g_draw.stacking[i + 1];
                    if (g_draw.stacking[i]) g_draw.stacking[i]->depth = static_cast<uint16_t>(i);
                }
                g_draw.stacking[ORDINARY_LAST] = nullptr;
            } else if ((e == WIN_DEPTH_TITLE || e == WIN_DEPTH_STATUS) && g_draw.stacking[e] == w) {
                g_draw.stacking[e] = nullptr;
            }
            w->depth = 0;
            if (g_draw.active == w) g_draw.active = nullptr;
        }
    }
    win_rebuild_map();
}

int16_t win_rebuild_map() {
    if (deferred()) {
        g_draw.map_pending = true;
        return -1;
    }
    InterruptsOff off;
    std::memset(g_draw.owner_map, OWNER_DESKTOP, sizeof g_draw.owner_map);
    for (int d = WIN_SLOTS - 1; d >= 1; --d) {
        const Window* w = g_draw.stacking[d];
        if (!w) continue;
        const int r0 = std::max<int>(w->row, 0), r1 = std::min(w->row + w->height, ROWS);
        const int c0 = std::max<int>(w->col, 0), c1 = std::min(w->col + w->width, COLS);
        if (c1 <= c0) continue;
        for (int r = r0; r < r1; ++r)
            std::memset(&g_draw.owner_map[r][c0], static_cast<int>(w->slot),
                        static_cast<std::size_t>(c1 - c0));
    }
    // Shadows fall only on the desktop.
    for (int d = 1; d < WIN_SLOTS; ++d) {
        const Window* w = g_draw.stacking[d];
        if (!w || !casts_shadow(w)) continue;
        for_shadow_cells(w, [](int r, int c) {
            if (g_draw.owner_map[r][c] == OWNER_DESKTOP) g_draw.owner_map[r][c] = OWNER_SHADOW;
        });
    }
    return 0;
}

void win_draw_row(Window* w, int16_t row) {
    if (!w || !w->depth || blanked()) return;
    if (deferred()) {
        g_draw.dirty[w->slot] = true;
        return;
    }
    if (row < 0) return;
    int srow, first;
    if (w->kind == WIN_KIND_PLAIN) {
        if (row >= w->height) return;
        srow = w->row + row;
        first = w->col;
    } else {
        if (row >= w->height - 2) return;
        srow = w->row + 1 + row;
        first = w->col + 1;
    }
    const int brow = w->scroll_row + row;
    if (brow >= w->buf_rows || w->scroll_col >= w->buf_cols) return;
    int n = std::min<int>(w->view_cols, w->buf_cols - w->scroll_col);
    std::size_t off =
        static_cast<std::size_t>(w->buf_cols) * static_cast<std::size_t>(brow) + w->scroll_col;
    if (first < 0) {
        n += first;
        off += static_cast<std::size_t>(-first);
        first = 0;
    }
    if (first > COLS - 1) return;
    n = std::min(n, COLS - first);
    if (srow < 0 || srow >= ROWS || n <= 0) return;
    if (front_most() == w) {
        // The front window owns all its cells: one run.
        vid_write_cells(static_cast<int16_t>(srow), static_cast<int16_t>(first),
                        static_cast<int16_t>(n), w->attrs + off, w->chars + off);
        g_cells_drawn.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
        return;
    }
    RunWriter out;
    for (int i = 0; i < n; ++i)
        if (g_draw.owner_map[srow][first + i] == w->slot)
            out.put(srow, first + i,
                    make_cell(static_cast<uint8_t>(w->chars[off + static_cast<std::size_t>(i)]),
                              w->attrs[off + static_cast<std::size_t>(i)], 0));
}

void win_draw_frame(Window* w, int16_t style) {
    if (!w || !w->depth || w->kind == WIN_KIND_PLAIN || blanked()) return;
    if (deferred()) {
        g_draw.dirty[w->slot] = true;
        return;
    }
    if (style != WIN_STYLE_DOUBLE) style = WIN_STYLE_SINGLE;
    const uint8_t slot = static_cast<uint8_t>(w->slot);
    RunWriter out;
    FrameLine line;
    auto put_line = [&](int r) {
        for (int i = 0; i < line.count; ++i)
            if (g_draw.owner_map[r][line.first + i] == slot)
                out.put(r, line.first + i, make_cell(line.ch[i], line.color[i], slot));
    };
    if (w->row >= 0 && w->row < ROWS) {
        build_line(w, true, style, line);
        put_line(w->row);
    }
    const bool dbl = style == WIN_STYLE_DOUBLE;
    const uint8_t frame = pal(w, dbl ? PAL_FRAME_DOUBLE : PAL_FRAME_SINGLE);
    const uint8_t vertical = chars_of(style).vertical;
    const int right = w->col + w->width - 1;
    for (int r = w->row + 1; r <= w->row + w->view_rows; ++r) {
        if (r < 0 || r >= ROWS) continue;
        if (w->col >= 0 && w->col < COLS && g_draw.owner_map[r][w->col] == slot)
            out.put(r, w->col, make_cell(vertical, frame, slot));
        if (right < COLS && right >= 0 && g_draw.owner_map[r][right] == slot) {
            uint8_t ch = vertical;
            if ((w->markers & WIN_MARK_MORE_UP) && r == w->row + 1) ch = 0x1E;
            if ((w->markers & WIN_MARK_MORE_DOWN) && r == w->row + w->view_rows) ch = 0x1F;
            out.put(r, right, make_cell(ch, frame, slot));
        }
    }
    const int bottom = w->row + w->height - 1;
    if (w->row + w->height <= ROWS && bottom >= 0) {
        build_line(w, false, style, line);
        put_line(bottom);
    }
    if (!casts_shadow(w)) return;
    for_shadow_cells(w, [&](int r, int c) {
        uint8_t& o = g_draw.owner_map[r][c];
        if (o != OWNER_DESKTOP && o != OWNER_SHADOW) return;
        o = OWNER_SHADOW;
        out.put(r, c, make_cell(SHADOW_CHAR, DESKTOP_COLOR, OWNER_SHADOW));
    });
}

void win_draw(Window* w) {
    if (!w || !w->depth || blanked()) return;
    if (deferred()) {
        g_draw.dirty[w->slot] = true;
        return;
    }
    for (int r = 0; r < w->view_rows; ++r)
        win_draw_row(w, static_cast<int16_t>(r));
    if (win_active() == w) {
        Window* old = g_draw.active;
        if (old && old != w && old->depth && old->kind == WIN_KIND_NORMAL)
            win_draw_frame(old, WIN_STYLE_SINGLE);
        win_draw_frame(w, WIN_STYLE_DOUBLE);
        g_draw.active = w;
    } else {
        win_draw_frame(w, w->kind == WIN_KIND_DOUBLE ? WIN_STYLE_DOUBLE : WIN_STYLE_SINGLE);
    }
}

void win_erase(Window* w) {
    if (!w || blanked()) return;
    if (deferred()) {
        g_draw.repaint_pending = true;
        return;
    }
    w->depth = 0;
    Damage d;
    d.add_window(w);
    {
        Composer k;
        RunWriter out;
        for (int r = 0; r < ROWS; ++r)
            for (int c = d.lo[r]; c < d.hi[r]; ++c) {
                const uint32_t v = k.cell(r, c);
                if (!(v & UNDRAWN)) out.put(r, c, v);
            }
    }
    settle_active();
}

int16_t win_repaint_all() {
    if (deferred()) {
        g_draw.repaint_pending = true;
        return -1;
    }
    if (blanked()) return -2;
    win_rebuild_map();
    {
        Composer k;
        RunWriter out;
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLS; ++c) {
                const uint32_t v = k.cell(r, c);
                if (!(v & UNDRAWN)) out.put(r, c, v);
            }
        g_draw.active = k.active();
    }
    return 0;
}

int16_t win_show(Window* w, int16_t depth) {
    if (!w) return -1;
    int d = depth < 0 ? 0 : depth;
    if (d != 0 && d == w->depth) {
        win_draw(w);
        return 0;
    }
    if (d == 0 && w->depth == 0) return 0; // not in the order: nothing to take out
    const bool behind = d >= WIN_BEHIND;
    if (behind) d = behind_depth(w);
    if (d == w->depth) {
        win_draw(w);
        return 0;
    }
    // Behind the others is asked of the restacking as such: it moves windows, never evicts.
    const int16_t asked = static_cast<int16_t>(behind ? WIN_BEHIND : d);
    if (deferred() || blanked()) {
        win_restack(w, asked);
        if (w->depth)
            win_draw(w);
        else
            win_erase(w);
        return 0;
    }
    Damage dmg;
    dmg.add_window(w);
    if (!behind) dmg.add_window(evicted_by(w, d));
    Window* was_active = win_active();
    dmg.add_window(was_active);
    redraw_change(dmg, w, [&] { win_restack(w, asked); });
    Window* now_active = win_active();
    g_draw.active = now_active;
    // A window that became active outside the damaged cells gets its double frame.
    if (now_active && now_active != was_active && now_active != w)
        win_draw_frame(now_active, WIN_STYLE_DOUBLE);
    return 0;
}

void win_relocate(Window* w, int16_t row, int16_t col) {
    if (!w) return;
    if (!w->depth || deferred() || blanked()) {
        w->row = row;
        w->col = col;
        if (w->depth) win_rebuild_map();
        return;
    }
    Damage dmg;
    dmg.add_window(w);
    dmg.add(row, col, row + w->height, col + w->width + 1);
    redraw_change(dmg, nullptr, [&] {
        w->row = row;
        w->col = col;
        win_rebuild_map();
    });
}

int16_t win_begin_update() {
    if (g_draw.nesting < 1) {
        g_draw.nesting = 1;
        g_draw.map_pending = g_draw.repaint_pending = false;
        std::memset(g_draw.dirty, 0, sizeof g_draw.dirty);
    } else {
        ++g_draw.nesting;
    }
    return 0;
}

int16_t win_end_update() {
    if (g_draw.nesting < 1) {
        g_draw.nesting = 0;
        return -1;
    }
    if (--g_draw.nesting > 0) return 0;
    if (g_draw.map_pending) {
        g_draw.map_pending = false;
        win_rebuild_map();
        g_draw.repaint_pending = true;
    }
    if (g_draw.repaint_pending) {
        g_draw.repaint_pending = false;
        std::memset(g_draw.dirty, 0, sizeof g_draw.dirty);
        win_repaint_all();
        return 1;
    }
    for (int d = 1; d < WIN_SLOTS; ++d) {
        Window* w = g_draw.stacking[d];
        if (w && g_draw.dirty[w->slot]) {
            g_draw.dirty[w->slot] = false;
            win_draw(w);
        }
    }
    return 1;
}

void win_draw_forget(const Window* w) {
    if (!w) return;
    if (w->slot < WIN_SLOTS && window_slots[w->slot] == w) g_draw.dirty[w->slot] = false;
    if (g_draw.active == w) g_draw.active = nullptr;
}
