// The line editor on the screen with real keys, and the typed edit above it.
#include "field_fixture.h"

#include "screen/cursor.h"
#include "widgets/edit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using EditLineTest = FieldTest;

constexpr uint8_t ATTR = 39; // colour index of the input box's field

// The hook takes no arguments and so reports through this global. A test clears it first, because
// entries from an earlier test would still be there.
std::vector<int16_t> g_shapes; // the cursor shape at each key read

void record_shape() {
    g_shapes.push_back(cursor_shape());
}

TEST_F(EditLineTest, DriveLetterReplacedByTheFirstKey) {
    char text[2] = "C";
    keys("5 d Enter"); // the digit is refused and leaves the first-key flag on
    EXPECT_EQ(edit_line(EDIT_LETTER, text, "%[C-Z]c", 5, 10, 1, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_STREQ(text, "D");
    EXPECT_EQ(row_text(5, 10, 1), "D");
    EXPECT_EQ(attr_at(5, 10), color_attr[ATTR]);
}

std::vector<int16_t> g_cols; // the cursor column at each key read
void record_col() {
    int16_t r = 0, c = 0;
    cursor_get_pos(&r, &c);
    // -1 marks a read with the cursor outside row 3, so the right column in a wrong row cannot
    // pass.
    g_cols.push_back(r == 3 ? c : -1);
}

TEST_F(EditLineTest, FieldIsShownPaddedAndTheCursorFollows) {
    char text[11] = "ab";
    g_cols.clear();
    kbd_set_clock_hooks({record_col, nullptr, nullptr});
    keys("Left c Enter");
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 3, 20, 10, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_STREQ(text, "ac");
    // Twelve columns are read for a field of ten: the two behind it must still be blank.
    EXPECT_EQ(row_text(3, 20, 12), "ac        " + std::string(2, ' '));
    // The field starts at column 20: behind "ab" the cursor is at 22, Left takes it to 21, and c
    // overwrites b and moves it back to 22.
    EXPECT_EQ(g_cols, (std::vector<int16_t>{22, 21, 22}));
    // The shape it came with (hidden) is back, which parks the cursor.
    EXPECT_EQ(cursor_shape(), CURSOR_HIDDEN);
}

TEST_F(EditLineTest, EscapeShowsAndReturnsTheTextItBeganWith) {
    char text[9] = "old";
    keys("\"new one\" Esc");
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 1, 0, 8, ATTR, nullptr), EDIT_END_ESCAPE);
    EXPECT_STREQ(text, "old");
    // The blanks matter: "new one" was longer than "old", so its tail has to be painted over too.
    EXPECT_EQ(row_text(1, 0, 8), "old     ");
}

TEST_F(EditLineTest, KeysThatLeaveTheFieldCutTheTextAtItsLength) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    for (const Case& c : {Case{"Up", EDIT_END_UP}, Case{"Down", EDIT_END_DOWN},
                          Case{"PgUp", EDIT_END_PGUP}, Case{"PgDn", EDIT_END_PGDN}}) {
        char text[9] = "abcdef";
        // Home turns off the first-key flag, C-End cuts at place 0, and Right cannot move because
        // the length is 0. Unlike Escape, the leaving keys hand back the edited text, without its
        // padding.
        keys((std::string("Home C-End Right ") + c.keys).c_str()); // cut to "" at the start
        EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 8, ATTR, nullptr), c.result) << c.keys;
        EXPECT_STREQ(text, "") << c.keys;
    }
}

TEST_F(EditLineTest, CursorShapeFollowsInsertAndIsRestored) {
    cursor_set_shape(CURSOR_FULL_BLOCK);
    g_shapes.clear();
    kbd_set_clock_hooks({record_shape, nullptr, nullptr});
    char text[9] = "";
    keys("Ins a Ins b Enter");
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 8, ATTR, nullptr), EDIT_END_ENTER);
    // Recorded as each key arrives: the shape the previous key left.
    EXPECT_EQ(g_shapes,
              (std::vector<int16_t>{CURSOR_UNDERLINE, CURSOR_HALF_BLOCK, CURSOR_HALF_BLOCK,
                                    CURSOR_UNDERLINE, CURSOR_UNDERLINE}));
    // The shape set before the call comes back, not the underline the editing ended with.
    EXPECT_EQ(cursor_shape(), CURSOR_FULL_BLOCK);
    EXPECT_STREQ(text, "ab");
}

