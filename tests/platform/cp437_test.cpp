// Code page 437 and the one UTF-8 codec: decoding by RFC 3629, and text both ways.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesEachFormAndRefusesWhatIsNotUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        Utf8Status status;
        uint32_t cp;
        std::size_t len;
    };
    const Case cases[] = {
        {"ASCII", "A", Utf8Status::OK, 'A', 1},
        {"two bytes", "\xc3\xa9z", Utf8Status::OK, 0xE9, 2},
        {"three bytes", "\xe2\x95\x90", Utf8Status::OK, 0x2550, 3},
        {"four bytes", "\xf0\x9f\x98\x80", Utf8Status::OK, 0x1F600, 4},
        {"highest code point", "\xf4\x8f\xbf\xbf", Utf8Status::OK, 0x10FFFF, 4},
        {"stray continuation", "\x80", Utf8Status::BAD, 0, 1},
        {"overlong lead C0", "\xc0\x80", Utf8Status::BAD, 0, 1},
        {"overlong lead C1", "\xc1\x81", Utf8Status::BAD, 0, 1},
        {"overlong three", "\xe0\x80\x80", Utf8Status::BAD, 0, 1},
        {"overlong four", "\xf0\x80\x80\x80", Utf8Status::BAD, 0, 1},
        {"surrogate", "\xed\xa0\x80", Utf8Status::BAD, 0, 1},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", Utf8Status::BAD, 0, 1},
        {"lead F5", "\xf5\x80\x80\x80", Utf8Status::BAD, 0, 1},
        {"lead F8", "\xf8\x80\x80", Utf8Status::BAD, 0, 1},
        {"lead FF", "\xff", Utf8Status::BAD, 0, 1},
        {"broken after one",
         "\xc3"
         "A",
         Utf8Status::BAD, 0, 1},
        {"broken after two",
         "\xe2\x95"
         "A",
         Utf8Status::BAD, 0, 2},
        {"ends after one of two", "\xc3", Utf8Status::SHORT, 0, 1},
        {"ends after two of three", "\xe2\x95", Utf8Status::SHORT, 0, 2},
        {"ends after three of four", "\xf0\x9f\x98", Utf8Status::SHORT, 0, 3},
    };
    for (const Case& c : cases) {
        Utf8Char u = utf8_decode(c.bytes);
        EXPECT_EQ(u.status, c.status) << c.what;
        EXPECT_EQ(u.len, c.len) << c.what;
        if (c.status == Utf8Status::OK) {
            EXPECT_EQ(u.cp, c.cp) << c.what;
        }
    }
}

TEST(Utf8, AppendIsTheInverseOfDecode) {
    for (uint32_t cp : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string s;
        utf8_append(s, cp);
        Utf8Char u = utf8_decode(s);
        EXPECT_EQ(u.status, Utf8Status::OK) << cp;
        EXPECT_EQ(u.cp, cp);
        EXPECT_EQ(u.len, s.size());
    }
}

TEST(Cp437Text, FromUtf8MarksWhatHasNoByteOncePerCharacterOrBrokenByte) {
    struct Case {
        std::string utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xc3\xa9", "caf\x82"},               // e-acute is 82h
        {"\xe2\x95\x90\xe2\x95\x97", "\xcd\xbb"}, // double box lines
        {"\xe2\x98\xba", "_"},                    // a glyph of a control byte has no byte here
        {"\xf0\x9f\x98\x80x", "_x"},              // a valid character without a byte: one mark
        {"bad\xff", "bad_"},                      // a byte that is not UTF-8: one mark
        {"\xe2\x95"
         "A",
         "__A"},                  // a broken sequence: one mark a byte
        {"\xed\xa0\x80", "___"},  // a surrogate is not UTF-8
        {"end\xe2\x95", "end__"}, // cut at the end
        {"\x01\x1f", "\x01\x1f"}, // control bytes stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_text_from_utf8(c.utf8, '_'), c.cp437) << c.utf8;
}

TEST(Cp437Text, ToUtf8KeepsAsciiAndControlBytesAndShowsTheRestAsGlyphs) {
    EXPECT_EQ(cp437_text_to_utf8("A\x01\x82\xcd"), "A\x01\xc3\xa9\xe2\x95\x90");
    // Every byte from 80h up comes back through the other direction.
    for (int b = 0x80; b < 0x100; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437_text_from_utf8(cp437_text_to_utf8(one), '?'), one) << b;
    }
}

} // namespace
