// The menu changes of the shell, saved through the list writers: the files after each change,
// byte for byte, with the old ones kept as .bak; and what loading reports for missing files.
#include "shell/shell_lists.h"

#include "data/config.h"
#include "data/error_report.h"
#include "data/menu_records.h"
#include "data/registry.h"
#include "platform/reset.h"
#include "shell/shell_lists_fixture.h"
#include "support/machine_fixture.h"
#include "support/report_record.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Registered for the whole test program, before any test runs.
[[maybe_unused]] const bool g_handler_set = report_record_install();

// The number that opens each line is the application's identifier, which the menu file refers to
// as "A n". Files are compared byte for byte, so the spacing here counts too.
const std::string APPS = crlf({APP_HEADER, R"( 1 "Alpha Edit" "AE.EXE" "c:" "\AE\" F 640)",
                               R"( 2 "Beta Calc" "BC.EXE" "c:" "\BC\" T 256)",
                               R"( 3 "Gamma Game" "GG.COM" "c:" "\GG\" F 128)"});
const std::string MENUS = crlf({MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 3)",
                                R"( 2 "Applications Menu" "Applications Menu" A 1 A 2 M 1)"});

class ShellListsTest : public MachineTest {
  protected:
    // The reports are shared by the whole test program, so those of an earlier test are dropped
    // here. Both configured directories are C:\FC\, which the tests reach as "FC/".
    void SetUp() override {
        MachineTest::SetUp();
        reports().clear();
        put("tvfc.cfg", crlf({R"(FC_ETC = "C:\FC\")", R"(FC_BIN = "C:\FC\")",
                              R"(FC_USER = "Test User")", "FC_COLOR = 1"}));
    }
    // shell_menus outlives a single test, so its lists are freed here, before the base fixture
    // takes the machine down.
    void TearDown() override {
        shell_free_lists();
        MachineTest::TearDown();
    }
    // The configuration is read before the lists because it names the directory they are in. A
    // failed ASSERT leaves only this helper, not the test that called it, so a failure here may be
    // followed by others in the caller.
    void load(const std::string& apps = APPS, const std::string& menus = MENUS) {
        put("FC/tvfcexec.lst", apps);
        put("FC/tvfcmenu.lst", menus);
        std::string detail;
        ASSERT_EQ(shell_load_config(&detail), SHELL_LOADED) << detail;
        ASSERT_EQ(shell_load_lists(&detail), SHELL_LOADED) << detail;
        ASSERT_NE(shell_menus.main, nullptr);
    }
    bool exists(const std::string& rel) const { return fs::exists(host(rel)); }
};

// A null menu gives an empty vector. An item without text is kept as "", so positions and counts
// still match the menu, with its exit item included.
std::vector<std::string> texts(const Menu* menu) {
    std::vector<std::string> out;
    for (const MenuItem* it = menu ? menu->first : nullptr; it; it = it->next)
        out.emplace_back(it->text ? it->text : "");
    return out;
}

struct ChangeCase {
    const char* name;
    // A function rather than a result, because the menu and its item must be looked up after
    // load() has read the lists for this case. Pointers taken while the table is built would not
    // belong to those menus.
    std::function<int16_t()> change;
    int16_t result;
    std::string menus; // the menu file afterwards ("" = not rewritten, no .bak)
    std::string apps;  // the application list afterwards ("" = not rewritten)
    // The titles of the main menu in memory after the change, Exit included.
    std::vector<std::string> main_items;
};

Menu* main_menu() {
    return shell_menus.main;
}
// Searches the menu shown at the moment of the call, so the result is good only until the lists
// are freed or read again. Null when no item has that text.
MenuItem* main_item(const char* text) {
    return item_named(shell_menus.main, text);
}

