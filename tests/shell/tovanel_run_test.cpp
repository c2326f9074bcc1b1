// Tovanel end to end: the built program run headless on the sample drive's installed menus with
// a key script, its screen dump compared with golden screens and its files checked afterwards.
#include "support/golden.h"
#include "support/program_run.h"
#include "support/text_lines.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_bytes;
using test_support::Scratch;

namespace {

// Exit status of a headless run whose key script was used up: the screen dump is then the
// screen as it was at that point.
constexpr int KEYS_USED_UP = 255;

// The sample drive with the menus the search tool builds for it and the help file beside them,
// made once and copied for every test.
const fs::path& installed_sample() {
    static Scratch made;
    static fs::path drive;
    if (drive.empty()) {
        fs::path c = made / "c";
        fs::copy(fs::path(TVFC_SOURCE_DIR) / "examples" / "drive_c", c,
                 fs::copy_options::recursive);
        ProgramRun r =
            made.run("Tvfcsrch", {"-s", "C"},
                     {"TVFC_DRIVE_C=" + c.string(), "TVFC_FLOPPIES=", "TVFC_SCREEN=none"}, c);
        EXPECT_EQ(r.status, 0) << r.err;
        fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfchelp.msg", c / "FERNCAST" / "Tvfchelp.msg");
        drive = c;
    }
    return drive;
}

// The day, the date and the time the clock writes into the title window, checked for their form
// and then masked, so that a golden screen does not hold the moment it was taken.
struct ClockPart {
    std::size_t row, col, cells;
    const char* form;
};
const ClockPart CLOCK_PARTS[] = {
    {1, 2, 9, "(Sunday   |Monday   |Tuesday  |Wednesday|Thursday |Friday   |Saturday )"},
    {2, 2, 19, " *[A-Z][a-z]+ [1-9][0-9]?, 2[0-9]{3} +"},
    {1, 68, 10, "(1[0-2]|[1-9]):[0-5][0-9] [AP]M +"},
};

// The glyph rows of a dump are UTF-8; the clock's cells are plain ASCII, and so is everything
// left of them on its row after the frame (one three-byte glyph).
std::string mask_clock(const std::string& dump, std::string* problem) {
    std::vector<std::string> lines = text_lines(dump);
    for (const ClockPart& p : CLOCK_PARTS) {
        if (lines.size() <= p.row) {
            *problem = "no screen";
            return dump;
        }
        std::string& line = lines[p.row];
        // The frame's glyph takes three bytes, every cell after it one.
        const std::size_t at = p.col + 2;
        if (line.size() < at + p.cells) {
            *problem = "row " + std::to_string(p.row) + " too short";
            return dump;
        }
        const std::string text = line.substr(at, p.cells);
        if (!std::regex_match(text, std::regex(p.form)))
            *problem += "clock text \"" + text + "\" on row " + std::to_string(p.row) + "; ";
        line.replace(at, p.cells, std::string(p.cells, '#'));
    }
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

class TovanelRun : public ::testing::Test {
  protected:
    Scratch scratch;
    fs::path c; // drive C:

    void SetUp() override {
        c = scratch / "c";
        fs::copy(installed_sample(), c, fs::copy_options::recursive);
        fs::create_directories(scratch / "home");
    }
    fs::path etc() const { return c / "FERNCAST"; }

    // Runs Tovanel from C:'s root with `keys`; the screen dump is left in dump.
    ProgramRun run(const std::string& keys, std::vector<std::string> extra = {}) {
        fs::remove(scratch / "dump.txt");
        std::vector<std::string> env = {"TVFC_DRIVE_C=" + c.string(),
                                        "TVFC_FLOPPIES=",
                                        "TVFC_SCREEN=none",
                                        "TVFC_KEYS=" + keys,
                                        "TVFC_SCREEN_DUMP=" + (scratch / "dump.txt").string(),
                                        "HOME=" + (scratch / "home").string()};
        env.insert(env.end(), extra.begin(), extra.end());
        ProgramRun r = scratch.run("Tovanel", {}, env, c);
        dump = read_bytes(scratch / "dump.txt");
        return r;
    }
    // The dump with the clock masked; a clock missing or malformed fails the test.
    std::string screen() const {
        std::string problem;
        std::string masked = mask_clock(dump, &problem);
        EXPECT_EQ(problem, "") << dump;
        return masked;
    }
    std::string dump;
};

// Screens of the sample's menus: the keys start with a wait (about 0.44 s), so the clock has
// written its texts.
struct ScreenCase {
    const char* golden;
    const char* keys;
};

TEST_F(TovanelRun, ScreensOfTheInstalledMenus) {
    const ScreenCase cases[] = {
        {"startup", "wait:8"},
        // "Other Applications" is the last item before Exit; its menu opens over the main one.
        {"other_applications", "wait:8 End Up Enter"},
        {"help_on_item", "wait:8 Down F1"},
        {"tovanel_menu", "wait:8 F2"},
        // F2 in the Tovanel menu does not open it again: one Escape closes it.
        {"tovanel_menu_once", "wait:8 F2 F2 Down"},
        {"tovanel_menu_closed", "wait:8 F2 F2 Esc wait:1"},
        {"help_in_tovanel_menu", "wait:8 F2 Down F1"},
        {"leave_question", "wait:8 Esc"},
        // F1 in the dialogs: the yes/no question, the rename box, the colour choice.
        {"help_in_leave_question", "wait:8 Esc F1"},
        {"help_in_rename", "wait:8 F2 Enter F1"},
        {"help_in_colours", "wait:8 F2 C Enter Down F1"},
        // Escape in the sub-menu brings the main menu back with its highlight where it was.
        {"back_from_sub_menu", "wait:8 End Up Enter Esc wait:1"},
    };
    const std::string menus = read_bytes(etc() / "tvfcmenu.lst");
    const std::string apps = read_bytes(etc() / "tvfcexec.lst");
    const std::string config = read_bytes(etc() / "tvfc.cfg");
    for (const ScreenCase& s : cases) {
        SCOPED_TRACE(s.golden);
        ProgramRun r = run(s.keys);
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        expect_golden(s.golden, screen());
        // Looking changes nothing.
        EXPECT_EQ(read_bytes(etc() / "tvfcmenu.lst"), menus);
        EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), apps);
        EXPECT_EQ(read_bytes(etc() / "tvfc.cfg"), config);
        EXPECT_FALSE(fs::exists(etc() / "tvfcmenu.bak") || fs::exists(etc() / "tvfcexec.bak"));
    }
}