int g_help_calls = 0;
int16_t g_shape_in_help = -5;
void help_hook() {
    ++g_help_calls;
    g_shape_in_help = cursor_shape();
}

TEST_F(EditLineTest, F1HidesTheCursorForTheHookAndGivesItBack) {
    g_help_calls = 0;
    char text[9] = "abc";
    g_shapes.clear();
    kbd_set_clock_hooks({record_shape, nullptr, nullptr});
    keys("Ins F1 x Enter");
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 8, ATTR, help_hook), EDIT_END_ENTER);
    EXPECT_EQ(g_help_calls, 1);
    EXPECT_EQ(g_shape_in_help, CURSOR_HIDDEN);
    // The reads are Ins, F1, x, so entry 2 is the first one after the hook ran. Ins also turned
    // the first-key flag off, which is why x is appended to "abc" below.
    EXPECT_EQ(g_shapes.at(2), CURSOR_HALF_BLOCK) << "the insert cursor is back after F1";
    EXPECT_STREQ(text, "abcx");
    keys("F1 Enter"); // without a hook F1 does nothing
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 8, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_STREQ(text, "abcx");
}

TEST_F(EditLineTest, TooLongTextOrTooWideFieldIsRefused) {
    std::string long_text(81, 'x');
    std::vector<char> buf(long_text.begin(), long_text.end());
    buf.push_back('\0');
    // The limit of 80 is on the text itself, whatever the width: 81 characters are refused for a
    // field of 10. No keys are queued for the refused calls, as they have to return before reading
    // one.
    EXPECT_EQ(edit_line(EDIT_FREE, buf.data(), "%s", 0, 0, 10, ATTR, nullptr), -9);
    char text[90] = "ok";
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 81, ATTR, nullptr), -9);
    EXPECT_EQ(edit_line(EDIT_FREE, text, "%s", 0, 0, 0, ATTR, nullptr), -9);
    EXPECT_EQ(edit_line(EDIT_FREE, nullptr, "%s", 0, 0, 5, ATTR, nullptr), -1);
    std::string eighty(80, 'y');
    std::vector<char> b80(eighty.begin(), eighty.end());
    b80.push_back('\0');
    keys("Enter");
    // The largest size accepted, 80 characters in 80 columns; the array needs 81 bytes for the
    // terminating zero.
    EXPECT_EQ(edit_line(EDIT_FREE, b80.data(), "%s", 0, 0, 80, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_EQ(std::string(b80.data()), eighty);
}

TEST_F(EditLineTest, TypedValuesRefusedOrOutOfBoundsComeBack) {
    struct Case {
        const char* keys;
        int16_t result;
        uint8_t after;
    };
    const uint8_t lo = 1, hi = 200;
    // The upper bound itself is allowed: 200 is stored, 201 is not, and 0 lies below lo. 300 and
    // -5 do not fit a byte at all. Refused input returns -2 and leaves the 7 in place.
    for (const Case& c :
         {Case{"\"300\" Enter", -2, 7}, Case{"\"-5\" Enter", -2, 7}, Case{"\"201\" Enter", -2, 7},
          Case{"0 Enter", -2, 7}, Case{"\"200\" Down", EDIT_END_DOWN, 200},
          Case{"\"12\" Esc", EDIT_END_ESCAPE, 7}}) {
        uint8_t v = 7;
        keys(c.keys);
        EXPECT_EQ(edit_value(BYTE, &v, &lo, &hi, 0, 0, 5, ATTR, nullptr), c.result) << c.keys;
        EXPECT_EQ(v, c.after) << c.keys;
    }
}

TEST_F(EditLineTest, Int16TakesSignsAndRefusesPastItsRange) {
    struct Case {
        const char* keys;
        int16_t result;
        int16_t after;
    };
    // -32768 is the lowest int16 and just fills the six columns; 32768 is one too many. Conversion
    // stops at the second sign, so "1-2" is stored as 1. The two Backspaces take both digits of
    // 99, and the empty text gives -2. Right turns off the first-key flag, so 1 goes behind 99 and
    // makes 991.
    for (const Case& c : {Case{"\"-5\" Enter", EDIT_END_ENTER, -5},
                          Case{"\"-32768\" Enter", EDIT_END_ENTER, -32768},
                          Case{"\"32768\" Enter", -2, 99}, Case{"\"1-2\" Enter", EDIT_END_ENTER, 1},
                          Case{"a Bksp Bksp Enter", -2, 99}, // a refused letter, then emptied
                          Case{"Right 1 Enter", EDIT_END_ENTER, 991}}) {
        int16_t v = 99;
        keys(c.keys);
        EXPECT_EQ(edit_value(INT16, &v, nullptr, nullptr, 0, 0, 6, ATTR, nullptr), c.result)
            << c.keys;
        EXPECT_EQ(v, c.after) << c.keys;
    }
}

TEST_F(EditLineTest, ByteValueTouchesOnlyItsOwnByte) {
    // guard lies directly behind v, as bytes need no padding. Storing 250 as 16 bits, low byte
    // first, would put 0 over the 0xA5 in guard[0].
    struct {
        uint8_t v = 5;
        uint8_t guard[15] = {0xA5, 0xA5, 0xA5};
    } cell;
    keys("\"250\" Enter");
    EXPECT_EQ(edit_value(BYTE, &cell.v, nullptr, nullptr, 0, 0, 3, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_EQ(cell.v, 250);
    EXPECT_EQ(cell.guard[0], 0xA5);
    keys("\"999\" Enter");
    EXPECT_EQ(edit_value(BYTE, &cell.v, nullptr, nullptr, 0, 0, 3, ATTR, nullptr), -2);
    EXPECT_EQ(cell.v, 250);
    EXPECT_EQ(cell.guard[0], 0xA5);
}

TEST_F(EditLineTest, FloatOutsideItsRangeEndsTheEditButIsNotStored) {
    float f = 2.5f;
    keys("\"1.25\" Enter");
    EXPECT_EQ(edit_value(FLOAT, &f, nullptr, nullptr, 0, 0, 10, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_EQ(f, 1.25f);
    keys("\"5.0.0\" Enter"); // the number stops at the second point
    EXPECT_EQ(edit_value(FLOAT, &f, nullptr, nullptr, 0, 0, 10, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_EQ(f, 5.0f);
    keys("\"9e99\" Enter"); // 'e' is refused by the number mode: 999
    EXPECT_EQ(edit_value(FLOAT, &f, nullptr, nullptr, 0, 0, 10, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_EQ(f, 999.0f);
    keys("\"-\" Up"); // not a number: refused, no error, the key goes back
    // A lone minus gives the leaving key's own code here, while an int16 field that holds no
    // number gives -2. The result alone does not tell the caller that f kept its old value.
    EXPECT_EQ(edit_value(FLOAT, &f, nullptr, nullptr, 0, 0, 10, ATTR, nullptr), EDIT_END_UP);
    EXPECT_EQ(f, 999.0f);
}

TEST_F(EditLineTest, TextValueUsesTheEditingModeAndNumberModeCountsAsFree) {
    char path[16] = "C:\\";
    // The editing mode outlasts the call that sets it, so the old one is kept and put back at the
    // end for later tests.
    const int16_t old = edit_mode_set(EDIT_PATH);
    keys("End \"dos/bin\" Enter");
    // The filter acts on typed characters: the colon already in the text stays, though path mode
    // refuses a typed one. End turned off the first-key flag, so the typed part is added behind
    // "C:\" and does not replace it.
    EXPECT_EQ(edit_value(TEXT, path, nullptr, nullptr, 0, 0, 15, ATTR, nullptr), EDIT_END_ENTER);
    EXPECT_STREQ(path, "C:\\DOS\\BIN");
    edit_mode_set(EDIT_NUMBER);
    char name[10] = "";
    keys("\"Ann x\" Enter");
    EXPECT_EQ(edit_value(TEXT, name, nullptr, nullptr, 0, 0, 9, ATTR, nullptr), EDIT_END_ENTER);
    // Number mode proper would have refused the letters and the blank.
    EXPECT_STREQ(name, "Ann x");
    edit_mode_set(old);
}

} // namespace
