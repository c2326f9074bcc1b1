// Key by key editing of one line: filtering by mode, insert and overwrite, cursor movement.
#include "widgets/edit_buffer.h"

#include "platform/ascii.h"
#include "screen/kbd.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}
bool is_printable(uint8_t c) {
    return c >= 32 && c <= 126;
}

// Letters, digits and the signs a DOS name may hold; a blank becomes '_'. Control characters
// (Tab, Ctrl+Enter and the like) are not printable and are refused like any other.
uint8_t name_char(uint8_t c) {
    if (ascii_is_letter(c)) return ascii_upper(c);
    if (is_digit(c)) return c;
    if (c == ' ') return '_';
    // strchr counts the terminator as part of the string, so a zero code needs its own test.
    if (std::strchr("$%&+-@_", c) && c != 0) return c;
    return 0;
}

bool full(const EditBuffer& b) {
    return b.length == b.width;
}
// The cursor stays inside the field: at width 8 it stops at 7, so in a full line it stands on the
// last character instead of behind it.
int16_t last_place(const EditBuffer& b) {
    return static_cast<int16_t>(b.width - 1);
}
void advance(EditBuffer& b) {
    if (b.pos < last_place(b)) ++b.pos;
}
// Restores the rule that the cells from length to width are blank and the terminator stands at
// width. Needed after each shortening, since the whole width is drawn.
void pad(EditBuffer& b) {
    std::fill(b.text.begin() + b.length, b.text.begin() + b.width, ' ');
    b.text[static_cast<size_t>(b.width)] = '\0';
}
// Needs at < length. Removing place 1 of "ABCD" moves two characters down, and pad blanks the D
// left over. The cursor is left to the caller.
void remove_at(EditBuffer& b, int16_t at) {
    char* t = b.text.data();
    std::memmove(t + at, t + at + 1, static_cast<size_t>(b.length - at - 1));
    --b.length;
    pad(b);
}
void capitalize_first(EditBuffer& b) {
    if (b.length > 0) b.text[0] = static_cast<char>(ascii_upper(static_cast<uint8_t>(b.text[0])));
}

// A refused character returns before first_key is looked at, so the old text stays and the next
// accepted character still replaces it.
void type_char(EditBuffer& b, uint8_t typed) {
    uint8_t c = edit_filter(b.mode, typed);
    if (c == 0) return;
    if (b.first_key) {
        b.length = 0;
        b.pos = 0;
        pad(b);
        b.first_key = false;
    }
    if (b.mode == EDIT_CAPITALIZED && b.pos > 0) c = ascii_lower(c);
    char* t = b.text.data();
    if (b.insert) {
        if (full(b)) return;
        // The line is not full here, so the tail moved up by one still ends within width.
        std::memmove(t + b.pos + 1, t + b.pos, static_cast<size_t>(b.length - b.pos));
        // The former first letter is now second and loses its capital: A typed before "Bob" gives
        // "Abob".
        if (b.mode == EDIT_CAPITALIZED && b.pos == 0 && b.length > 0)
            t[1] = static_cast<char>(ascii_lower(static_cast<uint8_t>(t[1])));
        t[b.pos] = static_cast<char>(c);
        ++b.length;
        advance(b);
    } else {
        t[b.pos] = static_cast<char>(c);
        // Overwriting lengthens the text only at its end. The cursor is at most width - 1, so
        // length cannot pass width.
        if (b.pos == b.length) ++b.length;
        advance(b);
    }
}

void backspace(EditBuffer& b) {
    // In a full line the cursor is on the last character, which is deleted in place: "ABC" at
    // width 3 becomes "AB" with the cursor still at 2, now behind the text.
    if (b.pos == last_place(b) && full(b) && b.text[static_cast<size_t>(b.pos)] != ' ') {
        b.text[static_cast<size_t>(b.pos)] = ' ';
        --b.length;
        return;
    }
    if (b.pos > 0) {
        remove_at(b, static_cast<int16_t>(b.pos - 1));
        --b.pos;
    }
    // Only the capitalized mode stores its first character upper case; in every other mode the
    // text keeps the case it was typed in (a name in mode 4 must not change).
    if (b.mode == EDIT_CAPITALIZED) capitalize_first(b);
    b.first_key = false;
}

