// The built-in table: its contents against the readable source, the scrambling in the program
// and the unscrambling once a run.
#include "data/registry.h"
#include "platform/heap.h"
#include "platform/reset.h"
#include "search/crypt.h"
#include "search/known_table.h"
#include "search/search_data.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the readable list. It has no id of its own: the entry's position, counted from 1, is
// the id in the program's table.
struct SourceEntry {
    std::string title, program;
    bool pause;
    int memory, min_size, max_size;
};

// Reads the tab-separated list in file order. A file that cannot be opened gives an empty vector,
// which the checks for 358 entries catch.
std::vector<SourceEntry> read_source() {
    std::ifstream in(std::string(TVFC_SOURCE_DIR) + "/search/known_apps.tsv");
    std::vector<SourceEntry> out;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and comments take no place in the result, so they do not shift the ids.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        SourceEntry e;
        std::string pause, mem, lo, hi;
        std::getline(s, e.title, '\t');
        std::getline(s, e.program, '\t');
        std::getline(s, pause, '\t');
        std::getline(s, mem, '\t');
        std::getline(s, lo, '\t');
        std::getline(s, hi, '\t');
        // Only a plain "T" means pause; any other text counts as no.
        e.pause = pause == "T";
        // stoi throws on a field without a number, so a damaged line fails the test instead of
        // passing as 0.
        e.memory = std::stoi(mem);
        e.min_size = std::stoi(lo);
        e.max_size = std::stoi(hi);
        out.push_back(e);
    }
    return out;
}

// XOR with the same key undoes itself, so this serves both ways. It works on a copy and does not
// call crypt_toggle, so neither the table nor the toggle count changes.
std::string unscrambled(const char* s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ CRYPT_KEY);
    return out;
}

// The machine reset puts the table back into the state the program starts with (scrambled).
using KnownTable = MachineTest;

TEST_F(KnownTable, SourceHoldsTheRequiredMixOfEntries) {
    auto src = read_source();
    ASSERT_EQ(src.size(), 358u);
    int paused = 0, low_memory = 0;
    for (const auto& e : src) {
        SCOPED_TRACE(e.title);
        // A bool adds as 0 or 1, which makes this a count of the pausing entries.
        paused += e.pause;
        if (e.memory != 640) {
            ++low_memory;
            EXPECT_GE(e.memory, 48);
            EXPECT_LE(e.memory, 512);
        }
        EXPECT_GE(e.min_size, 0);
        EXPECT_LE(e.min_size, 600);
        EXPECT_LE(e.max_size, 5000);
        EXPECT_LE(e.min_size, e.max_size);
        // A title byte equal to the key would scramble to 0 and end the stored string early.
        EXPECT_EQ(e.title.find((char)CRYPT_KEY), std::string::npos);
        // Program names keep to the DOS form of up to 8 characters, a dot and up to 3 more. For
        // "A.EXE" the dot is at 1 and 5 - 1 - 1 = 3 characters follow.
        auto dot = e.program.find('.');
        ASSERT_NE(dot, std::string::npos);
        EXPECT_LE(dot, 8u);
        EXPECT_LE(e.program.size() - dot - 1, 3u);
    }
    EXPECT_EQ(paused, 12);
    // 179 is half of 358.
    EXPECT_LT(low_memory, 179) << "memory is 640 for most entries";
}

TEST_F(KnownTable, ProgramHoldsEveryEntryScrambledWithSentinels) {
    auto src = read_source();
    ASSERT_EQ(src.size(), 358u);
    EXPECT_EQ(known_app(0)->id, -1);
    EXPECT_EQ(known_app(359)->id, -1);
    EXPECT_EQ(known_app(360), nullptr);
    EXPECT_EQ(known_app(-1), nullptr);
    for (int16_t i = 1; i <= 358; ++i) {
        const KnownApp* r = known_app(i);
        const SourceEntry& e = src[static_cast<std::size_t>(i - 1)];
        SCOPED_TRACE(e.title);
        EXPECT_EQ(r->id, i);
        EXPECT_STRNE(r->name, e.title.c_str()) << "stored scrambled";
        EXPECT_EQ(unscrambled(r->name), e.title);
        EXPECT_EQ(unscrambled(r->program), e.program);
        EXPECT_EQ(r->pause, e.pause);
        EXPECT_EQ(r->memory, e.memory);
        EXPECT_EQ(r->min_size, e.min_size);
        EXPECT_EQ(r->max_size, e.max_size);
    }
}

TEST_F(KnownTable, SearchDataUnscramblesEachEntryExactlyOnce) {
    auto src = read_source();
    long before = crypt_toggle_count();
    build_search_data(false, false);
    EXPECT_EQ(crypt_toggle_count() - before, 2 * 358);
    build_search_data(false, false); // a second build must not scramble them again
    EXPECT_EQ(crypt_toggle_count() - before, 2 * 358);
    for (int16_t i = 1; i <= 358; ++i) {
        EXPECT_EQ(known_app(i)->name, src[static_cast<std::size_t>(i - 1)].title);
        EXPECT_EQ(known_app(i)->program, src[static_cast<std::size_t>(i - 1)].program);
    }
}

