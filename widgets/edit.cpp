// The one-line editor on the screen and the typed edit above it.
#include "widgets/edit.h"

#include "platform/reset.h"
#include "screen/cursor.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "widgets/edit_buffer.h"

#include <cstring>
#include <string>

namespace {

// What this module writes: the mode the typed edit of a text field uses.
struct EditState {
    int16_t mode = EDIT_FREE;
};
EditState g_edit;

[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_edit = EditState{}; }), true);

void show(const EditBuffer& b, int16_t row, int16_t col, uint8_t attr) {
    vid_write_string(row, col, attr, b.text.data());
}

void cursor_for(const EditBuffer& b) {
    if (b.insert)
        cursor_half_block();
    else
        cursor_underline();
}

} // namespace

int16_t edit_mode_set(int16_t mode) {
    const int16_t old = g_edit.mode;
    g_edit.mode = (mode >= EDIT_FREE && mode <= EDIT_PATH) ? mode : int16_t{EDIT_FREE};
    return old;
}

int16_t edit_mode_get() {
    return g_edit.mode;
}

int16_t edit_line(int16_t mode, char* text, const char* /*format*/, int16_t row, int16_t col,
                  int16_t width, uint8_t attr, EditF1Hook f1_hook) {
    if (!text) return -1;
    const int16_t shape = cursor_shape();
    const size_t original_length = strnlen(text, EDIT_MAX_WIDTH + 1);
    if (original_length > static_cast<size_t>(EDIT_MAX_WIDTH) || width < 1 ||
        width > EDIT_MAX_WIDTH)
        return -9;
    const std::string original(text, original_length);

    EditBuffer b;
    edit_buffer_start(b, mode, text, width);
    cursor_underline();
    for (;;) {
        show(b, row, col, attr);
        cursor_set_pos(row, static_cast<int16_t>(col + b.pos));
        uint8_t code = 0;
        const bool is_char = kbd_read(&code) == 1;
        const int16_t r = edit_buffer_key(b, is_char, code);
        if (r == EDIT_INSERT_TOGGLED) {
            cursor_for(b);
        } else if (r == EDIT_HELP) {
            if (f1_hook) {
                const int16_t had = cursor_shape();
                cursor_off();
                f1_hook();
                cursor_set_shape(had);
            }
        } else if (r == EDIT_END_ESCAPE) {
            std::memcpy(text, original.c_str(), original.size() + 1);
            edit_buffer_start(b, mode, text, width);
            show(b, row, col, attr);
            cursor_set_shape(shape);
            return r;
        } else if (r > 0) {
            std::memcpy(text, b.text.data(), static_cast<size_t>(b.length));
            text[b.length] = '\0';
            cursor_set_shape(shape);
            return r;
        }
    }
}

int16_t edit_value(int16_t type, void* data, const void* min, const void* max, int16_t row,
                   int16_t col, int16_t width, uint8_t attr, EditF1Hook f1_hook) {
    if (!data) return -1;
    // The old value, to put back when the new one is refused. Only the value's own bytes are
    // kept: a byte field is one byte, not sixteen.
    unsigned char kept[8] = {};
    const size_t size = value_size(type);
    std::memcpy(kept, data, size);

    // One byte more than an edit takes, so that a text too long to edit is refused by edit_line.
    char text[EDIT_MAX_WIDTH + 2] = {};
    const int16_t shown = value_to_text(type, data, text, sizeof text);
    if (shown < 0) return shown;

    int16_t mode = EDIT_NUMBER;
    if (type == TEXT) mode = g_edit.mode == EDIT_NUMBER ? int16_t{EDIT_FREE} : g_edit.mode;
    const int16_t key = edit_line(mode, text, nullptr, row, col, width, attr, f1_hook);
    if (key < 0 || key == EDIT_END_ESCAPE) return key;

    const int16_t r = text_to_value(type, text, data);
    const bool bounded = type == BYTE || type == INT16 || type == SHORT || type == WORD ||
                         type == LONG || type == DWORD;
    if (bounded && (r < 0 || !value_in_bounds(type, data, min, max))) {
        std::memcpy(data, kept, size);
        return -2;
    }
    // A float refused by its range rule is not stored and the edit ends as usual.
    return key;
}