// Keys that break out of the switch clear first_key, so after a cursor movement typing edits the
// old text instead of replacing it. F1 returns early and leaves the replacement pending.
int16_t scan_key(EditBuffer& b, uint8_t scan) {
    const char* t = b.text.data();
    switch (scan) {
    case SCAN_LEFT:
        if (b.pos > 0) --b.pos;
        break;
    case SCAN_RIGHT:
        if (b.pos < b.length && b.pos < last_place(b)) ++b.pos;
        break;
    case SCAN_HOME:
        b.pos = 0;
        break;
    case SCAN_END:
        b.pos = full(b) ? last_place(b) : b.length;
        break;
    case SCAN_CTRL_LEFT: {
        // Steps back over blanks, then over the word, to its first letter: in "AB CD" place 5 goes
        // to 3, and 3 goes to 0.
        int i = b.pos - 1;
        while (i >= 0 && t[i] == ' ')
            --i;
        while (i >= 0 && t[i] != ' ')
            --i;
        b.pos = static_cast<int16_t>(i + 1);
        break;
    }
    case SCAN_CTRL_RIGHT: {
        int i = b.pos;
        while (i < b.length && t[i] != ' ')
            ++i;
        while (i < b.length && t[i] == ' ')
            ++i;
        b.pos = static_cast<int16_t>(i);
        // With "AB CD" filling a width of 5, the search from 3 ends at 5, outside the field, and
        // is drawn back to 4.
        if (b.pos == b.length && full(b)) b.pos = last_place(b);
        break;
    }
    case SCAN_CTRL_END:
        b.length = b.pos;
        pad(b);
        break;
    case SCAN_DEL:
        if (b.pos < b.length) {
            remove_at(b, b.pos);
            // Deleting the first character brings a lower case one to the front.
            if (b.mode == EDIT_CAPITALIZED) capitalize_first(b);
        }
        break;
    case SCAN_INS:
        b.insert = !b.insert;
        b.first_key = false;
        return EDIT_INSERT_TOGGLED;
    case SCAN_UP:
        b.first_key = false;
        return EDIT_END_UP;
    case SCAN_DOWN:
        b.first_key = false;
        return EDIT_END_DOWN;
    case SCAN_PGUP:
        b.first_key = false;
        return EDIT_END_PGUP;
    case SCAN_PGDN:
        b.first_key = false;
        return EDIT_END_PGDN;
    case SCAN_F1:
        return EDIT_HELP;
    default:
        break;
    }
    b.first_key = false;
    return EDIT_KEEP_GOING;
}

} // namespace

// Zero means refused, so type_char can drop the key on that value alone.
uint8_t edit_filter(int16_t mode, uint8_t ch) {
    switch (mode) {
    case EDIT_LETTER:
        return ascii_is_letter(ch) ? ascii_upper(ch) : 0;
    case EDIT_UPPER:
        return is_printable(ch) ? ascii_upper(ch) : 0;
    case EDIT_NUMBER:
        return (is_digit(ch) || ch == '-' || ch == '.') ? ch : 0;
    case EDIT_NO_QUOTE:
        return (is_printable(ch) && ch != '"') ? ch : 0;
    case EDIT_FILE_NAME:
        return name_char(ch);
    case EDIT_CAPITALIZED:
        return ch == '.' ? ch : name_char(ch);
    case EDIT_PATH:
        // Taken before name_char, which refuses both slashes.
        if (ch == '/' || ch == '\\') return '\\';
        return ch == '.' ? ch : name_char(ch);
    default:
        return is_printable(ch) ? ch : 0;
    }
}

void edit_buffer_start(EditBuffer& b, int16_t mode, const char* initial, int16_t width) {
    b = EditBuffer{};
    b.mode = (mode >= EDIT_FREE && mode <= EDIT_PATH) ? mode : int16_t{EDIT_FREE};
    b.width = std::clamp<int16_t>(width, 1, EDIT_MAX_WIDTH);
    const size_t n = initial ? strnlen(initial, static_cast<size_t>(b.width)) : 0;
    std::memcpy(b.text.data(), initial ? initial : "", n);
    b.length = static_cast<int16_t>(n);
    pad(b);
    b.pos = full(b) ? last_place(b) : b.length;
}

int16_t edit_buffer_key(EditBuffer& b, bool is_char, uint8_t code) {
    if (!is_char) return scan_key(b, code);
    switch (code) {
    case CH_ENTER:
        return EDIT_END_ENTER;
    case CH_ESCAPE:
        return EDIT_END_ESCAPE;
    case CH_BACKSPACE:
        backspace(b);
        return EDIT_KEEP_GOING;
    case CH_CTRL_BACKSPACE:
        b.length = 0;
        b.pos = 0;
        // first_key may stay as it is: clearing an empty line again changes nothing.
        pad(b);
        return EDIT_KEEP_GOING;
    default:
        type_char(b, code);
        return EDIT_KEEP_GOING;
    }
}