TEST_F(TovanelRun, LeavingAsksFirst) {
    struct Case {
        const char* keys;
        int status;
    };
    const Case cases[] = {
        {"wait:1 Esc y", 0},
        {"wait:1 Esc Enter", 0},
        {"End Enter Y", 0}, // the Exit item
        {"wait:1 Esc n", KEYS_USED_UP},
        {"wait:1 Esc Esc", KEYS_USED_UP},
        {"wait:1 F2 L Enter y", 0}, // Leave Tovanel in the Tovanel menu
        {"wait:1 F2 L Enter n", KEYS_USED_UP},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        ProgramRun r = run(k.keys);
        EXPECT_EQ(r.status, k.status) << r.err;
    }
}

TEST_F(TovanelRun, AColourSchemeChosenIsShownAndSaved) {
    // F2, the Colours choice, the second scheme.
    ProgramRun r = run("wait:8 F2 C Enter Down Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("colours_chosen", screen());
    const std::string config = read_bytes(etc() / "tvfc.cfg");
    EXPECT_NE(config.find("FC_COLOR = 2\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("FC_USER = \"Sample User\"\r\n"), std::string::npos) << config;
    // The next start comes up in that scheme.
    r = run("wait:8");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("startup_in_second_scheme", screen());
}

TEST_F(TovanelRun, RenamingAnItemSavesTheListWithTheOldOneKept) {
    const std::string apps = read_bytes(etc() / "tvfcexec.lst");
    const std::string menus = read_bytes(etc() / "tvfcmenu.lst");
    ProgramRun r = run("wait:8 F2 Enter \"Archiver ARJ\" Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("renamed", screen());
    std::string expected = apps;
    const std::string old_line = " 1 \"ARJ Archiver\" ";
    ASSERT_EQ(expected.find(old_line), 50u);
    expected.replace(50, old_line.size(), " 1 \"Archiver ARJ\" ");
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), expected);
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.bak"), apps);
    EXPECT_EQ(read_bytes(etc() / "tvfcmenu.lst"), menus);

    // A sub-menu renamed: the menu file is rewritten, the application list stays.
    fs::remove(etc() / "tvfcexec.bak");
    const std::string apps_now = read_bytes(etc() / "tvfcexec.lst");
    r = run("wait:1 End Up F2 Enter \"More\" Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    const std::string renamed = read_bytes(etc() / "tvfcmenu.lst");
    EXPECT_EQ(renamed.substr(0, 43), menus.substr(0, 43)); // the header line
    EXPECT_EQ(renamed.substr(43, 27), " 1 \"More\" \"More\" A 25 A 26\r");
    EXPECT_EQ(read_bytes(etc() / "tvfcmenu.bak"), menus);
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), apps_now);
    EXPECT_FALSE(fs::exists(etc() / "tvfcexec.bak"));
}

// A change whose save fails is not left on the screen as if it were saved: the reason, then the
// shell's own word, then the menus as the disk holds them.
TEST_F(TovanelRun, AChangeThatCannotBeSavedIsSaidAndTheMenusReadAgain) {
    const std::string apps = read_bytes(etc() / "tvfcexec.lst");
    // A read-only list is not written over.
    fs::permissions(etc() / "tvfcexec.lst", fs::perms::owner_write, fs::perm_options::remove);
    ProgramRun r = run("wait:8 F2 Enter \"Archiver ARJ\" Enter Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("change_not_saved", screen());
    r = run("wait:8 F2 Enter \"Archiver ARJ\" Enter Enter Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("change_not_saved_read_again", screen());
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), apps);
    EXPECT_FALSE(fs::exists(etc() / "tvfcexec.bak"));
}

