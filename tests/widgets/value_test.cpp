// Typed values: text in, value or refusal out, value back to text; and the bounds.
#include "widgets/edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads `text` as `type` into a zeroed cell and shows the result as text again.
struct Conversion {
    int16_t result;
    std::string back; // the stored value as text; "" when refused
};

// Runs a text through text_to_value and, if accepted, back through value_to_text, so one case
// covers both directions. The cell starts zeroed so that a refusal can be checked: after a result
// other than 1, all 16 bytes must still be 0.
Conversion convert(int16_t type, const char* text) {
    unsigned char cell[16] = {};
    const int16_t r = text_to_value(type, text, cell);
    if (r != 1) {
        for (unsigned char c : cell)
            EXPECT_EQ(c, 0) << "a refused value stores nothing";
        return {r, ""};
    }
    char out[VALUE_TEXT_SIZE];
    EXPECT_EQ(value_to_text(type, cell, out, sizeof out), 1);
    return {r, out};
}

struct Case {
    int16_t type;
    const char* text;
    // 1 when the type takes the text, -2 when the text is no value of the type or lies outside its
    // range, -3 when the type number is not one that can be converted.
    int16_t result;
    const char* back;
};

TEST(ValueText, EachTypeFromTextAndBack) {
    // The numeric cases sit on both sides of the limits: 32767 is taken as INT16 and 32768
    // refused. For FLOAT, 4e38 is above the largest float (about 3.4e38) and 1e-39 below the
    // smallest normal one (about 1.2e-38), so both are refused. Floats come back with six
    // significant digits, which turns 123456789 into 1.23457e+08.
    const std::vector<Case> cases = {
        {BYTE, "0", 1, "0"},
        {BYTE, "255", 1, "255"},
        {BYTE, "300", -2, ""},
        {BYTE, "-5", -2, ""}, // must begin with a digit
        {BYTE, " 5", -2, ""},
        {BYTE, "", -2, ""},
        {BYTE, "12.7", 1, "12"}, // read as a decimal number: the rest is not looked at
        {BYTE, "99999999999999999999", -2, ""},
        {INT16, "-5", 1, "-5"},
        {INT16, "-32768", 1, "-32768"},
        {INT16, "32767", 1, "32767"},
        {INT16, "32768", -2, ""},
        {INT16, "-32769", -2, ""},
        {INT16, "  +42", 1, "42"},
        {INT16, "-", -2, ""},
        {INT16, ".5", -2, ""},
        {SHORT, "-7", 1, "-7"},
        {WORD, "1000", 1, "1000"},
        {LONG, "-2147483648", 1, "-2147483648"},
        {LONG, "2147483648", -2, ""},
        {DWORD, "4294967295", 1, "4294967295"},
        {DWORD, "-1", -2, ""},
        {FLOAT, "1.5", 1, "1.5"},
        {FLOAT, "-0.25", 1, "-0.25"},
        {FLOAT, "0", 1, "0"},
        {FLOAT, "123456789", 1, "1.23457e+08"},
        {FLOAT, "3e38", 1, "3e+38"},
        {FLOAT, "4e38", -2, ""},
        {FLOAT, "1e-39", -2, ""},
        {FLOAT, "abc", -2, ""},
        {FLOAT, "", -2, ""},
        {FLOAT, "inf", -2, ""},
        {FLOAT, "nan", -2, ""},
        {TEXT, "C:\\DOS", 1, "C:\\DOS"},
        {TEXT, "", 1, ""},
        {2, "1", -3, ""},
        {0, "1", -3, ""},
        {17, "1", -3, ""},
        {-1, "1", -3, ""},
        {12, "1", 1, ""}, // passed through: nothing stored, nothing shown
    };
    for (const Case& c : cases) {
        const Conversion got = convert(c.type, c.text);
        EXPECT_EQ(got.result, c.result) << c.type << " \"" << c.text << "\"";
        EXPECT_EQ(got.back, c.back) << c.type << " \"" << c.text << "\"";
    }
}