TEST_F(ShellListsTest, EachChangeSavesWhatChangedAndKeepsTheOldFile) {
    const std::vector<ChangeCase> cases = {
        {"rename an application",
         [] { return shell_rename_item(main_menu(), main_item("Beta Calc"), "Beta Sheet"); },
         0,
         "",
         crlf({APP_HEADER, R"( 1 "Alpha Edit" "AE.EXE" "c:" "\AE\" F 640)",
               R"( 2 "Beta Sheet" "BC.EXE" "c:" "\BC\" T 256)",
               R"( 3 "Gamma Game" "GG.COM" "c:" "\GG\" F 128)"}),
         {"Alpha Edit", "Beta Sheet", "Tools", "Exit"}},
        {"rename a sub-menu",
         [] { return shell_rename_item(main_menu(), main_item("Tools"), "Utilities"); },
         0,
         crlf({MENU_HEADER, R"( 1 "Utilities" "Utilities" A 3)",
               R"( 2 "Applications Menu" "Applications Menu" A 1 A 2 M 1)"}),
         "",
         {"Alpha Edit", "Beta Calc", "Utilities", "Exit"}},
        {"up on the first item",
         [] { return shell_move_item(main_menu(), main_item("Alpha Edit"), -1); },
         0,
         "",
         "",
         {"Alpha Edit", "Beta Calc", "Tools", "Exit"}},
        {"down on the first item",
         [] { return shell_move_item(main_menu(), main_item("Alpha Edit"), 1); },
         0,
         crlf({MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 3)",
               R"( 2 "Applications Menu" "Applications Menu" A 2 A 1 M 1)"}),
         "",
         {"Beta Calc", "Alpha Edit", "Tools", "Exit"}},
        {"down on the last item before Exit",
         [] { return shell_move_item(main_menu(), main_item("Tools"), 1); },
         0,
         "",
         "",
         {"Alpha Edit", "Beta Calc", "Tools", "Exit"}},
        {"up on the last item",
         [] { return shell_move_item(main_menu(), main_item("Tools"), -1); },
         0,
         crlf({MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 3)",
               R"( 2 "Applications Menu" "Applications Menu" A 1 M 1 A 2)"}),
         "",
         {"Alpha Edit", "Tools", "Beta Calc", "Exit"}},
        {"the Exit item stays",
         [] { return shell_move_item(main_menu(), main_item("Exit"), -1); },
         -1,
         "",
         "",
         {"Alpha Edit", "Beta Calc", "Tools", "Exit"}},
        {"take an application out",
         [] { return shell_take_out_item(main_menu(), main_item("Beta Calc")); },
         0,
         crlf({MENU_HEADER, R"( 1 "Removed Applications" "Removed Applications" A 2)",
               R"( 2 "Tools" "Tools Menu" A 3)",
               R"( 3 "Applications Menu" "Applications Menu" A 1 M 2)"}),
         "",
         {"Alpha Edit", "Tools", "Exit"}},
        {"new sub-menu holding an item",
         [] { return shell_new_submenu(main_menu(), main_item("Alpha Edit"), "Office"); },
         0,
         crlf({MENU_HEADER, R"( 1 "Office" "Office" A 1)", R"( 2 "Tools" "Tools Menu" A 3)",
               R"( 3 "Applications Menu" "Applications Menu" M 1 A 2 M 2)"}),
         "",
         {"Office", "Beta Calc", "Tools", "Exit"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell_free_lists();
        // A .bak left by the case before would upset the checks below that none exists, so each
        // case starts from an empty directory.
        fs::remove_all(host("FC"));
        load();
        EXPECT_EQ(c.change(), c.result);
        EXPECT_EQ(texts(shell_menus.main), c.main_items);
        // An empty expectation stands for the text the case started from, so an unwanted rewrite
        // with other contents shows up here.
        EXPECT_EQ(get("FC/tvfcmenu.lst"), c.menus.empty() ? MENUS : c.menus);
        EXPECT_EQ(get("FC/tvfcexec.lst"), c.apps.empty() ? APPS : c.apps);
        // The backup must exist exactly when the file was rewritten. This also catches a save that
        // wrote the same bytes again.
        EXPECT_EQ(exists("FC/tvfcmenu.bak"), !c.menus.empty());
        if (!c.menus.empty()) {
            EXPECT_EQ(get("FC/tvfcmenu.bak"), MENUS);
        }
        EXPECT_EQ(exists("FC/tvfcexec.bak"), !c.apps.empty());
        if (!c.apps.empty()) {
            EXPECT_EQ(get("FC/tvfcexec.bak"), APPS);
        }
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(reports().empty()) << reports().front();
    }
}

// The registry frees the menus on a reset; the shell must not go on pointing at them.
TEST_F(ShellListsTest, AMachineResetForgetsTheMenusShown) {
    load();
    // Taking an item out creates the side menu, so that the reset has two pointers to clear and
    // not just the main one.
    ASSERT_EQ(shell_take_out_item(shell_menus.main, main_item("Alpha Edit")), 0);
    ASSERT_NE(shell_menus.side, nullptr);
    machine_reset();
    EXPECT_EQ(shell_menus.main, nullptr);
    EXPECT_EQ(shell_menus.side, nullptr);
}

