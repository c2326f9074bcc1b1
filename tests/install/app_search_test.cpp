// The search runs: which drives get one, the empty lists of a first installation, and the
// report of runs that failed.
#include "install_fixture.h"

#include "data/listlock.h"
#include "doslib/drives.h"
#include "support/signal_at_call.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SearchRunTest : public InstallTest {
  protected:
    void SetUp() override {
        InstallTest::SetUp();
        fs::create_directories(tmp / "c/FERNCAST");
        installed_here();
        setenv("TVFC_TEST_LOG", (tmp / "runs.log").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TVFC_TEST_LOG");
        InstallTest::TearDown();
    }
    // The settings of an installation into C:\FERNCAST\ (a machine reset clears them).
    static void installed_here() {
        release_block(settings.FC_ETC);
        release_block(settings.FC_BIN);
        settings.FC_ETC = dup_string("C:\\FERNCAST\\");
        settings.FC_BIN = dup_string("C:\\FERNCAST\\");
    }
    // A search tool that notes its arguments and working directory and ends with `status`.
    void fake_tool(int status) {
        put("c/FERNCAST/TVFCSRCH.EXE", "#!/bin/sh\necho \"$1 $2 $(basename \"$PWD\")\" >> "
                                       "\"$TVFC_TEST_LOG\"\nexit " +
                                           std::to_string(status) + "\n");
        fs::permissions(tmp / "c/FERNCAST/TVFCSRCH.EXE", fs::perms::owner_all);
    }
    void drives(std::initializer_list<char> letters) {
        for (char l : letters) {
            fs::create_directories(tmp / (std::string("d") + l));
            setenv((std::string("TVFC_DRIVE_") + l).c_str(), (tmp / (std::string("d") + l)).c_str(),
                   1);
        }
        machine_reset();
        installed_here();
    }
};

TEST_F(SearchRunTest, LocalDiskAndFirstNetworkDriveOnly) {
    fake_tool(0);
    drives({'F', 'G'});
    EXPECT_EQ(run_search("C:\\FERNCAST\\"), 0);
    EXPECT_EQ(get("runs.log"), "-s C FERNCAST\n-s F FERNCAST\n");
    EXPECT_EQ(get("c/FERNCAST/tvfcexec.lst"),
              "Ferncast DOS Tovanel Application File, Version 1\r\n");
    EXPECT_EQ(get("c/FERNCAST/tvfcmenu.lst"), "Ferncast DOS Tovanel Menu File, Version 1\r\n");
    EXPECT_EQ(ui.log.front(), "wait: \n\n        Searching for Applications ...");
    EXPECT_EQ(ui.log.back(), "wait closed");
    EXPECT_TRUE(ui.errors().empty());
    std::string cwd;
    dos_getcwd(0, &cwd);
    EXPECT_EQ(cwd, "C:\\FERNCAST");

    // A second local disk D: counts as the first network drive; F: is then passed over. An
    // earlier installation's lists stay for the tool to update.
    fs::remove(tmp / "runs.log");
    put("c/FERNCAST/tvfcexec.lst", "earlier list");
    drives({'D'});
    EXPECT_EQ(run_search("C:\\FERNCAST\\"), 0);
    EXPECT_EQ(get("runs.log"), "-s C FERNCAST\n-s D FERNCAST\n");
    EXPECT_EQ(get("c/FERNCAST/tvfcexec.lst"), "earlier list");
}

// A save of the lists killed between its renames (the old files made way, the new ones ready)
// is put right before the installer looks for them: it is not taken for a first installation
// whose lists are written empty.
TEST_F(SearchRunTest, ACutSaveOfTheListsIsPutRightNotEmptied) {
    fake_tool(1);
    const std::string apps = "Ferncast DOS Tovanel Application File, Version 1\r\n"
                             " 1 \"Alpha\" \"A.EXE\" \"c:\" \"\\A\\\" F 640\r\n";
    const std::string menus = "Ferncast DOS Tovanel Menu File, Version 1\r\n"
                              " 1 \"Applications Menu\" \"Applications Menu\" A 1\r\n";
    put("c/FERNCAST/tvfcexec.bak", "old list");
    put("c/FERNCAST/tvfcmenu.bak", "old menu");
    put("c/FERNCAST/tvfcexec.new", apps);
    put("c/FERNCAST/tvfcmenu.new", menus);
    EXPECT_EQ(run_search("C:\\FERNCAST\\"), 0);
    EXPECT_EQ(get("c/FERNCAST/tvfcexec.lst"), apps);
    EXPECT_EQ(get("c/FERNCAST/tvfcmenu.lst"), menus);
    EXPECT_FALSE(fs::exists(tmp / "c/FERNCAST/tvfcexec.new"));
    EXPECT_FALSE(fs::exists(tmp / "c/FERNCAST/tvfcmenu.new"));
    EXPECT_EQ(get("runs.log"), "-s C FERNCAST\n");
}

