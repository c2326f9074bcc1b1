/*
 * Checks the building blocks of the list files: token readers, token writers, the header check and
 * the renaming of an old file to its backup. The readers work on a line in memory: the caller
 * passes a cursor by address, the reader moves it past the token, stores the value through the
 * second argument and returns 0 or -1. The three token tables preset that value to something no
 * row expects, so a reader that leaves it unset shows up. Header, writer and backup tests go
 * through real files on drive C:, written or inspected from the host side.
 */
#include "data/listfile.h"

#include "data/test_support.h"
#include "platform/heap.h"

#include <cstring>
#include <filesystem>

namespace {
struct IntCase {
    const char* input;
    int16_t rc;
    int16_t value;
    // Offset of the cursor from the start of the input; not compared in rows where the read fails
    // with value 0.
    int consumed;
};

TEST(ReadToken, Integers) {
    // A number needs a character after it: "12" at the very end gives -1, though 12 is stored and
    // the cursor has moved 2. Spaces before the number are skipped, a tab is not, and a minus sign
    // is refused. Large numbers wrap to 16 bits: 40000 - 65536 = -25536, and 65536 becomes 0.
    const IntCase cases[] = {
        {" 12\n", 0, 12, 3},     {"12", -1, 12, 2},   {"-5 ", -1, 0, 0},
        {"   7 x", 0, 7, 4},     {"x", -1, 0, 0},     {"\t3", -1, 0, 0},
        {"32767 ", 0, 32767, 5}, {"65536 ", 0, 0, 5}, {"40000 ", 0, -25536, 5},
    };
    for (const IntCase& c : cases) {
        const char* cur = c.input;
        int16_t v = 99;
        EXPECT_EQ(read_int(&cur, &v), c.rc) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        if (c.rc == 0 || c.value) {
            EXPECT_EQ(cur - c.input, c.consumed) << c.input;
        }
    }
}

struct StringCase {
    const char* input;
    int16_t rc;
    const char* value; // null: no string
    const char* rest;  // what the cursor points at afterwards (success only)
};

TEST(ReadToken, Strings) {
    // Empty quotes and the bare word null, in upper or lower case, both read as a null pointer
    // with success. A backslash does not escape a quote: "a b\" ends there and the rest of the
    // line stays unread.
    const StringCase cases[] = {
        {" \"WP\" x", 0, "WP", " x"},           {"\"\" x", 0, nullptr, " x"},
        {" null\n", 0, nullptr, "\n"},          {" NuLl", 0, nullptr, ""},
        {" \"open\n", -1, nullptr, nullptr},    {" WP", -1, nullptr, nullptr},
        {" \"a b\\\" c\"", 0, "a b\\", " c\""},
    };
    for (const StringCase& c : cases) {
        const char* cur = c.input;
        // A non-null start value proves that the reader stores null itself, in the failing rows
        // too.
        char* v = reinterpret_cast<char*>(1);
        EXPECT_EQ(read_string(&cur, &v), c.rc) << c.input;
        if (c.value) {
            ASSERT_STREQ(v, c.value) << c.input;
        } else {
            EXPECT_EQ(v, nullptr) << c.input;
        }
        if (c.rc == 0) {
            EXPECT_STREQ(cur, c.rest) << c.input;
        }
        far_free(v);
    }
}

TEST(ReadToken, StringLimit) {
    // 99 characters fit; a longer text is cut to 99 and the cursor still goes past its quote.
    for (std::size_t n : std::initializer_list<std::size_t>{99, 100, 300}) {
        // The text is n characters long with y as the last one, so the cut is visible: y is kept
        // at 99 and lost at 100.
        std::string line = " \"" + std::string(n - 1, 'x') + "y\" 1\n";
        const char* cur = line.c_str();
        char* v = nullptr;
        ASSERT_EQ(read_string(&cur, &v), 0) << n;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v), line.substr(2, LIST_STRING_MAX)) << n;
        EXPECT_STREQ(cur, " 1\n") << n;
        far_free(v);
    }
}