TEST_F(ShellListsTest, ATakenOutItemGoesBackToTheEndOfTheMainMenuAndBothTreesReadBack) {
    load();
    ASSERT_EQ(shell_take_out_item(shell_menus.main, main_item("Alpha Edit")), 0);
    ASSERT_NE(shell_menus.side, nullptr);
    EXPECT_TRUE(shell_in_side_tree(shell_menus.side));
    EXPECT_FALSE(shell_in_side_tree(shell_menus.main));
    // Read again from the files: the side tree is found as the menu nobody refers to.
    std::string detail;
    ASSERT_EQ(shell_load_lists(&detail), SHELL_LOADED) << detail;
    ASSERT_NE(shell_menus.side, nullptr);
    // The side tree closes with its own item, "Exit to Main Menu". Like the main menu's Exit, it
    // comes from loading and is not in the file.
    EXPECT_EQ(texts(shell_menus.side),
              (std::vector<std::string>{"Alpha Edit", "Exit to Main Menu"}));
    EXPECT_EQ(texts(shell_menus.main), (std::vector<std::string>{"Beta Calc", "Tools", "Exit"}));

    // The same call works both ways: on the main menu it moves an item to the side tree, and on
    // the side tree it puts the item back in front of the main menu's Exit.
    ASSERT_EQ(shell_take_out_item(shell_menus.side, item_named(shell_menus.side, "Alpha Edit")), 0);
    EXPECT_EQ(texts(shell_menus.main),
              (std::vector<std::string>{"Beta Calc", "Tools", "Alpha Edit", "Exit"}));
    // The emptied side menu keeps its line, with no items after the two texts. It therefore still
    // counts as menu 1, and the main menu refers to Tools as "M 2". Application 1 returns with its
    // old number, now last.
    EXPECT_EQ(get("FC/tvfcmenu.lst"),
              crlf({MENU_HEADER, R"( 1 "Removed Applications" "Removed Applications")",
                    R"( 2 "Tools" "Tools Menu" A 3)",
                    R"( 3 "Applications Menu" "Applications Menu" A 2 M 2 A 1)"}));
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// A menu holds at most 26 items, Exit included, as the search tool builds menus: an application
// added to a full menu goes into the sub-menu in front of Exit, or into a new "Other
// Applications" menu that takes the application in front of Exit along.
TEST_F(ShellListsTest, AnApplicationAddedToAFullMenuGoesIntoOtherApplications) {
    std::vector<std::string> app_lines = {APP_HEADER};
    // Identifiers 1 to 26 get the names App 101 to App 126, so the application added below
    // receives identifier 27.
    for (int i = 1; i <= 26; ++i)
        app_lines.push_back(std::string(" ")
                                .append(std::to_string(i))
                                .append(" \"App ")
                                .append(std::to_string(100 + i))
                                .append("\" \"A")
                                .append(std::to_string(i))
                                .append(".EXE\" \"c:\" \"\\A\\\" F 640"));
    const std::string apps = crlf(app_lines);
    std::string first_24;
    // Gives " A 1 A 2" and so on up to " A 24", the part of the main menu that neither case
    // changes.
    for (int i = 1; i <= 24; ++i)
        first_24.append(" A ").append(std::to_string(i));
    // Both main menus start full: 25 applications and Exit, or 24 applications, Tools and Exit. In
    // the first case application 25 moves into the new menu together with 27, leaving 24
    // applications, the new sub-menu and Exit, again 26 items. In the second, 27 joins 25 and 26
    // in Tools and the main menu's line stays as it was.
    struct Case {
        const char* what;
        std::vector<std::string> menus, menus_after, main_after;
    } cases[] = {
        {"25 applications and Exit",
         {MENU_HEADER, " 1 \"Applications Menu\" \"Applications Menu\"" + first_24 + " A 25"},
         {MENU_HEADER, R"( 1 "Other Applications" "Other Applications Menu" A 25 A 27)",
          " 2 \"Applications Menu\" \"Applications Menu\"" + first_24 + " M 1"},
         {"App 124", "Other Applications", "Exit"}},
        {"a sub-menu in front of Exit",
         {MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 25 A 26)",
          " 2 \"Applications Menu\" \"Applications Menu\"" + first_24 + " M 1"},
         {MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 25 A 26 A 27)",
          " 2 \"Applications Menu\" \"Applications Menu\"" + first_24 + " M 1"},
         {"App 124", "Tools", "Exit"}},
    };
    // The program must exist on the drive, because adding an application whose file is missing is
    // refused.
    put("NEW/NEW.EXE", std::string(3000, 'n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(apps, crlf(c.menus));
        ASSERT_EQ(shell_menus.main->item_count, 26);
        ASSERT_EQ(shell_add_app(shell_menus.main, {"New One", "C:\\NEW\\NEW.EXE", 640, false}), 0);
        EXPECT_EQ(shell_menus.main->item_count, 26);
        const std::vector<std::string> all = texts(shell_menus.main);
        EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), c.main_after);
        MenuItem* via = main_item(c.main_after[1].c_str());
        ASSERT_NE(via, nullptr);
        // The new application is not on the main menu itself, so the default item is the sub-menu
        // that leads to it.
        EXPECT_EQ(shell_menus.main->default_item, via);
        const std::vector<std::string> sub = texts(static_cast<Menu*>(via->data));
        // The last entry is the sub-menu's own exit item, so the new application is the one before
        // it. In the first case that is index 1 of 3.
        EXPECT_EQ(sub[sub.size() - 2], "New One");
        EXPECT_EQ(get("FC/tvfcmenu.lst"), crlf(c.menus_after));
        EXPECT_TRUE(reports().empty()) << reports().front();
    }
}