// The sample's menu file with `main_items` as the Applications Menu's entries (" A 1 ... M 1")
// and `before` as lines in front of "Other Applications", renumbered from 1; `other_added` after
// the Other Applications Menu's two entries.
std::string sample_menus(const std::string& main_items, const std::vector<std::string>& before,
                         const std::string& other_added = "") {
    std::string out = "Ferncast DOS Tovanel Menu File, Version 1\r\n";
    int n = 0;
    auto line = [&](const std::string& rest) {
        out.append(" ").append(std::to_string(++n)).append(rest).append("\r\n");
    };
    for (const std::string& l : before)
        line(l);
    line(std::string(" \"Other Applications\" \"Other Applications Menu\" A 25 A 26")
             .append(other_added));
    line(std::string(" \"Applications Menu\" \"Applications Menu\"").append(main_items));
    return out;
}

std::string apps_from(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i)
        out.append(" A ").append(std::to_string(i));
    return out;
}

// "Add an application": the form, a refused program, then the application in the list, at the
// end of the menu it was added from and in the learned list, so that a search keeps it.
TEST_F(TovanelRun, AnApplicationAddedByHandJoinsTheListsAndTheSearchKeepsIt) {
    fs::create_directories(c / "MINE");
    std::ofstream(c / "MINE" / "MyProg.exe", std::ios::binary) << std::string(3000, 'x');
    const std::string apps = read_bytes(etc() / "tvfcexec.lst");
    const std::string menus = read_bytes(etc() / "tvfcmenu.lst");
    const std::string learned = read_bytes(etc() / "tvfctch.lst");
    ProgramRun r = run("wait:8 F2 A Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("add_application_form", screen());
    // A program that is not there is named, and the form stays.
    r = run("wait:8 F2 A Enter \"My Program\" Enter \"C:\\\\MINE\\\\NONE.EXE\" Enter Enter Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("add_application_no_program", screen());
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), apps);
    r = run("wait:8 F2 A Enter \"My Program\" Enter \"c:\\\\mine\\\\myprog.exe\" Enter Home C-End "
            "\"512\" "
            "Enter Home C-End Y Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("application_added", screen());
    const std::string line = " 27 \"My Program\" \"MYPROG.EXE\" \"c:\" \"\\MINE\\\" T 512\r\n";
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), apps + line);
    // The main menu is full (26 items with Exit): the application goes into the sub-menu in
    // front of Exit, as the search tool would put it there.
    EXPECT_EQ(read_bytes(etc() / "tvfcmenu.lst"),
              sample_menus(apps_from(1, 24).append(" M 1"), {}, " A 27"));
    r = run("wait:8 End Up Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("application_added_other_menu", screen());
    EXPECT_EQ(read_bytes(etc() / "tvfctch.lst"),
              learned + " \"My Program\" \"MYPROG.EXE\" T 512 2 2\r\n");
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.bak"), apps);
    EXPECT_EQ(read_bytes(etc() / "tvfctch.bak"), learned);
    // A search of the drive afterwards keeps it.
    ProgramRun s =
        scratch.run("Tvfcsrch", {"-s", "C"},
                    {"TVFC_DRIVE_C=" + c.string(), "TVFC_FLOPPIES=", "TVFC_SCREEN=none"}, c);
    EXPECT_TRUE(s.status == 0 || s.status == 1) << s.status << s.err;
    EXPECT_NE(read_bytes(etc() / "tvfcexec.lst").find(line), std::string::npos);
}

