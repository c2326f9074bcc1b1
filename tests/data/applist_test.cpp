/*
 * Checks how the application list is read from and written to its file. The tests put a list on
 * the test drive, read it by its DOS path, and compare the table, the captured error reports and
 * the bytes written back. The table and app_count are global, so tests that load repeatedly call
 * apps_free_all in between and clear the reports where they compare them. Some tests make the
 * drive or the allocator fail, and they lift that fault before checking the outcome.
 */
#include "data/applist.h"

#include "data/registry.h"
#include "data/test_support.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"

#include <cstring>
#include <filesystem>

namespace {
bool fs_exists(const std::string& p) {
    return std::filesystem::exists(p);
}
} // namespace

namespace {
// Serves as input and as expected output, so it must match the writer's header to the byte.
const std::string kHeader = "Ferncast DOS Tovanel Application File, Version 1\r\n";

class AppListTest : public DataTest {
  protected:
    // Leaves the list on the drive, so a later write_app_list to the same path replaces an
    // existing file.
    int16_t read(const std::string& body) {
        write_host(host("tvfcexec.lst"), body);
        return read_app_list("C:\\tvfcexec.lst");
    }
    std::string written() { return read_host(host("tvfcexec.lst")); }
};

// Empty entries hold their places, which is what keeps application 3 in slot 3.
TEST_F(AppListTest, RoundTripByteForByte) {
    const std::string file = kHeader +
                             " 1 \"WordPerfect 5.1\" \"WP.EXE\" \"c:\" \"\\WP51\\\" F 640\r\n"
                             " 0 EMPTY\r\n"
                             " 3 \"Lotus 1-2-3\" \"123.EXE\" NULL \"\\\" T 512\r\n"
                             " 0 EMPTY\r\n";
    EXPECT_EQ(read(file), 4);
    EXPECT_EQ(app_count, 4);
    EXPECT_TRUE(app_valid(1));
    EXPECT_FALSE(app_valid(2));
    EXPECT_TRUE(app_valid(3));
    // A backslash before the closing quote is plain text, not an escape: "\" reads as one
    // backslash.
    EXPECT_STREQ(app_get(3)->directory, "\\");
    // The bare word NULL stands for no string at all and comes back as a null pointer.
    EXPECT_EQ(app_get(3)->drive, nullptr);
    EXPECT_EQ(app_get(3)->pause, 1);
    EXPECT_EQ(app_get(3)->memory, 512);
    EXPECT_TRUE(reports().empty());
    // Reading returns the number of slots, 4; writing returns the number of valid applications, 2.
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 2);
    EXPECT_EQ(written(), file);
    EXPECT_EQ(read_host(host("tvfcexec.bak")), file);
}

// An empty list is a success with 0, distinct from the -1 of a file that cannot be used.
TEST_F(AppListTest, HeaderOnly) {
    EXPECT_EQ(read(kHeader), 0);
    EXPECT_EQ(app_count, 0);
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 0);
    EXPECT_EQ(written(), kHeader);
}

TEST_F(AppListTest, BadEntriesAreReportedAndSkipped) {
    const std::string file = kHeader + " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n"
                                       " 5 \"out of place\" \"B.EXE\" \"c:\" \"\\\" F 640\r\n"
                                       " 3 \"no memory\" \"C.EXE\" \"c:\" \"\\\" F\r\n"
                                       " 4 \"no pause\" \"D.EXE\" \"c:\" \"\\\"\r\n"
                                       "garbage\r\n"
                                       " 6 \"E\" \"E.EXE\" \"c:\" \\ F 1\r\n"
                                       " 7 \"last\" \"F.EXE\" \"c:\" \"\\\" F 640";
    EXPECT_EQ(read(file), 7);
    EXPECT_EQ(app_count, 7);
    for (int16_t i = 1; i <= 7; ++i)
        EXPECT_EQ(app_valid(i), i == 1) << i;
    // Entry 2 is missing here on purpose: its line reads well, and only its id of 5 in slot 2
    // makes it invalid.
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "Error reading execute program list entry 3\n",
                             "Error reading execute program list entry 4\n",
                             "Error reading execute program list entry 5\n",
                             "Error reading execute program list entry 6\n",
                             "Error reading execute program list entry 7\n",
                         }));
    // Strings read before the bad token go with the record (the sanitizer build checks).
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 1);
    // All six invalid slots are written as EMPTY, the misplaced entry 2 among them.
    EXPECT_EQ(written(), kHeader + " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n"
                                   " 0 EMPTY\r\n 0 EMPTY\r\n"
                                   " 0 EMPTY\r\n 0 EMPTY\r\n 0 EMPTY\r\n 0 EMPTY\r\n");
}