TEST(ReadToken, StringOutOfMemory) {
    const char* cur = " \"WP\" ";
    char* v = nullptr;
    // Makes the first allocation fail; it is switched off again before the remaining check.
    far_fail_at(1);
    EXPECT_EQ(read_string(&cur, &v), -1);
    far_fail_at(0);
    EXPECT_EQ(v, nullptr);
}

struct BoolCase {
    const char* input;
    int16_t rc;
    uint8_t value;
    const char* rest;
};

TEST(ReadToken, Booleans) {
    // The full words true and false are taken whole in either case; otherwise only the first
    // letter counts, so "Tru 1" gives 1 and leaves "ru 1". As with numbers, a lone "T" at the end
    // of the text fails although its value is stored.
    const BoolCase cases[] = {
        {" true 1", 0, 1, " 1"}, {"TRUE\n", 0, 1, "\n"},  {"True x", 0, 1, " x"},
        {"t 640", 0, 1, " 640"}, {"Fx", 0, 0, "x"},       {"FALSE\n", 0, 0, "\n"},
        {"T", -1, 1, ""},        {"Tru 1", 0, 1, "ru 1"}, {" y", -1, 0, nullptr},
    };
    for (const BoolCase& c : cases) {
        const char* cur = c.input;
        uint8_t v = 7;
        EXPECT_EQ(read_bool(&cur, &v), c.rc) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        if (c.rest) {
            EXPECT_STREQ(cur, c.rest) << c.input;
        }
    }
}

class HeaderTest : public DataTest {
  protected:
    int16_t check(const std::string& bytes, int16_t type) {
        write_host(host("h.lst"), bytes);
        DosStreamPtr f(dos_fopen("C:\\H.LST", "r"));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(f);
        char line[LIST_LINE_SIZE];
        return header_check(f.get(), type, line);
    }
};

// Result 4 is a wrong version, 3 a wrong header text, 2 an unknown type; an empty file gives -1
// without a report. A missing version number counts as 0. The report quotes the line only up to
// the length of the expected header: 39 characters for the menu file, hence the cut at "Ve". A
// shorter line is quoted whole, with its newline.
TEST_F(HeaderTest, Cases) {
    struct Case {
        const char* bytes;
        int16_t type;
        int16_t rc;
        const char* report;
    } cases[] = {
        {"Ferncast DOS Tovanel Application File, Version 1\r\n", 1, 0, nullptr},
        {"ferncast dos tovanel application file, version 1\r\n", 1, 0, nullptr},
        {"Ferncast DOS Tovanel Menu File, Version 1", 2, 0, nullptr},
        {"Ferncast DOS Tovanel Learned Application File, Version 1\r\n", 3, 0, nullptr},
        {"", 1, -1, nullptr},
        {"Ferncast DOS Tovanel Application File, Version 2\r\n", 1, 4,
         "Invalid application file version number\n2 should have been 1"},
        {"Ferncast DOS Tovanel Application File, Version\r\n", 1, 4,
         "Invalid application file version number\n0 should have been 1"},
        {"Ferncast DOS Tovanel Menu File, Version 1\r\n", 3, 3,
         "Invalid teach file header string\n\"Ferncast DOS Tovanel Menu File, Version 1\n\" "
         "should have been\n\"Ferncast DOS Tovanel Learned Application File, Version\""},
        {"100% Ferncast DOS Tovanel Menu File, Version 1\r\n", 2, 3,
         "Invalid menu file header string\n\"100% Ferncast DOS Tovanel Menu File, Ve\" should "
         "have been\n\"Ferncast DOS Tovanel Menu File, Version\""},
        {"Ferncast DOS Tovanel Menu File, Version 1\r\n", 7, 2,
         "Internal error in header_check()\nUnknown file type 7"},
    };
    for (const Case& c : cases) {
        reports().clear();
        EXPECT_EQ(check(c.bytes, c.type), c.rc) << c.bytes;
        if (c.report) {
            ASSERT_EQ(reports().size(), 1u) << c.bytes;
            EXPECT_EQ(reports()[0], c.report);
        } else {
            EXPECT_TRUE(reports().empty()) << c.bytes;
        }
    }
}