// "Properties" shows the highlighted application's fields and saves what was changed; the
// learned list holds it as it now is.
TEST_F(TovanelRun, PropertiesShowAndChangeTheHighlightedApplication) {
    const std::string apps = read_bytes(etc() / "tvfcexec.lst");
    const std::string learned = read_bytes(etc() / "tvfctch.lst");
    ProgramRun r = run("wait:8 F2 P Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("properties_form", screen());
    r = run("wait:8 F2 P Enter Home C-End \"Archiver\" Enter Enter Home C-End \"300\" Enter Home "
            "C-End N Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("properties_changed", screen());
    std::string expected = apps;
    const std::string old_line = " 1 \"ARJ Archiver\" \"ARJ.EXE\" \"c:\" \"\\UTIL\\\" T 256\r\n";
    const std::size_t at = expected.find(old_line);
    ASSERT_NE(at, std::string::npos) << apps;
    expected.replace(at, old_line.size(),
                     " 1 \"Archiver\" \"ARJ.EXE\" \"c:\" \"\\UTIL\\\" F 300\r\n");
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst"), expected);
    const long kb = static_cast<long>(fs::file_size(c / "UTIL" / "ARJ.EXE")) / 1024;
    EXPECT_EQ(read_bytes(etc() / "tvfctch.lst"), learned + " \"Archiver\" \"ARJ.EXE\" F 300 " +
                                                     std::to_string(kb) + " " + std::to_string(kb) +
                                                     "\r\n");
}

struct ChangeCase {
    const char* golden;
    const char* keys;
    std::string menus; // the menu file afterwards
};

TEST_F(TovanelRun, MenuChangesThroughTheTovanelMenuAreShownAndSaved) {
    const std::string menus = read_bytes(etc() / "tvfcmenu.lst");
    ASSERT_EQ(menus, sample_menus(apps_from(1, 24).append(" M 1"), {}));
    const ChangeCase cases[] = {
        {"moved_down", "wait:8 F2 D Enter wait:1",
         sample_menus(std::string(" A 2 A 1").append(apps_from(3, 24)).append(" M 1"), {})},
        {"moved_up", "wait:8 End Up F2 U Enter wait:1",
         sample_menus(apps_from(1, 23).append(" M 1 A 24"), {})},
        {"new_sub_menu", "wait:8 F2 N Enter \"Archivers\" Enter wait:1",
         sample_menus(std::string(" M 1").append(apps_from(2, 24)).append(" M 2"),
                      {" \"Archivers\" \"Archivers\" A 1"})},
        // Club Membership (application 2) off the menu, then the Removed Applications menu.
        {"removed_applications", "wait:8 Down F2 T Enter y F3",
         sample_menus(std::string(" A 1").append(apps_from(3, 24)).append(" M 2"),
                      {" \"Removed Applications\" \"Removed Applications\" A 2"})},
    };
    for (const ChangeCase& k : cases) {
        SCOPED_TRACE(k.golden);
        fs::remove_all(c);
        fs::copy(installed_sample(), c, fs::copy_options::recursive);
        ProgramRun r = run(k.keys);
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        expect_golden(k.golden, screen());
        EXPECT_EQ(read_bytes(etc() / "tvfcmenu.lst"), k.menus);
        EXPECT_EQ(read_bytes(etc() / "tvfcmenu.bak"), menus);
    }
    // Put back from the Removed Applications menu: to the end of the main menu, before Exit.
    ProgramRun r = run("wait:8 F3 F2 T Enter y wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("put_back", screen());
    EXPECT_EQ(read_bytes(etc() / "tvfcmenu.lst"),
              sample_menus(std::string(" A 1").append(apps_from(3, 24)).append(" M 2 A 2"),
                           {" \"Removed Applications\" \"Removed Applications\""}));
}

TEST_F(TovanelRun, SearchingAgainReloadsTheMenus) {
    // The search tool beside the lists, as a tree built here holds it; Digger is gone from
    // the disk since the menus were made.
    fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfcsrch", etc() / "Tvfcsrch");
    fs::remove(c / "GAMES" / "DIGGER.COM");
    ASSERT_NE(read_bytes(etc() / "tvfcexec.lst").find("\"Digger\""), std::string::npos);
    // Started from inside a sub-menu: the wait message, then every open menu closes and the
    // menus are read again and shown.
    // menus are read again; what the search changed is said over them.
    const fs::path saved = scratch / "lists-before";
    fs::copy(etc(), saved, fs::copy_options::recursive);
    ProgramRun r = run("wait:8 End Up Enter F2 S Enter wait:4");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_EQ(read_bytes(etc() / "tvfcexec.lst").find("\"Digger\""), std::string::npos);
    expect_golden("search_report", screen());
    EXPECT_NE(dump.find("The search added 0 applications to the menus"), std::string::npos) << dump;
    EXPECT_NE(dump.find("and removed 1 no longer found on the drives."), std::string::npos) << dump;
    // The same search again on the lists as they were: after the message, the menus.
    fs::remove_all(etc());
    fs::copy(saved, etc(), fs::copy_options::recursive);
    r = run("wait:8 End Up Enter F2 S Enter wait:4 Enter wait:1");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("after_search", screen());
    // Nothing new a second time: the shell says so and keeps its menus.
    r = run("wait:8 F2 S Enter wait:4");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("search_found_nothing", screen());
}

// A chain of `depth` sub-menus under the main menu, each the first item of the one before it,
// the deepest holding the first application: Enter `depth` times opens them all.
std::string chained_menus(int depth) {
    std::string out = "Ferncast DOS Tovanel Menu File, Version 1\r\n";
    for (int line = 1; line <= depth; ++line) {
        // Appended piece by piece: GCC 12 warns wrongly about " " + std::to_string(...).
        const std::string title = "Level " + std::to_string(depth - line + 1);
        out.append(" ").append(std::to_string(line)).append(" \"").append(title);
        out.append("\" \"").append(title).append("\"");
        out.append(line == 1 ? std::string(" A 1") : " M " + std::to_string(line - 1));
        out.append("\r\n");
    }
    out.append(" ").append(std::to_string(depth + 1));
    out.append(" \"Applications Menu\" \"Applications Menu\" M ").append(std::to_string(depth));
    out.append(" A 2\r\n");
    return out;
}

std::string enters(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i)
        keys += " Enter";
    return keys;
}

// However many sub-menus are open, leaving from the Tovanel menu ends the shell and a search
// that changed the lists closes them all before the menus are read again.
TEST_F(TovanelRun, LeavingAndReloadingCloseEveryOpenSubMenu) {
    for (int depth : {1, 15, 16, 40}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        auto fresh = [&] {
            fs::remove_all(c);
            fs::copy(installed_sample(), c, fs::copy_options::recursive);
            std::ofstream(etc() / "tvfcmenu.lst", std::ios::binary) << chained_menus(depth);
        };
        fresh();
        // Every sub-menu is open: the deepest one shows.
        ProgramRun r = run("wait:1" + enters(depth));
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        EXPECT_NE(dump.find("Level " + std::to_string(depth) + " "), std::string::npos) << dump;

        r = run("wait:1" + enters(depth) + " F2 L Enter y");
        EXPECT_EQ(r.status, 0) << r.err << dump;

        // The search finds Digger gone and rewrites the lists; the menus come back with only
        // the main menu open (no sub-menu's title shows), and Escape there asks to leave.
        fresh();
        fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfcsrch", etc() / "Tvfcsrch");
        fs::remove(c / "GAMES" / "DIGGER.COM");
        // (Enter closes the message that says what the search changed.)
        r = run("wait:1" + enters(depth) + " F2 S Enter wait:4 Enter wait:1");
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        EXPECT_FALSE(std::regex_search(dump, std::regex("Level [0-9]+ (═|─)"))) << dump;
        EXPECT_NE(dump.find("Applications Menu"), std::string::npos) << dump;
        EXPECT_NE(dump.find("Level 1..."), std::string::npos) << dump;

        fresh();
        fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfcsrch", etc() / "Tvfcsrch");
        fs::remove(c / "GAMES" / "DIGGER.COM");
        r = run("wait:1" + enters(depth) + " F2 S Enter wait:4 Enter Esc y");
        EXPECT_EQ(r.status, 0) << r.err << dump;
    }
}

struct StartCase {
    const char* name;
    const char* remove; // a file of C:\FERNCAST taken away
    const char* damage; // a file of C:\FERNCAST given a bad header
    int status;
    const char* keys_to_message; // past the messages before the shell's own (the reader's)
};

TEST_F(TovanelRun, StartUpProblemsShowAMessageAndTheStatus) {
    const StartCase cases[] = {
        {"no_configuration", "tvfc.cfg", nullptr, 2, ""},
        {"no_menu_file", "tvfcmenu.lst", nullptr, 3, ""},
        {"no_application_list", "tvfcexec.lst", nullptr, 3, ""},
        {"damaged_menu_file", nullptr, "tvfcmenu.lst", 4, " Enter"},
        {"damaged_application_list", nullptr, "tvfcexec.lst", 4, " Enter"},
    };
    for (const StartCase& s : cases) {
        SCOPED_TRACE(s.name);
        fs::remove_all(c);
        fs::copy(installed_sample(), c, fs::copy_options::recursive);
        if (s.remove) fs::remove(etc() / s.remove);
        if (s.damage) {
            std::string bytes = read_bytes(etc() / s.damage);
            bytes.replace(0, 8, "Broken  ");
            std::ofstream(etc() / s.damage, std::ios::binary) << bytes;
        }
        std::vector<std::pair<fs::path, std::string>> before;
        for (const auto& e : fs::directory_iterator(etc()))
            before.emplace_back(e.path(), read_bytes(e.path()));
        // The message waits for a key; Enter ends the run with the status.
        ProgramRun r = run(std::string("wait:1") + s.keys_to_message + " Enter");
        EXPECT_EQ(r.status, s.status) << r.err;
        // A second run stopped at the message shows it.
        r = run(std::string("wait:8") + s.keys_to_message);
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        expect_golden(std::string("start_") + s.name, screen());
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(etc())) {
            ++files;
            EXPECT_FALSE(e.path().extension() == ".bak" && e.path().filename() != "tvfctch.bak")
                << e.path();
        }
        EXPECT_EQ(files, before.size()) << "a file was made";
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(read_bytes(path), bytes) << path;
    }
}

// A drive variable naming no folder is the cause of the start-up problem: warned on standard
// error before the screen opens, and named in the message instead of "install Tovanel".
TEST_F(TovanelRun, StartUpProblemOfADriveVariableNamesIt) {
    const std::string gone = (scratch / "gone").string();
    ProgramRun r = run("wait:1 Enter", {"TVFC_DRIVE_C=" + gone});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("Tovanel: warning: TVFC_DRIVE_C=" + gone + ": folder " + gone +
                              " does not exist; no drive C:\n",
                          0),
              0u)
        << r.err;
    r = run("wait:1", {"TVFC_DRIVE_C=" + gone});
    EXPECT_NE(dump.find("Tovanel cannot find tvfc.cfg:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("no drive C:."), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Install Tovanel"), std::string::npos) << dump;
}

