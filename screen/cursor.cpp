// Cursor shapes and parking.
#include "screen/cursor.h"

#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/reset.h"

namespace {

// Everything this module writes.
struct CursorState {
    int16_t shape = -1; // -1 before any shape was set
    int16_t saved_shape = -1, saved_row = 0, saved_col = 0;
    uint16_t initial_lines = 0x0607;
};
constinit CursorState g_cursor;

void reset_cursor() {
    g_cursor = CursorState{};
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_cursor), true);

uint16_t lines_for(int16_t shape) {
    const uint8_t mode = mem_peek(0x40, BDA_VIDEO_MODE);
    const bool tall = mode == 7 || mode >= 0x0D; // 14-line character cell
    switch (shape) {
    case CURSOR_HIDDEN:
        // Bit 5 in the start line turns the cursor off at either cell height.
        return 0x2020;
    case CURSOR_UNDERLINE:
        return tall ? 0x0C0D : 0x0607;
    case CURSOR_HALF_BLOCK:
        return tall ? 0x070D : 0x0407;
    default:
        return tall ? 0x000D : 0x0007;
    }
}

} // namespace

void cursor_set_pos(int16_t row, int16_t col) {
    bios_set_cursor_pos(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

// The row comes from the high byte, so 0x0A05 gives row 10, column 5; either pointer may be null.
void cursor_get_pos(int16_t* row, int16_t* col) {
    uint16_t pos = 0;
    bios_get_cursor(&pos, nullptr);
    if (row) *row = static_cast<int16_t>(pos >> 8);
    if (col) *col = static_cast<int16_t>(pos & 0xFF);
}

// Hiding moves the cursor as well as changing its lines, so a caller that wants the old place back
// has to call cursor_save first. Numbers outside 0 to 3 become the underline.
void cursor_set_shape(int16_t shape) {
    if (shape == CURSOR_HIDDEN) {
        cursor_set_pos(0, 79); // parked in the corner
        g_cursor.shape = 0;
    } else if (shape >= 1 && shape <= 3) {
        g_cursor.shape = shape;
    } else {
        g_cursor.shape = CURSOR_UNDERLINE;
    }
    cursor_set_lines(lines_for(g_cursor.shape));
}

int16_t cursor_shape() {
    return g_cursor.shape;
}
void cursor_off() {
    cursor_set_shape(CURSOR_HIDDEN);
}
void cursor_underline() {
    cursor_set_shape(CURSOR_UNDERLINE);
}
void cursor_half_block() {
    cursor_set_shape(CURSOR_HALF_BLOCK);
}

void cursor_save() {
    g_cursor.saved_shape = g_cursor.shape;
    cursor_get_pos(&g_cursor.saved_row, &g_cursor.saved_col);
}

// A save made before any shape was set holds -1, which is drawn as an underline; a saved hidden
// shape stays hidden.
void cursor_restore() {
    cursor_set_pos(g_cursor.saved_row, g_cursor.saved_col);
    // Only the lines are programmed: the current shape number stays as it is.
    cursor_set_lines(lines_for(g_cursor.saved_shape < 0 ? static_cast<int16_t>(CURSOR_UNDERLINE)
                                                        : g_cursor.saved_shape));
}

uint16_t cursor_get_lines() {
    uint16_t lines = 0;
    bios_get_cursor(nullptr, &lines);
    return lines;
}

void cursor_set_lines(uint16_t lines) {
    bios_set_cursor_lines(lines);
}
// Programs 0x0607 until cursor_record_initial has been called, and again after a reset.
void cursor_restore_initial() {
    cursor_set_lines(g_cursor.initial_lines);
}
void cursor_record_initial(uint16_t lines) {
    g_cursor.initial_lines = lines;
}
