// Creating the chosen install path level by level.
#include "install_fixture.h"

#include "install/dialogs.h"

namespace {

using InstallPathTest = InstallTest;

TEST_F(InstallPathTest, EveryMissingLevelIsMadeAndTheResultEndsInABackslash) {
    fs::create_directories(tmp / "d/TOOLS");
    setenv("TVFC_DRIVE_D", (tmp / "d").c_str(), 1);
    machine_reset();
    set_chosen_drive(4);
    struct Case {
        const char* text;
        int16_t result;
        const char* path;    // the result buffer afterwards
        const char* made;    // a folder that must exist afterwards (below d/)
        std::string message; // the error shown, if any
    } cases[] = {
        {"\\", 0, "D:\\", "", ""},
        {"//\\", 0, "D:\\", "", ""},
        {"\\TOOLS\\\\APPS\\", 0, "D:\\TOOLS\\APPS\\", "TOOLS/APPS", ""},
        {"/GAMES/NEW", 0, "D:\\GAMES\\NEW\\", "GAMES/NEW", ""},
        {"", -1, "D:\\GAMES\\NEW\\", "", ""},
        {"\\README\\SUB", -2, "D:\\GAMES\\NEW\\", "",
         "\n\nError: D:\\README already exists and is not a directory"},
        {"\\TOOLS\\SPARE", -3, "D:\\GAMES\\NEW\\", "",
         "\nError creating directory D:\\TOOLS\\SPARE:\n\nDrive not ready"},
    };
    put("d/README", "a file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.log.clear();
        // The drive stops answering after the look at the last level.
        if (c.result == -3) plat_set_drive_fault(4, FAULT_NOT_READY, 2);
        EXPECT_EQ(create_install_path(c.text), c.result);
        EXPECT_STREQ(install_path_result(), c.path);
        if (*c.made) {
            EXPECT_TRUE(fs::is_directory(tmp / "d" / c.made));
        }
        if (c.message.empty())
            EXPECT_TRUE(ui.errors().empty());
        else
            EXPECT_EQ(ui.errors(), std::vector<std::string>{c.message});
    }
}

} // namespace