TEST_F(AppListTest, OverlongTitleIsCutNotLost) {
    // A name search title can be longer than a token holds: the entry stays, its name cut.
    const std::string title(120, 't');
    ASSERT_EQ(app_slot(1), 0);
    AppRecord* r = app_get(1);
    r->id = 1;
    // The name has to come from far_alloc, because the table owns it and apps_free_all releases
    // it.
    r->name = static_cast<char*>(far_alloc(title.size() + 1));
    std::strcpy(r->name, title.c_str());
    app_count = 1;
    ASSERT_EQ(write_app_list("C:\\tvfcexec.lst"), 1);
    // Empties the table so that the name compared below can only come from the file.
    apps_free_all();
    EXPECT_EQ(read_app_list("C:\\tvfcexec.lst"), 1);
    ASSERT_TRUE(app_valid(1));
    EXPECT_EQ(std::string(app_get(1)->name), title.substr(0, 99));
    EXPECT_TRUE(reports().empty());
}

TEST_F(AppListTest, ReadErrorIsReportedOnceAndEndsTheList) {
    std::string file = kHeader;
    // 300 entries make more than 10,000 bytes, so the drive fails in the middle of the list and
    // not before or after it.
    for (int i = 1; i <= 300; ++i) {
        file += ' ';
        file += std::to_string(i);
        file += " \"App\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n";
    }
    write_host(host("tvfcexec.lst"), file);
    // The drive stops answering after the open and a few buffer loads.
    plat_set_drive_fault(3, FAULT_NOT_READY, 3);
    int16_t n = read_app_list("C:\\tvfcexec.lst");
    plat_clear_faults();
    // Where the list breaks off depends on the buffer size, so only the bounds are checked. The
    // entry that failed is counted: with `n` slots, 1 to n - 1 are valid and slot `n` is not.
    ASSERT_GT(n, 1);
    ASSERT_LT(n, 300);
    EXPECT_EQ(app_count, n);
    EXPECT_EQ(reports(), std::vector<std::string>{"Error reading execute program list entry " +
                                                  std::to_string(n) + "\n"});
    for (int16_t i = 1; i < n; ++i)
        EXPECT_TRUE(app_valid(i)) << i;
    EXPECT_FALSE(app_valid(n));
}

// One limit for every reader and writer: a line of LIST_LINE_MAX characters reads whole, one
// character more makes the file unreadable rather than the rest of it a wrong entry.
TEST_F(AppListTest, LinesUpToTheLimitReadWholeALongerOneMakesTheFileUnreadable) {
    const std::string entry = " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640";
    const std::string next = " 2 \"C\" \"C.EXE\" \"c:\" \"\\\" F 640\r\n";
    for (std::size_t extra = 0; extra <= 1; ++extra) {
        SCOPED_TRACE(extra);
        apps_free_all();
        reports().clear();
        // The padding is spaces after the last field, so the length is the only thing that differs
        // between the two rounds.
        std::string line = entry + std::string(LIST_LINE_MAX - entry.size() + extra, ' ');
        // One character too many stops the reader at the first line, so the good second entry is
        // not reached.
        EXPECT_EQ(read(kHeader + line + "\r\n" + next), extra ? 1 : 2);
        EXPECT_EQ(list_read_state(), extra ? LIST_READ_UNREADABLE : LIST_READ_WHOLE);
        EXPECT_EQ(app_valid(2), extra == 0);
    }
    // The last line of a file, without its line end, at the limit and past it.
    for (std::size_t extra = 0; extra <= 1; ++extra) {
        apps_free_all();
        std::string line = entry + std::string(LIST_LINE_SIZE - 1 - entry.size() + extra, ' ');
        // The count is 1 in both rounds; only list_read_state tells a whole file from an
        // unreadable one.
        EXPECT_EQ(read(kHeader + line), 1);
        EXPECT_EQ(list_read_state(), extra ? LIST_READ_UNREADABLE : LIST_READ_WHOLE) << extra;
    }
}

// Texts are written as they are read back: cut to the longest a string token holds, so that
// no line an application list writer writes is longer than the readers take.
TEST_F(AppListTest, LongTextsAreWrittenCutAsTheyReadBack) {
    ASSERT_EQ(read(kHeader + " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n"), 1);
    const std::string long_text(600, 'x');
    // Swaps the strings inside a loaded record: the old one is freed first and the new one comes
    // from far_alloc, since the table will free it later.
    for (char** s : {&app_table[1]->name, &app_table[1]->directory}) {
        far_free(*s);
        *s = static_cast<char*>(far_alloc(long_text.size() + 1));
        std::memcpy(*s, long_text.c_str(), long_text.size() + 1);
    }
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 1);
    const std::string cut(LIST_STRING_MAX, 'x');
    EXPECT_EQ(written(), kHeader + " 1 \"" + cut + "\" \"A.EXE\" \"c:\" \"" + cut + "\" F 640\r\n");
    apps_free_all();
    // Reading the written text again shows that the cut entry fits the reader's line limit.
    EXPECT_EQ(read(written()), 1);
    EXPECT_EQ(list_read_state(), LIST_READ_WHOLE);
    EXPECT_EQ(app_get(1)->name, cut);
}

