// The editing state of one line edit and what each key does to it, apart from the screen.
#pragma once

#include "widgets/edit.h"

#include <array>
#include <cstdint>
#include <string>

struct EditBuffer {
    std::array<char, EDIT_MAX_WIDTH + 1> text{}; // padded with blanks to `width`
    int16_t width = 0;                           // 1..EDIT_MAX_WIDTH
    int16_t length = 0;                          // logical length, 0..width
    int16_t pos = 0;                             // cursor, 0..width - 1
    int16_t mode = EDIT_FREE;
    bool insert = false;   // off: typing overwrites
    bool first_key = true; // a printable first key replaces the old value

    std::string value() const { return std::string(text.data(), static_cast<size_t>(length)); }
};

// What a key asks of the caller beyond the buffer change.
enum EditAction : int16_t {
    EDIT_KEEP_GOING = 0,
    EDIT_INSERT_TOGGLED = -1, // the cursor shape follows the insert flag
    EDIT_HELP = -2,           // F1
    // Positive: the key ends the edit with that EditEnd value.
};

// Starts an edit of `initial` (cut to width) in `mode`. Width must be 1..EDIT_MAX_WIDTH.
void edit_buffer_start(EditBuffer& b, int16_t mode, const char* initial, int16_t width);

// Applies one key as kbd_read reports it: `is_char` with the character, else the scan code.
// Escape leaves the buffer for the caller to put the original back.
int16_t edit_buffer_key(EditBuffer& b, bool is_char, uint8_t code);

// The character as `mode` stores it, or 0 when the mode refuses it.
uint8_t edit_filter(int16_t mode, uint8_t ch);