TEST_F(ShellListsTest, AnApplicationRenamedInASubMenuIsRenamedEverywhere) {
    // Application 1 is placed on both menus here, so one rename has two items to reach.
    load(APPS, crlf({MENU_HEADER, R"( 1 "Tools" "Tools Menu" A 3 A 1)",
                     R"( 2 "Applications Menu" "Applications Menu" A 1 A 2 M 1)"}));
    Menu* tools = static_cast<Menu*>(main_item("Tools")->data);
    ASSERT_EQ(shell_rename_item(tools, item_named(tools, "Alpha Edit"), "Alpha Writer"), 0);
    EXPECT_STREQ(app_get(1)->name, "Alpha Writer");
    // Both items show it at once, the one in the main menu too.
    EXPECT_NE(item_named(tools, "Alpha Writer"), nullptr);
    EXPECT_NE(main_item("Alpha Writer"), nullptr);
    EXPECT_EQ(main_item("Alpha Edit"), nullptr);
    EXPECT_EQ(get("FC/tvfcexec.lst"),
              crlf({APP_HEADER, R"( 1 "Alpha Writer" "AE.EXE" "c:" "\AE\" F 640)",
                    R"( 2 "Beta Calc" "BC.EXE" "c:" "\BC\" T 256)",
                    R"( 3 "Gamma Game" "GG.COM" "c:" "\GG\" F 128)"}));
    // Reading the lists again shows the new title in both menus.
    std::string detail;
    ASSERT_EQ(shell_load_lists(&detail), SHELL_LOADED) << detail;
    // The earlier pointer belongs to the menus of the first reading, so the sub-menu is looked up
    // again after the reload.
    tools = static_cast<Menu*>(main_item("Tools")->data);
    EXPECT_NE(main_item("Alpha Writer"), nullptr);
    EXPECT_NE(item_named(tools, "Alpha Writer"), nullptr);
}

TEST_F(ShellListsTest, ChangesRefusedOnBadArgumentsLeaveTheFiles) {
    load();
    // This pointer serves the whole test because each change below must be refused, leaving the
    // item in place.
    MenuItem* alpha = main_item("Alpha Edit");
    EXPECT_EQ(shell_rename_item(main_menu(), alpha, ""), -1);
    // A double quote or a line end would end the name's token early in the saved file.
    EXPECT_EQ(shell_rename_item(main_menu(), alpha, "Say \"hi\""), -1);
    EXPECT_EQ(shell_rename_item(main_menu(), alpha, "Two\nlines"), -1);
    EXPECT_EQ(shell_new_submenu(main_menu(), alpha, "A \"B\""), -1);
    EXPECT_STREQ(alpha->text, "Alpha Edit");
    EXPECT_EQ(shell_rename_item(main_menu(), main_item("Exit"), "Quit"), -1);
    // The step must be -1 or 1; a move by two places is refused rather than cut down to one.
    EXPECT_EQ(shell_move_item(main_menu(), alpha, 2), -1);
    EXPECT_EQ(shell_new_submenu(main_menu(), alpha, ""), -1);
    EXPECT_EQ(shell_take_out_item(main_menu(), main_item("Exit")), -1);
    EXPECT_EQ(get("FC/tvfcmenu.lst"), MENUS);
    EXPECT_EQ(get("FC/tvfcexec.lst"), APPS);
    EXPECT_FALSE(exists("FC/tvfcmenu.bak"));
    EXPECT_FALSE(exists("FC/tvfcexec.bak"));
}

