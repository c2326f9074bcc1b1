// The one case rule: only A to Z fold, and every comparer folds by it.
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ascii, OnlyTheLettersAToZHaveACase) {
    for (int c = 0; c < 256; ++c) {
        const auto u = static_cast<unsigned char>(c);
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(ascii_upper(u), lower ? c - 32 : c) << c;
        EXPECT_EQ(ascii_lower(u), upper ? c + 32 : c) << c;
        EXPECT_EQ(ascii_is_letter(u), lower || upper) << c;
    }
}

TEST(Ascii, ComparersFoldTheSameWay) {
    struct Case {
        const char* a;
        const char* b;
        int order; // sign of ascii_compare_fold(a, b)
    };
    const Case cases[] = {
        {"", "", 0},
        {"wp.exe", "WP.EXE", 0},
        {"Zork", "apple", 1},       // folded: ZORK after APPLE
        {"abc", "ABCD", -1},        // a prefix first
        {"a_b", "aZb", 1},          // '_' (5Fh) after 'Z' (5Ah), not after 'z'
        {"caf\x82", "CAF\x90", -1}, // code page letters have no case here
        {"\xff", "a", 1},           // bytes compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int ab = ascii_compare_fold(c.a, c.b), ba = ascii_compare_fold(c.b, c.a);
        EXPECT_EQ((ab > 0) - (ab < 0), c.order);
        EXPECT_EQ((ba > 0) - (ba < 0), -c.order);
        EXPECT_EQ(ascii_equal_fold(c.a, c.b), c.order == 0);
    }
    EXPECT_TRUE(ascii_starts_with_fold("Ferncast DOS", "FERNCAST"));
    EXPECT_TRUE(ascii_starts_with_fold("x", ""));
    EXPECT_FALSE(ascii_starts_with_fold("FERN", "FERNCAST"));
    EXPECT_EQ(ascii_view(nullptr), "");
}

} // namespace
