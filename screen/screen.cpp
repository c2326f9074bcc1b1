// Screen start-up and shut-down, the attribute table and the video memory primitives.
#include "screen/screen.h"

#include "platform/heap.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "screen/cursor.h"

#include <cstring>
#include <string>

// Writes and reads text cells straight in video memory. A colour index becomes an attribute byte
// through the active table, cell_at turns a place into a bounded address, and with_retrace times
// each access. screen_open loads the scheme, picks the adapter settings and records the console,
// the cursor and, on request, the picture; screen_close puts these back from the same record.
// Saved rectangles travel through the raw calls, which skip the table because their cells already
// hold attribute bytes.
uint8_t color_palette[200];

const uint8_t default_scheme[256] = {
    0x17, 0x1E, 0x1E, 0x1E, 0x1E, 0x1F, 0x1F, 0x1F, 0x1F, 0x17, 0x1F, 0x17, 0x1F, 0x17, 0x1F, 0x1F,
    0x1F, 0x47, 0x4F, 0x47, 0x4F, 0x17, 0x1F, 0x1F, 0x1F, 0x17, 0x1F, 0x17, 0x1F, 0x17, 0x1F, 0x1F,
    0x1E, 0x37, 0x3F, 0x37, 0x3F, 0x3F, 0x3F, 0x3F, 0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x17, 0x1F, 0x1F,
    0x1F, 0x71, 0x7F, 0x77, 0x7F, 0x70, 0x7F, 0x74, 0x7A, 0x17, 0x1F, 0x17, 0x1F, 0x1F, 0x1F, 0x1F,
    0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x07, 0x0F, 0x0F, 0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F,
    0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F, 0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F,
    0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F, 0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F,
    0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x07, 0x0F, 0x0F, 0x0F, 0x47, 0x4F, 0x47, 0x4F, 0x17, 0x1F, 0x1E,
    0x14, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x74, 0x71, 0x7E, 0x1E, 0x1E, 0x1E, 0x1E, 0x17, 0x1F, 0x1F,
    0x1F, 0x4F, 0x4F, 0x4F, 0x4F, 0x07, 0x0F, 0x0F, 0x7F, 0x4F, 0x4F, 0x4F, 0x4F, 0x07, 0x0F, 0x0F,
    0x7F, 0x4F, 0x4F, 0x4F, 0x4F, 0x07, 0x0F, 0x0F, 0x7F, 0x4F, 0x4F, 0x4F, 0x4F, 0x07, 0x0F, 0x0F,
    0x7F, 0x3F, 0x3F, 0x3F, 0x3F, 0x37, 0x3F, 0x3F, 0x3F, 0x4F, 0x4F, 0x4F, 0x4F, 0x47, 0x4F, 0x4F,
    0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x37, 0x3F, 0x3F, 0x3F,
};

namespace {

struct StartState {
    int16_t save = 0;
    ConsoleTextInfo console;
    int16_t row = 0, col = 0;
    uint16_t lines = 0x0607;
    SavedRect* screen = nullptr;
};

// Everything this module writes but the palette; the header shows it read-only.
struct ScreenState {
    uint16_t segment = 0;
    bool snow = false;
    uint8_t attr[256] = {};
    StartState start;

    constexpr ScreenState() {
        for (uint8_t& a : attr)
            a = 0x07; // light grey on black until a scheme
    }
};
ScreenState g_screen;

void default_palette() {
    for (int i = 0; i < 200; ++i)
        color_palette[i] = static_cast<uint8_t>(i + 1);
}

void reset_screen() {
    // The saved picture is freed before the state is overwritten, since this holds the only
    // pointer to it.
    if (g_screen.start.screen) {
        far_free(g_screen.start.screen->cells);
        far_free(g_screen.start.screen);
    }
    g_screen = ScreenState{};
    default_palette();
}

// Initialising this constant fills the palette and registers the reset during static start-up, so
// color_palette is usable before screen_open.
[[maybe_unused]] const bool g_registered =
    (default_palette(), machine_reset_register(reset_screen), true);

// The cell at (row, col) in video memory, or null when it lies outside the 16 KB.
uint8_t* cell_at(int16_t row, int16_t col, int i) {
    // Row 24, column 79 gives (1920 + 79) * 2 = 3998. The sum is done in long so that large
    // coordinates cannot overflow, and a cell counts as inside only when both its bytes fit.
    long off = (static_cast<long>(row) * 80 + col + i) * 2;
    if (off < 0 || off + 2 > static_cast<long>(VIDEO_MEMORY_SIZE)) return nullptr;
    return video_memory() + off;
}

// On a colour adapter every access waits for a retrace so that the display shows no snow.
template <typename F> void with_retrace(F&& access) {
    if (!g_screen.snow) {
        access();
        return;
    }
    // The guard stays in scope through the access, so the wait and the cell transfer are covered
    // as one piece.
    InterruptsOff off;
    // Port 3DAh bit 3 means vertical retrace, long enough to go ahead at once. Otherwise bit 0
    // must first read clear and then set, so the access begins at the start of a blanking period
    // and not in the tail of one.
    if (!(port_in(0x3DA) & 0x08)) {
        while (port_in(0x3DA) & 0x01) {}
        while (!(port_in(0x3DA) & 0x01)) {}
    }
    access();
}

void store(int16_t row, int16_t col, int i, uint8_t ch, uint8_t attr) {
    uint8_t* p = cell_at(row, col, i);
    if (!p) return;
    with_retrace([&] {
        p[0] = ch;
        p[1] = attr;
    });
}

} // namespace