struct LoadCase {
    const char* name;
    bool config;
    const char* apps;  // null: no file
    const char* menus; // null: no file
    // lists_result is compared only when the configuration loads, so its value in the "no
    // configuration" row has no effect.
    int16_t config_result, lists_result;
    const char* detail; // what the detail names
};

TEST_F(ShellListsTest, LoadingNamesTheFileThatIsMissingOrDamagedAndWritesNothing) {
    const std::string bad_header = "Ferncast DOS Tovanel Menu File, Version 7\r\n";
    // The rows hold bare pointers into APPS, MENUS and bad_header, which must all outlive the
    // loop.
    const std::vector<LoadCase> cases = {
        {"no configuration", false, APPS.c_str(), MENUS.c_str(), SHELL_NO_CONFIG, SHELL_LOADED,
         "tvfc.cfg"},
        {"no application list", true, nullptr, MENUS.c_str(), SHELL_LOADED, SHELL_NO_LISTS,
         "C:\\FC\\tvfcexec.lst"},
        {"no menu file", true, APPS.c_str(), nullptr, SHELL_LOADED, SHELL_NO_LISTS,
         "C:\\FC\\tvfcmenu.lst"},
        {"a damaged menu file", true, APPS.c_str(), bad_header.c_str(), SHELL_LOADED,
         SHELL_BAD_LISTS, "C:\\FC\\tvfcmenu.lst"},
        {"a damaged application list", true, "Not a list\r\n", MENUS.c_str(), SHELL_LOADED,
         SHELL_BAD_LISTS, "C:\\FC\\tvfcexec.lst"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell_free_lists();
        fs::remove_all(host("FC"));
        if (!c.config) fs::remove(host("tvfc.cfg"));
        if (c.apps) put("FC/tvfcexec.lst", c.apps);
        if (c.menus) put("FC/tvfcmenu.lst", c.menus);
        std::string detail;
        const int16_t rc = shell_load_config(&detail);
        EXPECT_EQ(rc, c.config_result);
        // Without a configuration the lists are not tried, and the detail is the one left by
        // shell_load_config.
        if (rc == SHELL_LOADED) {
            EXPECT_EQ(shell_load_lists(&detail), c.lists_result);
            EXPECT_EQ(detail, c.detail);
        } else {
            EXPECT_EQ(detail, c.detail);
        }
        // Loading must not create the configuration it failed to find.
        EXPECT_FALSE(exists("tvfc.cfg") && !c.config) << "the configuration was made";
        if (c.apps) {
            EXPECT_EQ(get("FC/tvfcexec.lst"), c.apps);
        }
        if (c.menus) {
            EXPECT_EQ(get("FC/tvfcmenu.lst"), c.menus);
        }
        // A missing list must stay missing; loading may not put an empty or default one in its
        // place.
        EXPECT_EQ(exists("FC/tvfcexec.lst"), c.apps != nullptr);
        EXPECT_EQ(exists("FC/tvfcmenu.lst"), c.menus != nullptr);
        EXPECT_FALSE(exists("FC/tvfcmenu.bak") || exists("FC/tvfcexec.bak"));
        // What a failed load reported is not checked here, and is dropped so that it does not pile
        // up over the cases.
        reports().clear();
        // The first case removed the configuration, and the later ones need it. This one has no
        // FC_USER line, and those cases still expect it to load.
        if (!c.config)
            put("tvfc.cfg", crlf({R"(FC_ETC = "C:\FC\")", R"(FC_BIN = "C:\FC\")", "FC_COLOR = 1"}));
    }
}

} // namespace
