// libFuzzer target: random keys in every editing mode and width. The buffer never grows past
// its width, the cursor stays inside it, and the line editor hands back a text that fits.
#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "widgets/edit.h"
#include "widgets/edit_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(const EditBuffer& b) {
    if (b.width < 1 || b.width > EDIT_MAX_WIDTH) std::abort();
    if (b.length < 0 || b.length > b.width) std::abort();
    if (b.pos < 0 || b.pos >= b.width || b.pos > b.length) std::abort();
    if (b.text[static_cast<size_t>(b.width)] != '\0') std::abort();
    for (int i = b.length; i < b.width; ++i)
        if (b.text[static_cast<size_t>(i)] != ' ') std::abort();
}

// The keys that matter most, so that short inputs reach them.
const uint16_t KEYS[] = {KEY_LEFT,           KEY_RIGHT,    KEY_HOME, KEY_END, KEY_CTRL_LEFT,
                         KEY_CTRL_RIGHT,     KEY_CTRL_END, KEY_DEL,  KEY_INS, KEY_BACKSPACE,
                         KEY_CTRL_BACKSPACE, KEY_F1,       KEY_F5,   0x0E20};

// Never 0000h: that is no key the keyboard delivers.
uint16_t key_of(uint8_t a, uint8_t b) {
    if (a < 0x40 || b == 0) return KEYS[b % (sizeof KEYS / sizeof KEYS[0])];
    if (a < 0xC0) return b;               // a character
    return static_cast<uint16_t>(b << 8); // any scan code
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int16_t mode = static_cast<int16_t>(data[0] % 9);
    const int16_t width = static_cast<int16_t>(data[1] % EDIT_MAX_WIDTH + 1);
    const char* initial = "Initial value text that is long enough to be cut by narrow fields";

    EditBuffer b;
    edit_buffer_start(b, mode, initial + (data[0] % 7), width);
    check(b);
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        const uint16_t k = key_of(data[i], data[i + 1]);
        const uint8_t low = static_cast<uint8_t>(k & 0xFF);
        const bool is_char = low != 0 && low != 0xE0;
        edit_buffer_key(b, is_char, is_char ? low : static_cast<uint8_t>(k >> 8));
        check(b);
    }

    // The same keys through the editor on the screen; Enter at the end ends the last edit.
    static const bool opened = (screen_open(0), true);
    (void)opened;
    kbd_host_clear();
    for (std::size_t i = 2; i + 1 < size && kbd_host_pending() < 14; i += 2)
        kbd_host_push(key_of(data[i], data[i + 1]));
    kbd_host_push(KEY_ENTER);
    char text[EDIT_MAX_WIDTH + 1];
    std::snprintf(text, sizeof text, "%s", initial + (data[1] % 5));
    while (kbd_host_pending() > 0) {
        const std::string before = text;
        const int16_t r = edit_line(mode, text, "%s", 24, 0, width, 7, nullptr);
        if (r < 0) std::abort();
        // Escape gives back the text it came with, which may be wider than the field.
        if (r == EDIT_END_ESCAPE ? before != text : std::strlen(text) > static_cast<size_t>(width))
            std::abort();
    }

    // A typed edit with bounds: a refused value leaves the old one, a taken one lies inside.
    static const int16_t TYPES[] = {BYTE, SHORT, INT16, LONG, DWORD, FLOAT};
    const int16_t type = TYPES[data[0] % 6];
    unsigned char cell[8] = {}, lo[8] = {}, hi[8] = {}, before[8];
    text_to_value(type, "7", cell);
    text_to_value(type, "2", lo);
    text_to_value(type, "250", hi);
    kbd_host_clear();
    for (std::size_t i = 2; i + 1 < size && kbd_host_pending() < 14; i += 2) {
        const uint16_t k = key_of(data[i], data[i + 1]);
        kbd_host_push(k);
    }
    kbd_host_push(KEY_ENTER);
    while (kbd_host_pending() > 0) {
        std::memcpy(before, cell, sizeof cell);
        const int16_t r = edit_value(type, cell, lo, hi, 23, 0, width, 7, nullptr);
        if (r == -2 || r == EDIT_END_ESCAPE) {
            if (std::memcmp(cell, before, sizeof cell) != 0) std::abort();
        } else if (r < 0) {
            std::abort();
        } else if (type != FLOAT && !value_in_bounds(type, cell, lo, hi)) {
            std::abort();
        }
    }
    return 0;
}