TEST_F(AppListTest, MissingFileAndWrongHeader) {
    EXPECT_EQ(read_app_list("C:\\NONE.LST"), -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{"Unable to open program file:\nC:\\NONE.LST: <sys>"});
    reports().clear();
    // Differs from the accepted header in the version digit alone, so it is the number that gets
    // reported.
    EXPECT_EQ(read("Ferncast DOS Tovanel Application File, Version 2\r\n"), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "Invalid application file version number\n2 should have been 1"});
    EXPECT_EQ(app_count, 0);
}

// Covers three kinds of slot: one never filled in, one valid, and one whose id does not match its
// place. The valid one has only a name and memory, so its other strings are written as NULL.
TEST_F(AppListTest, WritesInvalidSlotsAsEmpty) {
    for (int16_t i = 1; i <= 3; ++i)
        ASSERT_EQ(app_slot(i), 0);
    app_count = 3;
    AppRecord* r = app_get(2);
    r->id = 2;
    r->name = static_cast<char*>(far_alloc(3));
    std::strcpy(r->name, "Ed");
    r->memory = 640;
    app_get(3)->id = 1; // id differs from its slot: not valid
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 1);
    EXPECT_EQ(written(), kHeader + " 0 EMPTY\r\n 2 \"Ed\" NULL NULL NULL F 640\r\n 0 EMPTY\r\n");
}

TEST_F(AppListTest, CannotCreate) {
    EXPECT_EQ(write_app_list("C:\\NODIR\\tvfcexec.lst"), -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{
                  "Unable to open program file for storing:\nC:\\NODIR\\tvfcexec.lst: <sys>"});
}

TEST_F(AppListTest, OutOfMemoryStopsCleanly) {
    const std::string file = kHeader + " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n" +
                             " 2 \"B\" \"B.EXE\" \"c:\" \"\\\" F 640\r\n";
    write_host(host("tvfcexec.lst"), file);
    // Fail each allocation in turn; the reader must stop or skip without leaking.
    for (long n = 1; n <= 40; ++n) {
        // Each round starts from an empty table, so that the nth allocation falls at the same
        // point of the read.
        apps_free_all();
        reports().clear();
        far_fail_at(n);
        int16_t rc = read_app_list("C:\\tvfcexec.lst");
        // Turns the failing off again before the result is checked.
        far_fail_at(0);
        EXPECT_GE(rc, -1) << n;
        EXPECT_LE(rc, 2) << n;
    }
}
} // namespace

namespace {
// A disk that fills up anywhere in the new file leaves the old one, with no .bak and no
// temporary file, and says which entry it could not write.
TEST_F(AppListTest, FullDiskKeepsTheOldFile) {
    const std::string line1 = " 1 \"A\" \"A.EXE\" \"c:\" \"\\\" F 640\r\n";
    // The title holds "%s" to show that names are written as plain text and not used as a format.
    // The memory of 40000 does not fit a signed 16-bit number.
    const std::string file = kHeader + line1 + " 2 \"B\" \"B.EXE\" \"c:\" \"\\\" F 640\r\n" +
                             " 3 \"C%s\" \"C.EXE\" \"c:\" \"\\\" F 40000\r\n";
    ASSERT_EQ(read(file), 3);
    // The disk fills up at once, after one byte, right after the header, right after the first
    // entry, and one byte before the end.
    const long long sizes[] = {0, 1, static_cast<long long>(kHeader.size()),
                               static_cast<long long>(kHeader.size() + line1.size()),
                               static_cast<long long>(file.size() - 1)};
    for (long long space : sizes) {
        reports().clear();
        plat_set_drive_space(3, space);
        EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), -1) << space;
        plat_set_drive_space(3, -1);
        EXPECT_EQ(written(), file) << space;
        // A .bak may appear only once a new file is complete, so none of the failed rounds may
        // leave one.
        EXPECT_FALSE(fs_exists(host("tvfcexec.bak"))) << space;
        EXPECT_FALSE(fs_exists(host("tvfcexec.$$$"))) << space;
        ASSERT_EQ(reports().size(), 1u) << space;
        EXPECT_EQ(reports()[0].rfind("Error writing execute program list entry ", 0), 0u)
            << reports()[0];
    }
    // Room for the new file alone is enough, although the old one stays on the disk as .bak.
    plat_set_drive_space(3, static_cast<long long>(file.size()));
    EXPECT_EQ(write_app_list("C:\\tvfcexec.lst"), 3) << "exactly enough room";
    plat_set_drive_space(3, -1);
    EXPECT_EQ(written(), file) << "memory above 32767 is written as read";
    EXPECT_EQ(read_host(host("tvfcexec.bak")), file);
}
} // namespace
