// What each key does to a line being edited, mode by mode: keys in, text and cursor out.
#include "widgets/edit_buffer.h"

#include "screen/kbd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key as kbd_read hands it over: a character, or the scan code of a key without one.
int16_t press(EditBuffer& b, KeyCode k) {
    // A key code carries its character in the low byte and its scan code in the high byte. 0F09h
    // in the tables below therefore reaches the buffer as the character 09h, not as scan code 0Fh.
    const uint8_t low = static_cast<uint8_t>(k & 0xFF);
    // A low byte of E0h counts as no character, just as 0 does, so 48E0h goes on as scan code 48h.
    // The character E0h itself can therefore not be typed through this helper.
    if (low != 0 && low != 0xE0) return edit_buffer_key(b, true, low);
    return edit_buffer_key(b, false, static_cast<uint8_t>(k >> 8));
}

KeyCode ch(char c) {
    // The cast goes through uint8_t because char may be signed: a character above 7Fh would
    // otherwise widen to a negative number and fill the high byte, which belongs to the scan code.
    return static_cast<uint8_t>(c);
}

// Control characters such as \t or \v are passed on as characters too, since press takes them by
// their low byte. They test the filter of the mode and not the handling of editing keys.
std::vector<KeyCode> typed(const std::string& s) {
    std::vector<KeyCode> keys;
    for (char c : s)
        keys.push_back(ch(c));
    return keys;
}

// One row of a table: the buffer is started with mode, initial and width, gets the keys in order,
// and is then compared with the last three fields. Rows do not build on each other.
struct Case {
    const char* what;
    int16_t mode;
    const char* initial;
    int16_t width;
    std::vector<KeyCode> keys;
    const char* text; // logical text afterwards
    // Counted from 0. The cursor may stand just behind a text that leaves room, but stops at width
    // - 1 when the field is full: "abc" gives 3 in a field of width 5 and 2 in one of width 3.
    int16_t pos;
    // While this is true, the next character the mode accepts replaces the whole value instead of
    // changing one place in it.
    bool first_key;
};

// Each row gets a fresh buffer, and the checks are EXPECTs, so a failing row does not keep the
// later ones from running. All rows fail on the same source lines; only `what` in the message
// tells which one it was.
void run(const Case& c) {
    EditBuffer b;
    edit_buffer_start(b, c.mode, c.initial, c.width);
    // Rows with KEY_INS and KEY_F1 pass through here as well, so the codes for those two keys must
    // not be positive either: a positive result is what ends an edit.
    for (KeyCode k : c.keys)
        EXPECT_LE(press(b, k), 0) << c.what << ": no key here ends the edit";
    // value() is the text without its padding, while b.text holds the padded field. Both are
    // compared, so a length that is off by one or a stale character behind the text shows up.
    EXPECT_EQ(b.value(), c.text) << c.what;
    EXPECT_EQ(b.pos, c.pos) << c.what;
    EXPECT_EQ(b.first_key, c.first_key) << c.what;
    // The padding after the text is always blanks.
    EXPECT_EQ(std::string(b.text.data()),
              b.value() + std::string(static_cast<std::size_t>(b.width - b.length), ' '))
        << c.what;
}

