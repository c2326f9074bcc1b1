#include "widgets/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(MsgWrap, LinesOfTheWrapper) {
    struct Case {
        const char* text;
        int width, rows;
        Lines lines;
    };
    const Case cases[] = {
        // A line is cut back to a blank and keeps it; the next starts with the word.
        {"hello world foo", 10, 5, {"hello ", "world foo"}},
        // A word longer than the line is cut hard after width + 1 characters.
        {"abcdefghijklmnopqrstuvwxyz", 10, 5, {"abcdefghijk", "lmnopqrstuv", "wxyz"}},
        // Newlines end lines; a leading and a doubled newline give empty lines.
        {"\nfirst\n\nsecond", 20, 5, {"", "first", "", "second"}},
        // Blanks after a cut are skipped, and so is a newline right after them.
        {"0123456789   \nnext", 10, 5, {"0123456789 ", "next"}},
        // Fits exactly in width + 1: cut at the end, its trailing blank kept.
        {"aaaa bbbbb cc", 10, 5, {"aaaa bbbbb ", "cc"}},
        // Lines beyond max rows are dropped.
        {"one\ntwo\nthree\nfour", 40, 2, {"one", "two"}},
        {"anything", 40, 0, {}},
        {"", 40, 3, {}},
        {"tail\n", 40, 3, {"tail"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(msg_wrap_lines(c.text, c.width, c.rows), c.lines) << c.text;
}

TEST(MsgWrap, ErrorMessageWithAPathGivesThreeLines) {
    std::string text = "Error reading file:\nC:\\FERNCAST\\TVFCEXEC.LST\nError: No such file or "
                       "directory";
    Lines want = {"Error reading file:", "C:\\FERNCAST\\TVFCEXEC.LST",
                  "Error: No such file or directory"};
    EXPECT_EQ(msg_wrap_lines(text, 45, 7), want);
}

TEST(MsgWrap, LongTextWrapsWithinWidthPlusOne) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + " ";
    Lines lines = msg_wrap_lines(text, 35, 100);
    ASSERT_GT(lines.size(), 5u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 36u) << l;
        EXPECT_NE(l.front(), ' ') << l;
        joined += l;
    }
    EXPECT_EQ(joined, text); // nothing lost but nothing doubled: blanks stay at line ends
}

TEST(MsgWrap, TimeOfDayDifferenceCrossesMidnight) {
    TimeOfDay a{23, 59, 59, 90}, b{0, 0, 0, 10};
    EXPECT_EQ(msg_hundredths_between(a, b), 20);
    TimeOfDay c{10, 0, 0, 0}, d{10, 0, 2, 20};
    EXPECT_EQ(msg_hundredths_between(c, d), 220);
}

} // namespace