// The empty lists of a first installation change places as a pair, like every writer's: a
// signal at any DOS call leaves, once the next program has put a cut change right, the menu file
// as it was without a list, or both new, never an empty list beside a menu that refers to it.
TEST_F(SearchRunTest, SignalAtAnyCallOfTheEmptyListsLeavesNoMixedPair) {
    const std::string old_menu = "Ferncast DOS Tovanel Menu File, Version 1\r\n"
                                 " 1 \"Applications Menu\" \"Applications Menu\" A 1\r\n";
    const std::string empty_apps = "Ferncast DOS Tovanel Application File, Version 1\r\n";
    const std::string empty_menu = "Ferncast DOS Tovanel Menu File, Version 1\r\n";
    auto fresh = [&] {
        for (const auto& e : fs::directory_iterator(tmp / "c/FERNCAST"))
            fs::remove(e.path());
        put("c/FERNCAST/tvfcmenu.lst", old_menu);
    };
    fresh();
    const long calls = dos_calls_of([] { write_empty_lists(); });
    ASSERT_EQ(get("c/FERNCAST/tvfcexec.lst"), empty_apps);
    ASSERT_EQ(get("c/FERNCAST/tvfcmenu.lst"), empty_menu);
    for (int sig : {SIGTERM, SIGHUP}) {
        int old_states = 0, new_pairs = 0;
        for (long n = 1; n <= calls; ++n) {
            fresh();
            const int ws = run_signalled_at_call(n, sig, [] {
                write_empty_lists();
                return 0;
            });
            ASSERT_GE(ws, 0);
            EXPECT_TRUE(WIFSIGNALED(ws)) << n;
            lists_recover("C:\\FERNCAST\\");
            const bool apps = fs::exists(tmp / "c/FERNCAST/tvfcexec.lst");
            const std::string menu = get("c/FERNCAST/tvfcmenu.lst");
            if (!apps && menu == old_menu) {
                ++old_states;
            } else {
                EXPECT_TRUE(apps && get("c/FERNCAST/tvfcexec.lst") == empty_apps &&
                            menu == empty_menu)
                    << "signal " << sig << " at call " << n << ": " << menu;
                ++new_pairs;
            }
        }
        EXPECT_GT(old_states, 0);
        EXPECT_GT(new_pairs, 0);
    }
}

TEST_F(SearchRunTest, RunsThatFailAreReportedAndResultsAreNot) {
    struct Case {
        int status;
        bool reported;
    } cases[] = {{1, false}, {2, false}, {10, true}, {244, true}};
    drives({'E'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake_tool(c.status);
        ui.log.clear();
        run_search("C:\\FERNCAST\\");
        if (c.reported)
            EXPECT_EQ(ui.errors(), std::vector<std::string>{
                                       "\n\n     The application search failed on drives C:, "
                                       "E:\n     Their applications are not in the menu."});
        else
            EXPECT_TRUE(ui.errors().empty());
    }
    // No search tool at all in FC_BIN: every run fails to start, and that is said too.
    fs::remove(tmp / "c/FERNCAST/TVFCSRCH.EXE");
    ui.log.clear();
    EXPECT_EQ(run_search_tool(3), 0);
    run_search("C:\\FERNCAST\\");
    ASSERT_EQ(ui.errors().size(), 1u);
    EXPECT_NE(ui.errors()[0].find("failed on drives C:, E:"), std::string::npos);
}

TEST_F(SearchRunTest, MachineWithoutHardOrNetworkDrives) {
    fake_tool(0);
    setenv("TVFC_DRIVE_C", (tmp / "nowhere").c_str(), 1);
    machine_reset();
    ASSERT_EQ(classify_drive(3), DRIVE_NONE);
    release_block(settings.FC_ETC);
    settings.FC_ETC = dup_string("A:\\");
    run_search("A:\\");
    EXPECT_EQ(ui.errors(), std::vector<std::string>{"\n\n     No network or local hard disks "
                                                    "found!\n     This will mean no "
                                                    "applications."});
}

} // namespace