// These references are bound to members of g_screen, so reset_screen must assign to that object
// and not replace it; they then show the new values by themselves.
const uint16_t& screen_segment = g_screen.segment;
const bool& snow_check = g_screen.snow;
const uint8_t (&color_attr)[256] = g_screen.attr;

void screen_set_scheme(const uint8_t* scheme) {
    if (scheme) {
        std::memcpy(g_screen.attr, scheme, 256);
        return;
    }
    std::memcpy(g_screen.attr, default_scheme, 256);
    // The default palette reaches only indexes 1 to 200, so these four can hold fixed plain
    // attributes: grey on black, the reverse, bright white on black and bright white on grey.
    g_screen.attr[250] = 0x07;
    g_screen.attr[251] = 0x70;
    g_screen.attr[252] = 0x0F;
    g_screen.attr[253] = 0x7F;
    for (int i = 0; i < 200; ++i)
        color_palette[i] = static_cast<uint8_t>(i + 1);
}

void screen_open(int16_t save_screen) {
    if (g_screen.start.screen) { // opened again without a close: the older record is dropped
        far_free(g_screen.start.screen->cells);
        far_free(g_screen.start.screen);
        g_screen.start.screen = nullptr;
    }
    g_screen.start.save = save_screen;
    g_screen.start.console = con_get_text_info();
    if (save_screen) cursor_get_pos(&g_screen.start.row, &g_screen.start.col);
    screen_set_scheme(nullptr);
    const uint8_t mode = static_cast<uint8_t>(bios_get_video_mode() & 0xFF);
    if (mode == 7) {
        g_screen.segment = 0xB000;
        g_screen.snow = false;
    } else {
        g_screen.segment = 0xB800;
        g_screen.snow = true;
    }
    // The cursor shape is read before cursor_off, or screen_close would bring back a hidden
    // cursor.
    g_screen.start.lines = cursor_get_lines();
    cursor_record_initial(g_screen.start.lines);
    cursor_off();
    // The picture must be taken before the mode change and the clearing below. If memory runs out
    // the pointer stays null and screen_close clears the screen instead.
    if (save_screen && !g_screen.start.screen)
        g_screen.start.screen = screen_save_rect(0, 0, 80, 25);
    const uint8_t now = static_cast<uint8_t>(bios_get_video_mode() & 0xFF);
    if (now != 3 && now != 7) {
        bios_set_video_mode(3);
        con_text_mode(3);
    }
    con_text_attr(g_screen.start.console.attribute);
    con_window(1, 1, 80, 25);
    cursor_off();
    screen_clear();
}

void screen_close() {
    const ConsoleTextInfo& c = g_screen.start.console;
    // The mode is restored first, because setting a mode can blank the screen and would wipe the
    // cells written back below.
    con_text_mode(c.mode);
    con_window(c.win_left, c.win_top, c.win_right, c.win_bottom);
    con_text_attr(c.attribute);
    cursor_set_lines(g_screen.start.lines);
    if (g_screen.start.save && g_screen.start.screen) {
        SavedRect* r = g_screen.start.screen;
        // Cleared first because screen_restore_rect frees the record; a later reset or open would
        // otherwise free it twice.
        g_screen.start.screen = nullptr;
        screen_restore_rect(r);
        cursor_set_pos(g_screen.start.row, g_screen.start.col);
    } else {
        screen_clear();
        cursor_set_pos(0, 0);
    }
}