// ---- Launching -----------------------------------------------------------------------------

// A drive of our own: the configuration, a one-menu list of the given applications and the
// help file, with the programs in their folders.
class TovanelLaunch : public TovanelRun {
  protected:
    void SetUp() override {
        TovanelRun::SetUp();
        fs::remove_all(c);
        fs::create_directories(c / "TV");
        put("TV/tvfc.cfg", "FC_ETC = \"C:\\TV\\\"\r\nFC_BIN = \"C:\\TV\\\"\r\nFC_USER = \"Tester\""
                           "\r\nFC_COLOR = 1\r\n");
        fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfchelp.msg", c / "TV" / "Tvfchelp.msg");
    }
    void put(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((c / rel).parent_path());
        std::ofstream(c / rel, std::ios::binary) << bytes;
    }
    // One application, the only item of the menu before Exit.
    void one_app(const std::string& title, const std::string& program, const std::string& dir,
                 bool pause) {
        put("TV/tvfcexec.lst", "Ferncast DOS Tovanel Application File, Version 1\r\n 1 \"" + title +
                                   "\" \"" + program + "\" \"c:\" \"" + dir + "\" " +
                                   (pause ? "T" : "F") + " 640\r\n");
        put("TV/tvfcmenu.lst", "Ferncast DOS Tovanel Menu File, Version 1\r\n 1 \"Applications "
                               "Menu\" \"Applications Menu\" A 1\r\n");
    }
};

