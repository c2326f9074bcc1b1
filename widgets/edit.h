// The one-line field editor, the typed values it edits, and the one-line input box.
#pragma once

#include <cstddef>
#include <cstdint>

// Editing modes: which typed characters a field takes and how they are stored.
enum EditMode : int16_t {
    EDIT_FREE = 0,        // every printable character
    EDIT_LETTER = 1,      // letters only, upper case
    EDIT_UPPER = 2,       // every printable character, letters upper case
    EDIT_NUMBER = 3,      // digits, '-' and '.'
    EDIT_NO_QUOTE = 4,    // every printable character but '"'
    EDIT_FILE_NAME = 5,   // letters (upper case), digits, $ % & + - @ _; whitespace as '_'
    EDIT_CAPITALIZED = 6, // as EDIT_FILE_NAME and '.', first letter upper case, the rest lower
    EDIT_PATH = 7,        // as EDIT_FILE_NAME and '.', '/' and '\' stored as '\'
};

// Value types of typed fields. 4, 5, 7 and 8 are the further integer widths the bounds check
// knows; 10 to 16 are passed through untouched; 2 is refused.
enum ValueType : int16_t {
    TEXT = 1,  // text buffer of at least width + 1 bytes
    BYTE = 3,  // uint8_t, "%u", must begin with a digit
    SHORT = 4, // int16_t, decimal
    WORD = 5,  // int16_t, decimal, compared signed
    INT16 = 6, // int16_t, decimal, leading blanks and a sign allowed
    LONG = 7,  // int32_t, decimal
    DWORD = 8, // uint32_t, decimal
    FLOAT = 9, // float, "%g"
};

// Keys that end an edit.
enum EditEnd : int16_t {
    EDIT_END_ENTER = 13,
    EDIT_END_ESCAPE = 27,
    EDIT_END_UP = 72,
    EDIT_END_PGUP = 73,
    EDIT_END_DOWN = 80,
    EDIT_END_PGDN = 81,
};

inline constexpr int16_t EDIT_MAX_WIDTH = 80;
// Room enough for the text of any non-text value.
inline constexpr std::size_t VALUE_TEXT_SIZE = 48;

using EditF1Hook = void (*)();

int16_t edit_mode_set(int16_t mode); // previous mode; values outside 0..7 become 0
int16_t edit_mode_get();

// Edits `text` (room for width + 1 bytes) at screen (row, col) in colour index `attr`. Returns
// the ending key (EditEnd), or -9 when the text is longer than 80 characters or the width is not
// 1..80. On every end but Escape `text` holds the edited text; on Escape the text it came with.
int16_t edit_line(int16_t mode, char* text, const char* format, int16_t row, int16_t col,
                  int16_t width, uint8_t attr, EditF1Hook f1_hook);

// Edits the value at `data` as text. Returns the ending key, or -2 when the edited number is
// refused or outside min..max (the old value is put back). Null bounds are not checked.
int16_t edit_value(int16_t type, void* data, const void* min, const void* max, int16_t row,
                   int16_t col, int16_t width, uint8_t attr, EditF1Hook f1_hook);

// The value as text into `text` of `size` bytes (always terminated): 1, -1 for a null argument
// or a zero size, -3 for type 2 or a type outside 1..16.
int16_t value_to_text(int16_t type, const void* data, char* text, std::size_t size);
// The text as a value: 1, -2 for a refused number (nothing stored), -1 for a null argument, -3
// for type 2 or a type outside 1..16. A TEXT value is copied whole: `data` must hold it.
int16_t text_to_value(int16_t type, const char* text, void* data);
// Whether `value` lies inside min..max for the types with bounds (null bounds always pass).
bool value_in_bounds(int16_t type, const void* value, const void* min, const void* max);
// The number of bytes a value of the type occupies (TEXT: 0, it has no fixed size).
std::size_t value_size(int16_t type);

// One-line input dialog: a window with `prompt` and an edit of `width` cells. Row -1 becomes 11,
// column -1 centres. F1 asks the program's help function for help_topic. Returns the key from
// edit_line, or -1 when the window cannot be made.
int16_t input_box(int16_t mode, const char* title, const char* prompt, char* text,
                  const char* format, int16_t row, int16_t col, int16_t width, int16_t help_topic);
