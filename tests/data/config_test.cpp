#include "data/config.h"

#include "data/test_support.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <cstring>
#include <filesystem>

namespace {
class ConfigTest : public DataTest {
  protected:
    void read_text(const std::string& bytes) {
        write_host(host("tvfc.cfg"), bytes);
        ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
        ASSERT_EQ(config_read(), 0);
    }
    std::string located(const char* name = "tvfc.cfg") {
        char* p = config_locate(name);
        std::string s = p ? p : "(none)";
        far_free(p);
        return s;
    }
};

const char* str(const char* s) {
    return s ? s : "(null)";
}

std::string show() {
    return std::string(str(settings.FC_ETC)) + "|" + str(settings.FC_BIN) + "|" +
           str(settings.FC_USER) + "|" + std::to_string(settings.FC_COLOR) + "|" +
           std::to_string(settings.FC_USE_DRAWER) + "|" + std::to_string(settings.FC_DELETE_MASK) +
           "|" + std::to_string(settings.FC_USE_FOLDER);
}

TEST_F(ConfigTest, PositionalParsing) {
    struct Case {
        const char* text;
        const char* settings;
    } cases[] = {
        {"FC_ETC = \"D:\\ETC\\\"\r\nFC_BIN = \"D:\\BIN\\\"\r\nFC_USER = \"Ann\"\r\nFC_COLOR = 3\r\n"
         "FC_USE_DRAWER = 1\r\nFC_DELETE_MASK = 7\r\nFC_USE_FOLDER = 0\r\n",
         "D:\\ETC\\|D:\\BIN\\|Ann|3|1|7|0"},
        // Empty quotes and a missing closing quote give the defaults; keys ignore case.
        {"FC_ETC = \"\"\r\nfc_bin = \"D:\\X\\\"\r\nFC_USER = \"open\r\n",
         "C:\\Ferncast\\|D:\\X\\|(null)|1|0|0|1"},
        // Only one space each side of '=' for string keys.
        {"FC_ETC=\"D:\\A\\\"\r\nFC_BIN  = \"D:\\B\\\"\r\nFC_USER = \"\"\r\n",
         "C:\\Ferncast\\|C:\\Ferncast\\|(null)|1|0|0|1"},
        // Numeric keys keep their case; blanks are optional; line 4 is the colour whatever it says.
        {"\r\n\r\n\r\nFC_COLOR=3\r\nfc_use_drawer = 1\r\nFC_DELETE_MASK   =\t 12\r\nFC_USE_FOLDER "
         "= -2\r\n",
         "C:\\Ferncast\\|C:\\Ferncast\\|(null)|3|0|12|1"},
        {"\r\n\r\n\r\nfc_color = 3\r\nFC_USE_DRAWER = -1\r\nFC_DELETE_MASK = x\r\nFC_USE_FOLDER = "
         "2\r\n",
         "C:\\Ferncast\\|C:\\Ferncast\\|(null)|1|0|0|2"},
        {"\r\n\r\n\r\nFC_COLOR = 0\r\nFC_USE_DRAWER = 40000\r\nFC_DELETE_MASK = +5\r\n",
         "C:\\Ferncast\\|C:\\Ferncast\\|(null)|1|0|5|1"},
        {"\r\n\r\n\r\nFC_BIN = 4\r\nFC_USE_DRAWER = 2\r\n",
         "C:\\Ferncast\\|C:\\Ferncast\\|(null)|1|2|0|1"},
        // Three lines only: the numbers take their defaults.
        {"FC_ETC = \"E:\\\"\r\nFC_BIN = \"E:\\\"\r\nFC_USER = \"Bo\"", "E:\\|E:\\|Bo|1|0|0|1"},
        {"", "C:\\Ferncast\\|C:\\Ferncast\\|(null)|1|0|0|1"},
        // A folder without its closing backslash names the folder; a byte-order mark is not
        // part of the first key; a drive alone stays as it is.
        {"\xEF\xBB\xBF"
         "FC_ETC = \"C:\\FERNCAST\"\r\nFC_BIN = \"D:\"\r\nFC_USER = \"A\\B\"\r\n",
         "C:\\FERNCAST\\|D:|A\\B|1|0|0|1"},
    };
    for (const Case& c : cases) {
        settings.FC_COLOR = 9;
        settings.FC_USE_DRAWER = 9;
        settings.FC_DELETE_MASK = 9;
        settings.FC_USE_FOLDER = 9;
        read_text(c.text);
        EXPECT_EQ(show(), c.settings) << c.text;
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(ConfigTest, WriteFormatHiddenAndReadBack) {
    ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    settings.FC_ETC = static_cast<char*>(far_alloc(1));
    settings.FC_ETC[0] = '\0';
    settings.FC_BIN = nullptr;
    settings.FC_USER = nullptr;
    settings.FC_COLOR = -3;
    settings.FC_USE_DRAWER = -1;
    settings.FC_DELETE_MASK = -1;
    settings.FC_USE_FOLDER = -1;
    ASSERT_EQ(config_write(), 0);
    EXPECT_EQ(read_host(host("tvfc.cfg")),
              "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"\"\r\nFC_COLOR = 1\r\n"
              "FC_USE_DRAWER = 0\r\nFC_DELETE_MASK = 0\r\nFC_USE_FOLDER = 1\r\n");
    EXPECT_EQ(settings.FC_ETC, nullptr); // empty strings go back to null
    EXPECT_EQ(show(), "(null)|(null)|(null)|1|0|0|1");
    uint16_t attr = 0xFF;
    ASSERT_EQ(dos_get_attr("C:\\tvfc.cfg", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_HIDDEN);

    // Written again over the hidden file, then read back.
    settings.FC_USER = static_cast<char*>(far_alloc(4));
    std::strcpy(settings.FC_USER, "Ann");
    settings.FC_COLOR = 4;
    ASSERT_EQ(config_write(), 0);
    ASSERT_EQ(dos_get_attr("C:\\tvfc.cfg", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_HIDDEN);
    ASSERT_EQ(config_read(), 0);
    EXPECT_EQ(show(), "C:\\Ferncast\\|C:\\Ferncast\\|Ann|4|0|0|1");
    EXPECT_TRUE(reports().empty());
}

TEST_F(ConfigTest, AReadOnlyFileIsNotWrittenOverHiddenOrNot) {
    const std::string old = "FC_ETC = \"D:\\OLD\\\"\r\n";
    struct Case {
        uint16_t attr;
        int16_t result;
    } cases[] = {
        {DOS_ATTR_HIDDEN | DOS_ATTR_READONLY, -1},
        {DOS_ATTR_READONLY, -1},
        {DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, 0},
        {DOS_ATTR_HIDDEN, 0},
    };
    ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        dos_set_attr("C:\\tvfc.cfg", DOS_ATTR_NORMAL);
        write_host(host("tvfc.cfg"), old);
        if (dos_set_attr("C:\\tvfc.cfg", c.attr) != 0)
            GTEST_SKIP() << "no user extended attributes in the temporary folder";
        reports().clear();
        EXPECT_EQ(config_write(), c.result);
        uint16_t attr = 0;
        ASSERT_EQ(dos_get_attr("C:\\tvfc.cfg", &attr), 0);
        if (c.result < 0) {
            EXPECT_EQ(read_host(host("tvfc.cfg")), old);
            EXPECT_EQ(attr, c.attr) << "the attributes stay as the user set them";
            EXPECT_EQ(reports(), std::vector<std::string>{"Unable to write configuration file "
                                                          "C:\\tvfc.cfg\nError: <sys>"});
        } else {
            EXPECT_NE(read_host(host("tvfc.cfg")), old);
            EXPECT_EQ(attr, DOS_ATTR_HIDDEN);
            EXPECT_TRUE(reports().empty());
        }
    }
    dos_set_attr("C:\\tvfc.cfg", DOS_ATTR_NORMAL);
}

TEST_F(ConfigTest, ReadAndWriteFailuresReported) {
    ASSERT_EQ(config_set_path("C:\\none\\tvfc.cfg"), 0);
    EXPECT_EQ(config_read(), -1);
    EXPECT_EQ(config_write(), -1);
    EXPECT_EQ(reports(),
              (std::vector<std::string>{
                  "Unable to read configuration file C:\\none\\tvfc.cfg\nError: <sys>",
                  "Unable to write configuration file C:\\none\\tvfc.cfg\nError: <sys>"}));
}

TEST_F(ConfigTest, StartCreatesInProgramDirectory) {
    std::filesystem::create_directories(host("TOOLS"));
    setenv("TVFC_DOS_VERSION", "3.30", 1);
    machine_reset();
    config_set_program_path("C:\\TOOLS\\TVFCSRCH.EXE");
    EXPECT_EQ(config_start(), 1);
    EXPECT_STREQ(config_path, "C:\\TOOLS\\tvfc.cfg");
    EXPECT_EQ(show(), "C:\\TOOLS\\|C:\\TOOLS\\|(null)|1|0|0|1");
    EXPECT_EQ(read_host(host("TOOLS/tvfc.cfg")).substr(0, 26), "FC_ETC = \"C:\\TOOLS\\\"\r\nFC_B");

    // Found next time (from the program directory): read, 0.
    config_reset();
    EXPECT_EQ(config_start(), 0);
    EXPECT_STREQ(config_path, "C:\\TOOLS\\tvfc.cfg");
    EXPECT_STREQ(settings.FC_ETC, "C:\\TOOLS\\");
}

TEST_F(ConfigTest, StartBelowDos3UsesCurrentDirectory) {
    std::filesystem::create_directories(host("WORK"));
    std::filesystem::create_directories(host("TOOLS"));
    setenv("TVFC_DOS_VERSION", "2.11", 1);
    machine_reset();
    ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
    config_set_program_path("C:\\TOOLS\\TVFCSRCH.EXE");
    EXPECT_EQ(config_start(), 1);
    EXPECT_STREQ(config_path, "C:\\WORK\\tvfc.cfg");
    EXPECT_STREQ(settings.FC_BIN, "C:\\WORK\\");
}

TEST_F(ConfigTest, StartCannotCreate) {
    config_set_program_path("C:\\GONE\\TVFCSRCH.EXE");
    EXPECT_EQ(config_start(), -2);
    EXPECT_EQ(reports(),
              std::vector<std::string>{
                  "Unable to write configuration file C:\\GONE\\tvfc.cfg\nError: <sys>"});
}

TEST_F(ConfigTest, LocateOrder) {
    std::string d = make_temp_dir(), e = make_temp_dir();
    set_profile({{"TVFC_DRIVE_C", root},
                 {"TVFC_DRIVE_D", d},
                 {"TVFC_DRIVE_E", e},
                 {"TVFC_FLOPPIES", ""},
                 {"TVFC_DOS_PATH", "C:\\NOPE;C:\\BIN"}});
    for (const char* dir : {"WORK", "PROG", "BIN", "A/B/DEEP", "A/C"})
        std::filesystem::create_directories(host(dir));
    ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
    config_set_program_path("C:\\PROG\\TVFCSRCH.EXE");

    // Candidates from the last to the first: each one added wins over the ones before.
    EXPECT_EQ(located(), "(none)");
    write_host(e + "/X/tvfc.cfg", "e");
    EXPECT_EQ(located(), "E:\\X\\tvfc.cfg");
    write_host(d + "/Y/Z/tvfc.cfg", "d");
    EXPECT_EQ(located(), "D:\\Y\\Z\\tvfc.cfg");
    write_host(host("A/C/tvfc.cfg"), "c");
    EXPECT_EQ(located(), "C:\\A\\C\\tvfc.cfg");
    write_host(host("A/B/DEEP/tvfc.cfg"), "c"); // depth first in listing order: B before C
    EXPECT_EQ(located(), "C:\\A\\B\\DEEP\\tvfc.cfg");
    write_host(host("BIN/tvfc.cfg"), "path");
    EXPECT_EQ(located(), "C:\\BIN\\tvfc.cfg");
    write_host(host("PROG/tvfc.cfg"), "prog");
    EXPECT_EQ(located(), "C:\\PROG\\tvfc.cfg");
    write_host(host("WORK/tvfc.cfg"), "cwd");
    EXPECT_EQ(located(), "C:\\WORK\\tvfc.cfg");

    // A directory of that name is not a readable file.
    EXPECT_EQ(located("A"), "(none)");
    remove_tree(d);
    remove_tree(e);
}

TEST_F(ConfigTest, LocateSkipsFloppiesAndDos2SkipsProgramDirectory) {
    std::string a = make_temp_dir();
    set_profile({{"TVFC_DRIVE_C", root},
                 {"TVFC_DRIVE_A", a},
                 {"TVFC_FLOPPIES", "1440"},
                 {"TVFC_DOS_VERSION", "2.11"}});
    write_host(a + "/tvfc.cfg", "floppy");
    std::filesystem::create_directories(host("PROG"));
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    write_host(host("PROG/tvfc.cfg"), "prog");
    config_set_program_path("C:\\PROG\\TVFCSRCH.EXE");
    // Not from the program directory under DOS 2: found by the search of drive C: instead.
    EXPECT_EQ(located(), "C:\\PROG\\tvfc.cfg");
    std::filesystem::remove(host("PROG/tvfc.cfg"));
    EXPECT_EQ(located(), "(none)");
    remove_tree(a);
}

TEST_F(ConfigTest, DirectoryVocabulary) {
    settings.FC_USE_DRAWER = 0;
    EXPECT_STREQ(dir_word(), "Directory");
    EXPECT_STREQ(dirs_word(), "Directories");
    EXPECT_STREQ(subdir_word(), "Subdirectory");
    EXPECT_STREQ(subdir_short_word(), "Subdir");
    EXPECT_STREQ(folder_word(), "Files");
    settings.FC_USE_DRAWER = 5;
    EXPECT_STREQ(dir_word(), "Drawer");
    EXPECT_STREQ(dirs_word(), "Drawers");
    EXPECT_STREQ(subdir_word(), "Subdrawer");
    EXPECT_STREQ(subdir_short_word(), "Subdrawer");
    EXPECT_STREQ(folder_word(), "Folder");
}

TEST_F(ConfigTest, OutOfMemoryDoesNotLeak) {
    write_host(host("tvfc.cfg"), "FC_ETC = \"D:\\\"\r\nFC_BIN = \"D:\\\"\r\nFC_USER = \"U\"\r\n");
    for (long n = 1; n <= 10; ++n) {
        config_reset();
        far_fail_at(n);
        int16_t rc = config_start();
        far_fail_at(0);
        EXPECT_TRUE(rc == 0 || rc == -2 || rc == 1 || rc == -3) << n;
    }
}
} // namespace

namespace {
TEST_F(ConfigTest, FullDiskIsAFailedWrite) {
    const std::string old = "FC_ETC = \"D:\\OLD\\\"\r\n";
    write_host(host("tvfc.cfg"), old);
    ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    plat_set_drive_space(3, 20);
    EXPECT_EQ(config_write(), -1);
    plat_set_drive_space(3, -1);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "Unable to write configuration file C:\\tvfc.cfg\nError: <sys>"});
    EXPECT_EQ(read_host(host("tvfc.cfg")), old) << "the old file is kept whole";
    EXPECT_FALSE(std::filesystem::exists(host("tvfc.$$$")));
}

// A read error half way is not the end of the file: the settings stay as they were.
TEST_F(ConfigTest, ReadErrorIsAFailedRead) {
    write_host(host("tvfc.cfg"), "FC_ETC = \"D:\\X\\\"\r\nFC_BIN = \"D:\\X\\\"\r\n");
    ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    plat_set_drive_fault(3, FAULT_NOT_READY, 2);
    EXPECT_EQ(config_read(), -1);
    plat_clear_faults();
    EXPECT_EQ(settings.FC_ETC, nullptr);
    EXPECT_EQ(reports().size(), 1u);
}
} // namespace

namespace {
// The drive stops answering at each DOS call of a write in turn, for good or for that call only:
// the configuration is the old one or the new one, or (the old one gone, the new one not yet
// named) the whole new one under its ready name; never a part, never nothing.
TEST_F(ConfigTest, DriveFailingAtAnyCallNeverLeavesAPart) {
    const std::string old = "FC_ETC = \"D:\\OLD\\\"\r\n";
    ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    write_host(host("tvfc.cfg"), old);
    long before = plat_dos_call_count();
    ASSERT_EQ(config_write(), 0) << (reports().empty() ? "" : reports().back());
    long calls = plat_dos_call_count() - before;
    const std::string fresh = read_host(host("tvfc.cfg"));
    ASSERT_NE(fresh, old);
    for (long n = 0; n < 2 * calls; ++n) {
        std::filesystem::remove(host("tvfc.new"));
        write_host(host("tvfc.cfg"), old);
        // The disk goes for good, or for one call only (then later calls work again).
        plat_set_drive_fault(3, FAULT_NOT_READY, n % calls, n < calls ? 0 : 1);
        int16_t r = config_write();
        plat_clear_faults();
        std::string now = std::filesystem::exists(host("tvfc.cfg")) ? read_host(host("tvfc.cfg"))
                                                                    : read_host(host("tvfc.new"));
        EXPECT_TRUE(now == old || now == fresh) << n << ": " << now;
        if (r == 0) {
            EXPECT_EQ(read_host(host("tvfc.cfg")), fresh) << n;
        }
    }
}
} // namespace

namespace {
// A rewrite cut short after the old file went leaves only the complete new one: the next start
// puts it in place and reads it, instead of making a default elsewhere.
TEST_F(ConfigTest, StartPutsACutRewriteRight) {
    write_host(host("tvfc.new"), "FC_ETC = \"D:\\LISTS\\\"\r\n");
    EXPECT_EQ(config_start(), 0);
    EXPECT_STREQ(settings.FC_ETC, "D:\\LISTS\\");
    EXPECT_EQ(read_host(host("tvfc.cfg")), "FC_ETC = \"D:\\LISTS\\\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(host("tvfc.new")));
}
} // namespace
