// The DOS PATH a machine boots with: TVFC_DOS_PATH when given, else what C:\AUTOEXEC.BAT sets,
// read once at boot and handed on to child programs.
#include "files_fixture.h"

#include <optional>

namespace {

using BootPath = FilesTest;

TEST_F(BootPath, PathLinesOfAnAutoexecText) {
    struct Case {
        const char* text;
        std::optional<std::string> path;
    } cases[] = {
        {"@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\n", "C:\\DOS;C:\\UTIL"},
        {"path=c:\\dos\r\n", "c:\\dos"},
        {"SET PATH=C:\\BIN\r\n", "C:\\BIN"},
        {"  @path   C:\\X  \r\n", "C:\\X"},
        {"PATH C:\\A\r\nPATH %PATH%;C:\\B\r\n", "C:\\A;C:\\B"},
        {"PATH C:\\A\r\nset path=C:\\C;%path%\n", "C:\\C;C:\\A"},
        {"PATH C:\\A\r\nPATH ;\r\n", std::nullopt},
        {"PATH C:\\A\r\nPATH\r\n", "C:\\A"}, // PATH alone shows it
        {"PATHS C:\\A\r\nREM PATH C:\\B\r\nECHO PATH C:\\C\r\n", std::nullopt},
        {"PATH C:\\A\r\n\x1APATH C:\\B\r\n", "C:\\A"},
        {"PATH C:\\A\r\nTovanel\r\nPATH=C:\\LAST", "C:\\LAST"},
        {"SET PATHX=C:\\A\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plat_autoexec_path(c.text), c.path);
    }
}

TEST_F(BootPath, TheSampleDrivesAutoexecGivesThePath) {
    fs::copy_file(TVFC_SOURCE_DIR "/examples/drive_c/AUTOEXEC.BAT", tmp / "c/AUTOEXEC.BAT");
    profile({{"TVFC_DOS_PATH", nullptr}});
    ASSERT_NE(dos_getenv("PATH"), nullptr);
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS;C:\\UTIL;C:\\WP51");
    EXPECT_TRUE(plat_profile().dos_path_from_autoexec);

    // Read at boot: a change to the file shows at the next boot only.
    std::ofstream(tmp / "c/AUTOEXEC.BAT", std::ios::binary) << "PATH C:\\NEW\r\n";
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS;C:\\UTIL;C:\\WP51");
    profile({});
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\NEW");

    // The name in any case; TVFC_DOS_PATH, even empty, wins.
    fs::rename(tmp / "c/AUTOEXEC.BAT", tmp / "c/autoexec.bat");
    profile({});
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\NEW");
    profile({{"TVFC_DOS_PATH", "C:\\GIVEN"}});
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\GIVEN");
    EXPECT_FALSE(plat_profile().dos_path_from_autoexec);
    profile({{"TVFC_DOS_PATH", nullptr}});
    fs::remove(tmp / "c/autoexec.bat");
    profile({});
    EXPECT_EQ(dos_getenv("PATH"), nullptr);
}

} // namespace