TEST(ValueText, ValuesAsText) {
    uint8_t b = 200;
    int16_t i = -32768;
    // 0.1 has no exact float; the six digits shown round the difference away.
    float f = 0.1f;
    // Above 2147483647, so reading the cell as signed would show a negative number.
    uint32_t d = 4000000000u;
    char out[VALUE_TEXT_SIZE];
    ASSERT_EQ(value_to_text(BYTE, &b, out, sizeof out), 1);
    EXPECT_STREQ(out, "200");
    ASSERT_EQ(value_to_text(INT16, &i, out, sizeof out), 1);
    EXPECT_STREQ(out, "-32768");
    ASSERT_EQ(value_to_text(FLOAT, &f, out, sizeof out), 1);
    EXPECT_STREQ(out, "0.1");
    ASSERT_EQ(value_to_text(DWORD, &d, out, sizeof out), 1);
    EXPECT_STREQ(out, "4000000000");
    EXPECT_EQ(value_to_text(2, &b, out, sizeof out), -3);
    // A missing value and an output without room are both refused with -1, apart from the -3 for
    // an unknown type.
    EXPECT_EQ(value_to_text(BYTE, nullptr, out, sizeof out), -1);
    EXPECT_EQ(value_to_text(BYTE, &b, out, 0), -1);
    // A text longer than the room is cut, never overrun.
    char small[4];
    // Room for 4 bytes holds three characters and the ending zero; the cut still counts as
    // success.
    EXPECT_EQ(value_to_text(TEXT, "abcdef", small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
}

TEST(ValueBounds, ComparedAsEachTypeIs) {
    uint8_t b_lo = 10, b_hi = 200, b = 201;
    EXPECT_FALSE(value_in_bounds(BYTE, &b, &b_lo, &b_hi));
    b = 200;
    EXPECT_TRUE(value_in_bounds(BYTE, &b, &b_lo, &b_hi)); // bounds are inclusive
    b = 9;
    EXPECT_FALSE(value_in_bounds(BYTE, &b, &b_lo, &b_hi));

    // Taken as unsigned, -11 would be 65525 and the bounds would be 65526 and 10, so no value
    // could lie between them.
    int16_t i_lo = -10, i_hi = 10, i = -11;
    EXPECT_FALSE(value_in_bounds(INT16, &i, &i_lo, &i_hi)); // signed, not as 65525
    i = -10;
    EXPECT_TRUE(value_in_bounds(INT16, &i, &i_lo, &i_hi));
    // A null bound sets no limit.
    EXPECT_TRUE(value_in_bounds(INT16, &i, nullptr, nullptr));

    // As a signed number 3000000000 would be -1294967296, below the lower bound of 0, and the
    // check would fail.
    uint32_t d_lo = 0, d_hi = 3000000000u, d = 2999999999u;
    EXPECT_TRUE(value_in_bounds(DWORD, &d, &d_lo, &d_hi)); // unsigned, not negative
    int32_t l_lo = -100000, l_hi = 100000, l = 100001;
    EXPECT_FALSE(value_in_bounds(LONG, &l, &l_lo, &l_hi));

    // Text and floats have no bounds.
    float f = 1e30f, f_lo = 0, f_hi = 1;
    EXPECT_TRUE(value_in_bounds(FLOAT, &f, &f_lo, &f_hi));
}

TEST(ValueMode, SettingOutsideTheRangeGivesFree) {
    // edit_mode_set returns the mode it replaces. The mode outlives the test, so the old one is
    // kept here and put back at the end.
    const int16_t old = edit_mode_set(EDIT_PATH);
    EXPECT_EQ(edit_mode_get(), EDIT_PATH);
    // 8 is out of range, yet the call still returns the mode that was set; only the new mode falls
    // back to EDIT_FREE.
    EXPECT_EQ(edit_mode_set(8), EDIT_PATH);
    EXPECT_EQ(edit_mode_get(), EDIT_FREE);
    edit_mode_set(-1);
    EXPECT_EQ(edit_mode_get(), EDIT_FREE);
    edit_mode_set(old);
}

} // namespace