// A refused character must leave text, cursor and first-key flag alone, which is why the digit
// typed over "C" still expects true. Some characters are changed instead of refused: in "c:/dos"
// the colon is dropped and the slash turned round, so five places remain, C\DOS with the cursor at
// 5.
TEST(EditModes, EachModeFiltersAndStoresTypedCharacters) {
    const std::vector<Case> cases = {
        {"free takes every printable", EDIT_FREE, "", 20, typed("aZ 9\"~:/"), "aZ 9\"~:/", 8,
         false},
        {"free drops control and high characters",
         EDIT_FREE,
         "",
         10,
         {ch('a'), 0x0F09, 0x00E1, ch('b')},
         "ab",
         2,
         false},
        {"letter: a field showing C, d as first key", EDIT_LETTER, "C", 1, typed("d"), "D", 0,
         false},
        {"letter: a digit is ignored and keeps the value", EDIT_LETTER, "C", 1, typed("5"), "C", 0,
         true},
        {"letter: only letters, upper case", EDIT_LETTER, "", 10, typed("a1b-C."), "ABC", 3, false},
        {"upper: letters upper, the rest as typed", EDIT_UPPER, "", 10, typed("a:b\\1 "), "A:B\\1 ",
         6, false},
        {"number: digits, minus and point only", EDIT_NUMBER, "", 10, typed("-1a2.5e+"), "-12.5", 5,
         false},
        {"no quote: everything but the double quote", EDIT_NO_QUOTE, "", 10, typed("J\"o'e"),
         "Jo'e", 4, false},
        {"file name: signs kept, blank as underscore", EDIT_FILE_NAME, "", 20, typed("a$%&+-@_ b"),
         "A$%&+-@__B", 10, false},
        // Only codes 32 to 126 are printable: Tab, Ctrl+Enter (0Ah), 0Bh and 0Ch are no blanks.
        {"file name: control characters ignored", EDIT_FILE_NAME, "", 20, typed("a\t\n\v\fb"), "AB",
         2, false},
        {"capitalized: control characters ignored", EDIT_CAPITALIZED, "", 20, typed("\tjo\n\v\fe"),
         "Joe", 3, false},
        {"path: Tab in a path ignored", EDIT_PATH, "", 20, typed("\\tools\t\n\v\f\\x"),
         "\\TOOLS\\X", 8, false},
        {"path: a control character as the first key keeps the value", EDIT_PATH, "\\DOS", 20,
         typed("\t"), "\\DOS", 4, true},
        {"file name: point, slashes, colon refused", EDIT_FILE_NAME, "", 20, typed("a.b/c\\d:e"),
         "ABCDE", 5, false},
        {"capitalized: jOHN gives John", EDIT_CAPITALIZED, "", 20, typed("jOHN"), "John", 4, false},
        {"capitalized: point taken, later letters lower", EDIT_CAPITALIZED, "", 20,
         typed("rEAD.ME"), "Read.me", 7, false},
        {"path: c:/dos gives C\\DOS", EDIT_PATH, "", 20, typed("c:/dos"), "C\\DOS", 5, false},
        {"path: both slashes as backslash, point kept", EDIT_PATH, "", 20, typed("\\a/b.c"),
         "\\A\\B.C", 6, false},
        {"path: blank as underscore", EDIT_PATH, "", 20, typed("my dir"), "MY_DIR", 6, false},
    };
    for (const Case& c : cases)
        run(c);
}

// A buffer starts in overwrite mode, and only rows with KEY_INS insert. With width 3, typing
// "abcd" fills the field with "abc", the cursor stays on place 2, and d overwrites the c there:
// "abd". The order of keys matters as well: Home before x clears the first-key flag, so "old"
// becomes "xld" and not "x".
TEST(EditKeys, InsertOverwriteAndTheFirstKey) {
    const std::vector<Case> cases = {
        {"a typed first key replaces the old value", EDIT_FREE, "old", 10, typed("n"), "n", 1,
         false},
        {"an editing key first keeps the value: Home then type",
         EDIT_FREE,
         "old",
         10,
         {KEY_HOME, ch('x')},
         "xld",
         1,
         false},
        {"overwrite at the end grows the text",
         EDIT_FREE,
         "ab",
         5,
         {KEY_END, ch('c')},
         "abc",
         3,
         false},
        {"overwrite inside replaces",
         EDIT_FREE,
         "abc",
         5,
         {KEY_HOME, KEY_RIGHT, ch('X')},
         "aXc",
         2,
         false},
        {"insert inside moves the rest right",
         EDIT_FREE,
         "abc",
         5,
         {KEY_INS, KEY_HOME, ch('X')},
         "Xabc",
         1,
         false},
        {"insert in a full field does nothing",
         EDIT_FREE,
         "abc",
         3,
         {KEY_INS, KEY_HOME, ch('X')},
         "abc",
         0,
         false},
        {"overwrite on the last place stays there",
         EDIT_FREE,
         "abc",
         3,
         {KEY_END, ch('X'), ch('Y')},
         "abY",
         2,
         false},
        {"typing to the width stops on the last place", EDIT_FREE, "", 3, typed("abcd"), "abd", 2,
         false},
        {"insert at the last free place fills the field",
         EDIT_FREE,
         "ab",
         3,
         {KEY_INS, KEY_END, ch('c')},
         "abc",
         2,
         false},
        {"capitalized insert at the start lowers the old first",
         EDIT_CAPITALIZED,
         "Ohn",
         10,
         {KEY_INS, KEY_HOME, ch('j')},
         "John",
         1,
         false},
        {"Ins alone turns the first-key flag off",
         EDIT_FREE,
         "old",
         10,
         {KEY_INS, ch('s')},
         "olds",
         4,
         false},
        {"F1 keeps the first-key flag", EDIT_FREE, "old", 10, {KEY_F1, ch('n')}, "n", 1, false},
        {"an unknown scan code turns the flag off",
         EDIT_FREE,
         "old",
         10,
         {KEY_F5, ch('s')},
         "olds",
         4,
         false},
    };
    for (const Case& c : cases)
        run(c);
}