TEST_F(TovanelLaunch, AHostProgramRunsInItsFolderAndTheScreenComesBack) {
    // It writes where it is started and what it was given, and ends with status 3.
    put("TOOLS/HOSTTOOL.SH", "#!/bin/sh\npwd > RAN.TXT\necho \"$#\" >> RAN.TXT\nexit 3\n");
    chmod((c / "TOOLS" / "HOSTTOOL.SH").c_str(), 0755);
    one_app("Host Tool", "HOSTTOOL.SH", "\\TOOLS\\", false);
    ProgramRun r = run("wait:8 Enter wait:2");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_EQ(read_bytes(c / "TOOLS" / "RAN.TXT"), (c / "TOOLS").string() + "\n0\n");
    expect_golden("after_host_program", screen());

    // With the pause flag the shell holds its own prompt until a key.
    fs::remove(c / "TOOLS" / "RAN.TXT");
    one_app("Host Tool", "HOSTTOOL.SH", "\\TOOLS\\", true);
    r = run("wait:8 Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_TRUE(fs::exists(c / "TOOLS" / "RAN.TXT"));
    expect_golden("host_program_pause", screen());
    r = run("wait:8 Enter Space Esc y");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TovanelLaunch, AMissingProgramIsNamed) {
    one_app("Gone", "GONE.EXE", "\\NOWHERE\\", false);
    ProgramRun r = run("wait:8 Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("missing_program", screen());
}

// A .COM program that creates OUT.TXT holding HELLO in the current directory through
// interrupt 21h, then ends with status 0.
const unsigned char MKOUT_COM[] = {0xb4, 0x3c, 0x31, 0xc9, 0xba, 0x1e, 0x01, 0xcd, 0x21, 0x89, 0xc3,
                                   0xb4, 0x40, 0xb9, 0x05, 0x00, 0xba, 0x26, 0x01, 0xcd, 0x21, 0xb4,
                                   0x3e, 0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21, 'O',  'U',  'T',
                                   '.',  'T',  'X',  'T',  0,    'H',  'E',  'L',  'L',  'O'};

bool on_path(const std::string& name) {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/games"})
        if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// What a headless run in DOSBox needs: no window and no sound.
const std::vector<std::string> HEADLESS_DOSBOX = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

TEST_F(TovanelLaunch, ADosProgramRunsInTheEmulatorWithItsFolderCurrent) {
    if (!on_path("dosbox")) GTEST_SKIP() << "dosbox is not installed";
    put("DOSPROG/MKOUT.COM",
        std::string(reinterpret_cast<const char*>(MKOUT_COM), sizeof MKOUT_COM));
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    ProgramRun r = run("wait:8 Enter wait:2", HEADLESS_DOSBOX);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_EQ(read_bytes(c / "DOSPROG" / "OUT.TXT"), "HELLO");
    expect_golden("after_dos_program", screen());
}

// mov ah,4Ch / mov al,7 / int 21h: a DOS program that ends with status 7.
const char EXIT7_COM[] = "\xb4\x4c\xb0\x07\xcd\x21";

TEST_F(TovanelLaunch, ADosProgramsStatusIsShownAfterIt) {
    if (!on_path("dosbox")) GTEST_SKIP() << "dosbox is not installed";
    put("DOSPROG/EXIT7.COM", std::string(EXIT7_COM, 6));
    one_app("Exit Seven", "EXIT7.COM", "\\DOSPROG\\", false);
    ProgramRun r = run("wait:8 Enter", HEADLESS_DOSBOX);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("dos_program_status", screen());
    // With the pause flag the status goes on the prompt's line.
    one_app("Exit Seven", "EXIT7.COM", "\\DOSPROG\\", true);
    r = run("wait:8 Enter", HEADLESS_DOSBOX);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_NE(dump.find("EXIT7.COM ended with status 7.  Press any key to return"),
              std::string::npos)
        << dump;
    // A key takes the line away and the menu is back.
    r = run("wait:8 Enter Space Esc y", HEADLESS_DOSBOX);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TovanelLaunch, WithoutADisplayABoxSaysSoAndHostProgramsStillRun) {
    put("DOSPROG/MKOUT.COM",
        std::string(reinterpret_cast<const char*>(MKOUT_COM), sizeof MKOUT_COM));
    put("DOSPROG/dosbox", "#!/bin/sh\ntouch STARTED\n");
    chmod((c / "DOSPROG" / "dosbox").c_str(), 0755);
    const std::vector<std::string> fake = {"TVFC_DOS_EMULATOR=" +
                                           (c / "DOSPROG" / "dosbox").string()};
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    ProgramRun r = run("wait:8 Enter", fake);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("no_display", screen());
    EXPECT_FALSE(fs::exists(c / "DOSPROG" / "STARTED"));
    put("TOOLS/HOSTTOOL.SH", "#!/bin/sh\npwd > RAN.TXT\n");
    chmod((c / "TOOLS" / "HOSTTOOL.SH").c_str(), 0755);
    one_app("Host Tool", "HOSTTOOL.SH", "\\TOOLS\\", false);
    r = run("wait:8 Enter wait:2", fake);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_TRUE(fs::exists(c / "TOOLS" / "RAN.TXT"));
}

TEST_F(TovanelLaunch, WithoutAnEmulatorAMessageSaysWhatToInstall) {
    put("DOSPROG/MKOUT.COM",
        std::string(reinterpret_cast<const char*>(MKOUT_COM), sizeof MKOUT_COM));
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    ProgramRun r = run("wait:8 Enter", {"TVFC_DOS_EMULATOR=/nonexistent/dos-emulator"});
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("no_emulator", screen());
    EXPECT_FALSE(fs::exists(c / "DOSPROG" / "OUT.TXT"));
    // The message goes at a key and the menu is back.
    r = run("wait:8 Enter Enter Esc y", {"TVFC_DOS_EMULATOR=/nonexistent/dos-emulator"});
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace

namespace {

// F2, then the Tovanel menu's Settings entry, counted from the end.
const char* const TO_SETTINGS = "wait:8 F2 End Up Up Up Enter"; // above Help and Leave

// The Settings form, filled in and completed: the file it saves, byte for byte, and the emulator
// started as it says, without a display since that is allowed now.
TEST_F(TovanelLaunch, TheSettingsFormSavesTheFileAndTheEmulatorFollowsIt) {
    put("DOSPROG/MKOUT.COM",
        std::string(reinterpret_cast<const char*>(MKOUT_COM), sizeof MKOUT_COM));
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    const fs::path fake = c / "EMU" / "fakebox";
    put("EMU/fakebox", "#!/bin/sh\n[ \"$1\" = -version ] && { echo 'DOSBox version 0.74-3'; "
                       "exit 0; }\ncp \"$2\" " +
                           (c / "EMU" / "CONF.TXT").string() + "\n");
    chmod(fake.c_str(), 0755);
    ProgramRun r = run(TO_SETTINGS);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("settings_form", screen());
    // Emulator; screen: full; after: leave; no display: run; a refused program: DOSBox at once;
    // two commands; past the last field.
    r = run(std::string(TO_SETTINGS) + " \"" + fake.string() +
            "\" Enter Down Enter Enter Down Enter Down Enter \"cycles max\" Enter \"rem 100%\" "
            "Enter Enter Enter Esc Esc y");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(c / "TV" / "tovanel.ini"),
              "; Tovanel settings: how DOS programs are started in the DOS emulator.\r\n"
              "emulator=" +
                  fake.string() +
                  "\r\nfull_screen=yes\r\nstay_open=no\r\ntext_output=yes\r\n"
                  "fallback=dosbox\r\ncommand=cycles max\r\ncommand=rem 100%\r\n");
    r = run("wait:8 Enter wait:2");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    const std::string conf = read_bytes(c / "EMU" / "CONF.TXT");
    EXPECT_EQ(conf.rfind("[sdl]\nfullscreen=true\n", 0), 0u) << conf;
    EXPECT_NE(conf.find("\ncycles max\nrem 100%%\nC:\ncd \\DOSPROG\n"), std::string::npos) << conf;
    // Shown again, the form holds what was saved; Escape in it changes nothing.
    r = run(std::string(TO_SETTINGS) + " Esc Esc Esc y");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_bytes(c / "TV" / "tovanel.ini").find("full_screen=yes"), std::string::npos);
}

// "builtin" as the settings' emulator: the form takes it, and the program then runs on the
// built-in machine (dosvm beside Tovanel), no emulator involved. Shown again, the form holds what
// was saved.
TEST_F(TovanelLaunch, BuiltinInTheSettingsRunsTheProgramOnTheBuiltInMachine) {
    put("DOSPROG/MKOUT.COM",
        std::string(reinterpret_cast<const char*>(MKOUT_COM), sizeof MKOUT_COM));
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    ProgramRun r =
        run(std::string(TO_SETTINGS) +
            " \"builtin\" Enter Enter Enter Enter Down Down Enter Enter Enter Enter Enter "
            "Esc Esc y");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string saved = read_bytes(c / "TV" / "tovanel.ini");
    EXPECT_NE(saved.find("\r\nemulator=builtin\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nfallback=never\r\n"), std::string::npos) << saved;
    r = run(TO_SETTINGS);
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("settings_form_builtin", screen());
    r = run("wait:8 Enter wait:2");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    EXPECT_EQ(read_bytes(c / "DOSPROG" / "OUT.TXT"), "HELLO");
}

// A program the built-in machine refuses, as the settings say: asked (also with no such line
// in the file, as before the setting), started in DOSBox at once, or only said. DOSBox here is an
// emulator that notes it was started.
TEST_F(TovanelLaunch, ARefusedProgramGoesToDosboxAsTheSettingsSay) {
    // MOV AX,0013h; INT 10h (graphics), then MOV AX,4C00h; INT 21h.
    put("GAMES/VGA.COM", std::string("\xb8\x13\x00\xcd\x10\xb8\x00\x4c\xcd\x21", 10));
    put("EMU/emu", "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\ntouch " +
                       (c / "EMU" / "STARTED").string() + "\n");
    chmod((c / "EMU" / "emu").c_str(), 0755);
    std::vector<std::string> env = HEADLESS_DOSBOX;
    env.push_back("TVFC_DOS_EMULATOR=" + (c / "EMU" / "emu").string());
    const std::string question = "Start it in DOSBox instead? (Y/N)";
    struct Case {
        const char* line; // the setting's line in tovanel.ini
        const char* keys; // after Enter on the program
        bool asked, started;
        const char* golden; // the screen when the keys are used up, or null
    } cases[] = {
        {"", " Enter", true, false, nullptr},
        {"fallback=ask\r\n", " Enter y wait:2", true, true, nullptr},
        {"fallback=ask\r\n", " Enter n", true, false, nullptr},
        {"fallback=dosbox\r\n", " wait:2", false, true, "refused_to_dosbox"},
        {"fallback=never\r\n", "", false, false, "refused_only_said"},
        {"fallback=never\r\n", " Enter", false, false, nullptr},
    };
    for (const Case& k : cases) {
        one_app("Pictures", "VGA.COM", "\\GAMES\\", false);
        put("TV/tovanel.ini", std::string("emulator=builtin\r\n") + k.line);
        fs::remove(c / "EMU" / "STARTED");
        ProgramRun r = run(std::string("wait:8 Enter") + k.keys, env);
        EXPECT_EQ(r.status, KEYS_USED_UP) << k.line << k.keys << r.err;
        EXPECT_EQ(fs::exists(c / "EMU" / "STARTED"), k.started) << k.line << k.keys;
        // Keys used up on the question itself: it is on the screen.
        if (k.asked && std::string(k.keys) == " Enter") {
            EXPECT_NE(dump.find(question), std::string::npos) << k.line << dump;
        }
        if (!k.asked) {
            EXPECT_EQ(dump.find(question), std::string::npos) << k.line << dump;
        }
        if (k.golden) expect_golden(k.golden, screen());
    }
}

TEST_F(TovanelLaunch, AnEmulatorThatIsNotThereIsRefusedInTheForm) {
    one_app("Make Out", "MKOUT.COM", "\\DOSPROG\\", false);
    ProgramRun r = run(std::string(TO_SETTINGS) + " \"no-such-emulator\" Enter");
    EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
    expect_golden("settings_no_emulator", screen());
    EXPECT_FALSE(fs::exists(c / "TV" / "tovanel.ini"));
}

} // namespace

namespace {

// An emulator that fails, is killed or cannot start: one line after it, not silence.
TEST_F(TovanelLaunch, AnEmulatorsBadEndIsShownInOneLine) {
    put("DOSPROG/EXIT7.COM", std::string(EXIT7_COM, 6));
    one_app("Exit Seven", "EXIT7.COM", "\\DOSPROG\\", false);
    struct Case {
        const char* body; // after the answer to -version
        const char* says;
    } cases[] = {
        {"exit 3", "The DOS emulator ended with status 3."},
        {"kill -9 $$", "The DOS emulator was ended by signal 9."},
    };
    for (const Case& k : cases) {
        put("EMU/emu", std::string("#!/bin/sh\n[ \"$1\" = -version ] && exit 0\n") + k.body + "\n");
        chmod((c / "EMU" / "emu").c_str(), 0755);
        std::vector<std::string> env = HEADLESS_DOSBOX;
        env.push_back("TVFC_DOS_EMULATOR=" + (c / "EMU" / "emu").string());
        ProgramRun r = run("wait:8 Enter", env);
        EXPECT_EQ(r.status, KEYS_USED_UP) << r.err;
        EXPECT_NE(dump.find(k.says), std::string::npos) << dump;
    }
}

} // namespace