TEST_F(HeaderTest, TokenWritersInTextMode) {
    {
        // The inner block closes the stream before the file is read back.
        DosStreamPtr f(dos_fopen("C:\\T.LST", "w"));
        ASSERT_TRUE(f);
        EXPECT_EQ(write_int(f.get(), 12), 0);
        EXPECT_EQ(write_int(f.get(), static_cast<int16_t>(40000)), 0);
        EXPECT_EQ(write_string(f.get(), "Word Perfect"), 0);
        EXPECT_EQ(write_string(f.get(), nullptr), 0);
        EXPECT_EQ(write_bool(f.get(), 5), 0);
        EXPECT_EQ(write_bool(f.get(), 0), 0);
        EXPECT_EQ(write_app_ref(f.get(), 3), 0);
        EXPECT_EQ(write_menu_ref(f.get(), 4), 0);
        dos_fputs("\n", f.get());
    }
    // Each token brings its own leading space, any nonzero flag is written as T, and text mode
    // turns the newline into CR LF.
    EXPECT_EQ(read_host(host("T.LST")), " 12 -25536 \"Word Perfect\" NULL T F A 3 M 4\r\n");
}

TEST_F(HeaderTest, BackupRenamesToBak) {
    write_host(host("tvfcexec.lst"), "new");
    write_host(host("tvfcexec.bak"), "old");
    EXPECT_EQ(backup_file("C:\\tvfcexec.lst"), 0);
    EXPECT_EQ(read_host(host("tvfcexec.bak")), "new");
    EXPECT_EQ(dos_access("C:\\tvfcexec.lst"), DOSERR_FILE_NOT_FOUND);
    // No file: nothing to do.
    EXPECT_EQ(backup_file("C:\\tvfcmenu.lst"), 0);
    EXPECT_EQ(dos_access("C:\\tvfcmenu.bak"), DOSERR_FILE_NOT_FOUND);
    // A file that already has the backup name is left alone, not deleted.
    write_host(host("old.bak"), "keep");
    EXPECT_EQ(backup_file("C:\\OLD.BAK"), 0);
    EXPECT_EQ(read_host(host("old.bak")), "keep");
}

TEST_F(HeaderTest, BackupAccessDenied) {
    // A read-only old backup cannot be deleted.
    write_host(host("tvfctch.lst"), "new");
    write_host(host("tvfctch.bak"), "old");
    ASSERT_EQ(dos_set_attr("C:\\tvfctch.bak", DOS_ATTR_READONLY), 0);
    testing::internal::CaptureStderr();
    // -1 means the old backup could not be removed: the message names the .bak file, goes to
    // stderr instead of the report handler, and the original keeps its name and content.
    EXPECT_EQ(backup_file("C:\\tvfctch.lst"), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("C:\\tvfctch.bak: ") + rt_strerror(RT_EACCES) + "\n");
    EXPECT_EQ(read_host(host("tvfctch.lst")), "new");

    // A directory in the backup's place cannot be deleted either.
    write_host(host("tvfcmenu.lst"), "menu");
    std::filesystem::create_directory(host("tvfcmenu.bak"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup_file("C:\\tvfcmenu.lst"), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("C:\\tvfcmenu.bak: ") + rt_strerror(RT_EACCES) + "\n");
    EXPECT_EQ(read_host(host("tvfcmenu.lst")), "menu");

    // Nothing stands in the backup's way, but the rename is refused (here: the current
    // directory, which DOS will not rename).
    std::filesystem::create_directory(host("WORK.LST"));
    ASSERT_EQ(dos_chdir("C:\\WORK.LST"), 0);
    testing::internal::CaptureStderr();
    // -2 means the rename itself failed, so the message names the original and not the backup.
    EXPECT_EQ(backup_file("C:\\WORK.LST"), -2);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("C:\\WORK.LST: ") + rt_strerror(RT_EACCES) + "\n");
    EXPECT_EQ(dos_access("C:\\WORK.LST"), 0);
    ASSERT_EQ(dos_chdir("C:\\"), 0);
}
} // namespace