// In a full field the cursor stands on the last character, not behind it, so Backspace first takes
// the one under it. "abc" in width 3 becomes "ab" with the cursor still at 2 and the first-key
// flag still set. Now the cursor is behind the text, and a second Backspace works as usual: "a",
// cursor 1, flag off.
TEST(EditKeys, DeletingKeys) {
    const std::vector<Case> cases = {
        {"Backspace removes before the cursor",
         EDIT_FREE,
         "abc",
         10,
         {KEY_BACKSPACE},
         "ab",
         2,
         false},
        {"Backspace inside closes the gap",
         EDIT_FREE,
         "abcd",
         10,
         {KEY_LEFT, KEY_BACKSPACE},
         "abd",
         2,
         false},
        // Only mode 6 stores its first character upper case: elsewhere Backspace keeps the case
        // the user typed (a name in mode 4 stays as written).
        {"Backspace at the start changes nothing",
         EDIT_FREE,
         "abc",
         10,
         {KEY_HOME, KEY_BACKSPACE},
         "abc",
         0,
         false},
        {"Backspace down to the start keeps the case",
         EDIT_FREE,
         "xbc",
         10,
         {KEY_HOME, KEY_RIGHT, KEY_BACKSPACE},
         "bc",
         0,
         false},
        {"no quote: a name keeps its case",
         EDIT_NO_QUOTE,
         "van der Berg",
         20,
         {KEY_HOME, KEY_RIGHT, KEY_BACKSPACE},
         "an der Berg",
         0,
         false},
        {"no quote: Backspace at the end of a name keeps its case",
         EDIT_NO_QUOTE,
         "dj x",
         20,
         {KEY_BACKSPACE, KEY_BACKSPACE},
         "dj",
         2,
         false},
        {"number: Backspace down to the start",
         EDIT_NUMBER,
         "-5",
         10,
         {KEY_BACKSPACE, KEY_BACKSPACE},
         "",
         0,
         false},
        {"capitalized: Backspace makes the new first upper",
         EDIT_CAPITALIZED,
         "John",
         10,
         {KEY_HOME, KEY_RIGHT, KEY_BACKSPACE},
         "Ohn",
         0,
         false},
        {"Backspace on the last place of a full field blanks it",
         EDIT_FREE,
         "abc",
         3,
         {KEY_BACKSPACE},
         "ab",
         2,
         true},
        {"...and keeps the first key flag: typing still replaces",
         EDIT_FREE,
         "abc",
         3,
         {KEY_BACKSPACE, ch('z')},
         "z",
         1,
         false},
        {"a second Backspace there removes the character before",
         EDIT_FREE,
         "abc",
         3,
         {KEY_BACKSPACE, KEY_BACKSPACE},
         "a",
         1,
         false},
        {"Ctrl+Backspace empties", EDIT_FREE, "abc", 5, {KEY_CTRL_BACKSPACE}, "", 0, true},
        {"Del removes under the cursor", EDIT_FREE, "abc", 5, {KEY_HOME, KEY_DEL}, "bc", 0, false},
        {"Del at the end does nothing", EDIT_FREE, "abc", 5, {KEY_DEL}, "abc", 3, false},
        {"capitalized: Del makes the new first upper",
         EDIT_CAPITALIZED,
         "John",
         5,
         {KEY_HOME, KEY_DEL},
         "Ohn",
         0,
         false},
        {"Ctrl+End cuts at the cursor",
         EDIT_FREE,
         "abcdef",
         10,
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_CTRL_END},
         "ab",
         2,
         false},
    };
    for (const Case& c : cases)
        run(c);
}