TEST_F(KnownTable, ResetScramblesTheTableAgain) {
    auto src = read_source();
    build_search_data(false, false);
    ASSERT_EQ(known_app(1)->name, src[0].title);
    machine_reset();
    EXPECT_EQ(unscrambled(known_app(1)->name), src[0].title);
    EXPECT_EQ(unscrambled(known_app(358)->program), src[357].program);
    EXPECT_EQ(wanted_chain(PROGRAM_KIND_EXE, 'w'), nullptr) << "the indexes are gone";
    // The count is taken after the reset, so only the toggles of the new build are measured.
    long before = crypt_toggle_count();
    build_search_data(false, false);
    EXPECT_EQ(crypt_toggle_count() - before, 2 * 358) << "the next run unscrambles again";
    EXPECT_EQ(known_app(1)->name, src[0].title);
}

TEST_F(KnownTable, NameSearchAndLearnedOnlyLeaveTheTableScrambled) {
    // The two passes set one flag each: true gives (false, true) for the name search, false gives
    // (true, false) for learned only.
    for (bool name_search : {true, false}) {
        SCOPED_TRACE(name_search ? "name search" : "learned only");
        // Each pass starts from a fresh table, so the first cannot affect what the second finds.
        machine_reset();
        long before = crypt_toggle_count();
        build_search_data(!name_search, name_search);
        EXPECT_EQ(crypt_toggle_count(), before);
        EXPECT_EQ(unscrambled(known_app(1)->name), read_source()[0].title);
        EXPECT_EQ(wanted_chain(PROGRAM_KIND_EXE, 'w'), nullptr);
    }
}

// The program's bytes without its debugging information and its machine code: the first holds
// compiler data, the second addresses, in which a short title such as "ZZT" can turn up by
// chance (an instrumented build's code held "ZZT\0" as an offset).
std::string program_bytes(const std::string& path) {
    const std::string stripped = ::testing::TempDir() + "Tvfcsrch.nodebug";
    const std::string cmd =
        "objcopy --strip-debug -R .text '" + path + "' '" + stripped + "' 2>/dev/null";
    const bool have_stripped = std::system(cmd.c_str()) == 0;
    std::ifstream in(have_stripped ? stripped : path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (have_stripped) std::remove(stripped.c_str());
    return bytes;
}

TEST(KnownTableBinary, NoPlainTitleOrProgramNameInTheProgram) {
    const std::string path = std::string(TVFC_BIN_DIR) + "/Tvfcsrch";
    // A missing or nearly empty file would contain no names either, so the searches below would
    // pass without having tested anything.
    ASSERT_TRUE(std::ifstream(path).good()) << "the program is built before the tests";
    const std::string bytes = program_bytes(path);
    ASSERT_GT(bytes.size(), 10000u);
    auto src = read_source();
    std::string first_scrambled = unscrambled(src[0].title.c_str()); // toggling scrambles too
    // Finding a scrambled title proves that the search looks at a file that really holds the
    // table.
    EXPECT_NE(bytes.find(first_scrambled), std::string::npos) << "the table is in the program";
    for (const auto& e : src) {
        EXPECT_EQ(bytes.find(e.title), std::string::npos) << e.title;
        EXPECT_EQ(bytes.find(e.program), std::string::npos) << e.program;
    }
}

TEST(CryptToggle, TogglesInPlaceAndBack) {
    // Arrays and not pointers to literals, because the toggle writes into the string it is given.
    char text[] = "WordPerfect 5.1";
    char empty[] = "";
    // Null is refused with -1, while an empty string is valid and stays empty.
    EXPECT_EQ(crypt_toggle(nullptr), -1);
    EXPECT_EQ(crypt_toggle(empty), 0);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(crypt_toggle(text), 0);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 'W' ^ CRYPT_KEY);
    EXPECT_EQ(std::strlen(text), 15u) << "no scrambled byte is zero";
    EXPECT_EQ(crypt_toggle(text), 0);
    EXPECT_STREQ(text, "WordPerfect 5.1");
}

TEST(CryptToggle, KeyByteInAPlainStringEndsWithTheAssertion) {
    // In this style the child process starts the test program anew instead of carrying on from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The key byte in the middle would turn into 0 and cut off the 'B', so the toggle has to stop
    // with an assertion.
    char bad[] = {'A', static_cast<char>(CRYPT_KEY), 'B', 0};
    // The assertion ends a child process, not the test run. The pattern is anchored at both ends,
    // so the child may print nothing besides these two lines.
    EXPECT_EXIT(crypt_toggle(bad), ::testing::ExitedWithCode(3),
                "^Assertion failed: \\*p != CRYPT_KEY, file crypt\\.cpp, line [0-9]+\n"
                "Abnormal program termination\r\n$");
}

} // namespace