void screen_clear() {
    bios_scroll_up(0, 0x07, 0, 0, 24, 79);
    if (cursor_shape() == CURSOR_HIDDEN)
        cursor_set_pos(0, 79);
    else
        cursor_set_pos(0, 0);
}

void vid_write_string(int16_t row, int16_t col, uint8_t color, const char* text) {
    if (!text) return;
    const uint8_t attr = g_screen.attr[color];
    for (int i = 0; i < 255 && text[i] != '\0'; ++i)
        store(row, col, i, static_cast<uint8_t>(text[i]), attr);
}

void vid_write_cells(int16_t row, int16_t col, int16_t count, const uint8_t* colors,
                     const char* chars) {
    if (!colors || !chars) return;
    for (int i = 0; i < count; ++i)
        store(row, col, i, static_cast<uint8_t>(chars[i]), g_screen.attr[colors[i]]);
}

void vid_fill_attrs(int16_t row, int16_t col, int16_t count, uint8_t color) {
    const uint8_t attr = g_screen.attr[color];
    for (int i = 0; i < count; ++i) {
        uint8_t* p = cell_at(row, col, i);
        if (p) with_retrace([&] { p[1] = attr; });
    }
}

void vid_read_cells(int16_t row, int16_t col, uint8_t* dest, int16_t count) {
    if (!dest) return;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = cell_at(row, col, i);
        // Places outside video memory read as zero, so dest, which needs 2 * count bytes, is
        // always filled completely.
        with_retrace([&] {
            dest[i * 2] = p ? p[0] : 0;
            dest[i * 2 + 1] = p ? p[1] : 0;
        });
    }
}

void vid_write_raw(int16_t row, int16_t col, const uint8_t* src, int16_t count) {
    if (!src) return;
    for (int i = 0; i < count; ++i)
        store(row, col, i, src[i * 2], src[i * 2 + 1]);
}

SavedRect* screen_save_rect(int16_t row, int16_t col, int16_t width, int16_t height) {
    auto* r = static_cast<SavedRect*>(far_alloc(sizeof(SavedRect)));
    if (!r) return nullptr;
    const int16_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2;
    // An empty rectangle still gets one byte, so a null pointer can only mean that memory ran out.
    r->cells = static_cast<uint8_t*>(far_calloc(bytes ? bytes : 1, 1));
    if (!r->cells) {
        far_free(r);
        return nullptr;
    }
    r->row = row;
    r->col = col;
    r->width = w;
    r->height = h;
    for (int16_t i = 0; i < h; ++i)
        vid_read_cells(static_cast<int16_t>(row + i), col,
                       r->cells + static_cast<std::size_t>(i) * static_cast<std::size_t>(w) * 2, w);
    return r;
}

// Takes ownership: cells and record are freed after the write, so the pointer is dead on return.
void screen_restore_rect(SavedRect* rect) {
    if (!rect) return;
    for (int16_t i = 0; i < rect->height; ++i)
        vid_write_raw(static_cast<int16_t>(rect->row + i), rect->col,
                      rect->cells +
                          static_cast<std::size_t>(i) * static_cast<std::size_t>(rect->width) * 2,
                      rect->width);
    far_free(rect->cells);
    far_free(rect);
}

uint8_t screen_char_at(int16_t row, int16_t col) {
    // The BIOS reads at the cursor, which stays at this place afterwards; the low byte is the
    // character and the high byte, dropped here, the attribute.
    cursor_set_pos(row, col);
    return static_cast<uint8_t>(bios_read_char_attr() & 0xFF);
}

void screen_center_text(int16_t row, uint8_t color, const char* text) {
    const int len = text ? static_cast<int>(strnlen(text, 80)) : 0;
    // An 11-character text starts at column (80 - 11) / 2 = 34; one of 80 or more starts at column
    // 0.
    vid_write_string(row, static_cast<int16_t>((80 - len) / 2), color, text);
}

void screen_fill_rect(int16_t row, int16_t col, int16_t width, int16_t height, char ch,
                      uint8_t color) {
    if (width < 0) width = 0;
    if (width > 80) width = 80;
    const std::string line(static_cast<std::size_t>(width), ch); // NUL makes it empty
    for (int16_t r = 0; r < height; ++r)
        vid_write_string(static_cast<int16_t>(row + r), col, color, line.c_str());
}