// The rows without keys show where edit_buffer_start puts the cursor. Word jumps land on the first
// character of a word, whatever the number of blanks between: from 0 in "one  two" Ctrl+Right goes
// to 5. Past the last word the target is the length, held back to the last place if the field is
// full, so "ab cd" in width 5 ends at 4 and not 5.
TEST(EditKeys, CursorMovement) {
    const std::vector<Case> cases = {
        {"text not full: cursor after it", EDIT_FREE, "abc", 5, {}, "abc", 3, true},
        {"text fills the width: cursor on the last place",
         EDIT_FREE,
         "abcde",
         5,
         {},
         "abcde",
         4,
         true},
        {"text longer than the width is cut", EDIT_FREE, "abcdefg", 5, {}, "abcde", 4, true},
        {"Left stops at the start",
         EDIT_FREE,
         "ab",
         5,
         {KEY_LEFT, KEY_LEFT, KEY_LEFT},
         "ab",
         0,
         false},
        {"Right stops at the length",
         EDIT_FREE,
         "ab",
         5,
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
         "ab",
         2,
         false},
        {"Right stops on the last place",
         EDIT_FREE,
         "abc",
         3,
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
         "abc",
         2,
         false},
        {"End of a full field is its last place",
         EDIT_FREE,
         "abc",
         3,
         {KEY_HOME, KEY_END},
         "abc",
         2,
         false},
        {"Ctrl+Left to the word before",
         EDIT_FREE,
         "one two",
         10,
         {KEY_CTRL_LEFT},
         "one two",
         4,
         false},
        {"Ctrl+Left over blanks too",
         EDIT_FREE,
         "one two",
         10,
         {KEY_CTRL_LEFT, KEY_CTRL_LEFT},
         "one two",
         0,
         false},
        {"Ctrl+Left at the start stays",
         EDIT_FREE,
         "one",
         10,
         {KEY_HOME, KEY_CTRL_LEFT},
         "one",
         0,
         false},
        {"Ctrl+Right to the next word",
         EDIT_FREE,
         "one  two",
         10,
         {KEY_HOME, KEY_CTRL_RIGHT},
         "one  two",
         5,
         false},
        {"Ctrl+Right from the last word to the length",
         EDIT_FREE,
         "one two",
         10,
         {KEY_HOME, KEY_CTRL_RIGHT, KEY_CTRL_RIGHT},
         "one two",
         7,
         false},
        {"Ctrl+Right in a full field lands on the last place",
         EDIT_FREE,
         "ab cd",
         5,
         {KEY_HOME, KEY_CTRL_RIGHT, KEY_CTRL_RIGHT},
         "ab cd",
         4,
         false},
    };
    for (const Case& c : cases)
        run(c);
}

// These keys are kept out of the tables because run accepts no result above 0, and here the exact
// code matters, since the caller acts on it.
TEST(EditKeys, KeysThatEndTheEditOrAskTheCaller) {
    struct End {
        KeyCode key;
        int16_t result;
    };
    // 48E0h is the Up key in its second form, with E0h instead of 0 as the low byte. It must give
    // the same result as KEY_UP.
    for (const End& e :
         {End{KEY_ENTER, EDIT_END_ENTER}, End{KEY_ESCAPE, EDIT_END_ESCAPE},
          End{KEY_UP, EDIT_END_UP}, End{KEY_DOWN, EDIT_END_DOWN}, End{KEY_PGUP, EDIT_END_PGUP},
          End{KEY_PGDN, EDIT_END_PGDN}, End{0x48E0, EDIT_END_UP}, End{KEY_F1, EDIT_HELP},
          End{KEY_INS, EDIT_INSERT_TOGGLED}}) {
        // A new buffer for each key, so that no key meets a state left by the one before, such as
        // the insert mode switched by KEY_INS.
        EditBuffer b;
        edit_buffer_start(b, EDIT_FREE, "x", 4);
        EXPECT_EQ(press(b, e.key), e.result) << std::hex << e.key;
    }
    // The loop saw only the result code of Ins. Here the flag itself is checked, and the second
    // press must switch it off again.
    EditBuffer b;
    edit_buffer_start(b, EDIT_FREE, "", 4);
    press(b, KEY_INS);
    EXPECT_TRUE(b.insert);
    press(b, KEY_INS);
    EXPECT_FALSE(b.insert);
}

TEST(EditKeys, ModeOutsideTheRangeIsFree) {
    EditBuffer b;
    edit_buffer_start(b, 12, "", 5);
    EXPECT_EQ(b.mode, EDIT_FREE);
    // A lower-case letter is typed on purpose: a mode that stores capitals would give "A", so this
    // shows that the buffer also behaves as free, beyond the value kept in b.mode.
    press(b, ch('a'));
    EXPECT_EQ(b.value(), "a");
}

} // namespace
