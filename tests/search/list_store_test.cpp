// The list store in-process: both lists change places together or not at all, whatever DOS call
// fails or is cut by a signal; the lock; lists that cannot be read.
#include "data/error_report.h"
#include "data/registry.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "search/drive_scan.h"
#include "search/list_store.h"
#include "search/menu_build.h"
#include "search/search_run.h"
#include "search_fixture.h"
#include "support/machine_fixture.h"
#include "support/signal_at_call.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace search_test {
namespace {

const std::string kOldApps =
    dos_text(std::string(app_header) + " 1 \"Alpha\" \"A.EXE\" \"c:\" \"\\A\\\" F 640\n"
                                       " 2 \"Beta\" \"B.EXE\" \"c:\" \"\\B\\\" F 640\n");
const std::string kOldMenu =
    dos_text(std::string(menu_header) + " 1 \"Applications Menu\" \"Applications Menu\" A 1 A 2\n");
const std::string kNewApps = kOldApps.substr(0, kOldApps.size()) +
                             dos_text(" 3 \"Gamma\" \"G.EXE\" \"c:\" \"\\G\\\" F 640\n");
const std::string kNewMenu = dos_text(
    std::string(menu_header) + " 1 \"Applications Menu\" \"Applications Menu\" A 1 A 2 A 3\n");

class ListStore : public MachineTest {
  protected:
    fs::path root; // drive C:
    Menu* main_menu = nullptr;
    Menu* side_menu = nullptr;

    void SetUp() override {
        MachineTest::SetUp();
        root = tmp / "c";
        fs::create_directories(root / "TVFC");
        search_set_list_dir("C:\\TVFC\\");
        error_report_set_handler(search_error_report);
        search_set_quiet(true);
    }
    void TearDown() override {
        plat_clear_faults();
        release();
        lists_unlock();
        error_report_set_handler(nullptr);
        search_set_quiet(false);
        MachineTest::TearDown();
    }
    void release() {
        menus_free_all(main_menu, side_menu);
        main_menu = side_menu = nullptr;
        apps_free_all();
    }
    std::string file(const std::string& name) const { return read_bytes(root / "TVFC" / name); }
    bool exists(const std::string& name) const { return fs::exists(root / "TVFC" / name); }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(root / "TVFC" / name, std::ios::binary) << bytes;
    }
    // The old pair on disk, read into the registry, one application added to list and menu.
    void prepare() {
        release();
        for (const char* n : {"tvfcexec.bak", "tvfcmenu.bak", "tvfcexec.$$$", "tvfcmenu.$$$",
                              "tvfcexec.new", "tvfcmenu.new"})
            fs::remove(root / "TVFC" / n);
        put("tvfcexec.lst", kOldApps);
        put("tvfcmenu.lst", kOldMenu);
        ASSERT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), 0);
        ASSERT_NE(main_menu, nullptr);
        ASSERT_EQ(add_found_app("Gamma", "G.EXE", "c:\\G\\", 0, 640), 0);
        ASSERT_EQ(add_app_item(main_menu, 3), 0);
    }
    // The two lists on disk are the old pair or the new pair, never a mixture or a part.
    void expect_pair(const std::string& where) {
        std::string apps = file("tvfcexec.lst"), menu = file("tvfcmenu.lst");
        bool old_pair = apps == kOldApps && menu == kOldMenu;
        bool new_pair = apps == kNewApps && menu == kNewMenu;
        EXPECT_TRUE(old_pair || new_pair) << where << "\n" << apps << menu;
        if (new_pair) {
            EXPECT_EQ(file("tvfcexec.bak"), kOldApps) << where;
            EXPECT_EQ(file("tvfcmenu.bak"), kOldMenu) << where;
        }
    }
    long calls_of_a_store() {
        prepare();
        const long calls =
            dos_calls_of([&] { EXPECT_EQ(lists_store("Tvfcsrch", main_menu, side_menu), 0); });
        expect_pair("without a fault");
        EXPECT_EQ(file("tvfcexec.lst"), kNewApps);
        return calls;
    }
};

// The drive stops answering at every DOS call of the store in turn, for good or for that one
// call only.
TEST_F(ListStore, DriveFailingAtAnyCallLeavesTheOldPairOrTheNewOne) {
    long calls = calls_of_a_store();
    ASSERT_GT(calls, 8);
    int failed = 0;
    for (long n = 0; n < 2 * calls; ++n) {
        prepare();
        plat_set_drive_fault(3, FAULT_NOT_READY, n % calls, n < calls ? 0 : 1);
        int status = lists_store("Tvfcsrch", main_menu, side_menu);
        plat_clear_faults();
        // The disk is back; the next run reads the lists.
        release();
        EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), 0);
        expect_pair("fault after " + std::to_string(n) + " calls");
        if (status != 0) {
            ++failed;
            EXPECT_EQ(status, STATUS_NOT_WRITTEN);
        }
    }
    EXPECT_GT(failed, 0);
}

// The disk fills up at every byte count of the new files in turn.
TEST_F(ListStore, FullDiskLeavesTheOldFilesAndNoTemporaryOnes) {
    const long long need = static_cast<long long>(kNewApps.size() + kNewMenu.size());
    for (long long space = 0; space < need; space += 7) {
        prepare();
        plat_set_drive_space(3, space);
        EXPECT_EQ(lists_store("Tvfcsrch", main_menu, side_menu), STATUS_NOT_WRITTEN) << space;
        plat_clear_faults();
        EXPECT_EQ(file("tvfcexec.lst"), kOldApps) << space;
        EXPECT_EQ(file("tvfcmenu.lst"), kOldMenu) << space;
        for (const char* n : {"tvfcexec.bak", "tvfcmenu.bak", "tvfcexec.$$$", "tvfcmenu.$$$",
                              "tvfcexec.new", "tvfcmenu.new"})
            EXPECT_FALSE(exists(n)) << n << " at " << space;
    }
}

// SIGTERM arrives as each DOS call of the store begins: the program ends, and the lists are
// the old pair or the new pair (a signal during the renames waits until both are done).
TEST_F(ListStore, SignalAtAnyCallLeavesTheOldPairOrTheNewOne) {
    long calls = calls_of_a_store();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int killed = 0, old_pairs = 0, new_pairs = 0;
        for (long n = 1; n <= calls; ++n) {
            prepare();
            const int ws = run_signalled_at_call(
                n, sig, [&] { return int{lists_store("Tvfcsrch", main_menu, side_menu)}; });
            ASSERT_GE(ws, 0);
            if (ended_by(ws, sig)) ++killed;
            release();
            EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), 0);
            expect_pair("signal " + std::to_string(sig) + " at call " + std::to_string(n));
            if (file("tvfcexec.lst") == kOldApps) ++old_pairs;
            if (file("tvfcexec.lst") == kNewApps) ++new_pairs;
        }
        EXPECT_EQ(killed, calls) << "every trial met its signal " << sig;
        EXPECT_GT(old_pairs, 0) << sig;
        EXPECT_GT(new_pairs, 0) << "a signal inside the renames waits for them: " << sig;
    }
}

// What a run killed at some point leaves, and what the next run makes of it before reading.
TEST_F(ListStore, NextRunPutsACutChangeRight) {
    const std::string partial = kNewApps.substr(0, 60);
    struct File {
        const char* name;
        const std::string* bytes; // null: not there
    };
    struct Case {
        const char* what;
        std::vector<File> before;
        const std::string* apps; // expected afterwards (null: not there)
        const std::string* menu;
    } cases[] = {
        {"first run killed while writing: a partial file is never put in place",
         {{"tvfcexec.$$$", &partial}},
         nullptr,
         nullptr},
        {"first run killed between the two new files",
         {{"tvfcexec.new", &kNewApps}, {"tvfcmenu.$$$", &partial}},
         nullptr,
         nullptr},
        {"killed when both old files had made way",
         {{"tvfcexec.bak", &kOldApps},
          {"tvfcmenu.bak", &kOldMenu},
          {"tvfcexec.new", &kNewApps},
          {"tvfcmenu.new", &kNewMenu}},
         &kNewApps,
         &kNewMenu},
        {"killed when one old file had made way",
         {{"tvfcexec.bak", &kOldApps},
          {"tvfcexec.new", &kNewApps},
          {"tvfcmenu.lst", &kOldMenu},
          {"tvfcmenu.new", &kNewMenu}},
         &kOldApps,
         &kOldMenu},
        {"killed when one new file had taken its place",
         {{"tvfcexec.lst", &kNewApps},
          {"tvfcexec.bak", &kOldApps},
          {"tvfcmenu.bak", &kOldMenu},
          {"tvfcmenu.new", &kNewMenu}},
         &kNewApps,
         &kNewMenu},
        {"a first list killed while the menu file was written: the list alone does not go in",
         {{"tvfcexec.new", &kNewApps}, {"tvfcmenu.lst", &kOldMenu}},
         nullptr,
         &kOldMenu},
        {"killed before the change: the new files are left over",
         {{"tvfcexec.lst", &kOldApps},
          {"tvfcmenu.lst", &kOldMenu},
          {"tvfcexec.new", &kNewApps},
          {"tvfcmenu.new", &kNewMenu}},
         &kOldApps,
         &kOldMenu},
    };
    for (const Case& c : cases) {
        release();
        for (const char* n : {"tvfcexec.lst", "tvfcmenu.lst", "tvfcexec.bak", "tvfcmenu.bak",
                              "tvfcexec.$$$", "tvfcmenu.$$$", "tvfcexec.new", "tvfcmenu.new"})
            fs::remove(root / "TVFC" / n);
        for (const File& f : c.before)
            put(f.name, *f.bytes);
        EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), 0) << c.what;
        EXPECT_EQ(exists("tvfcexec.lst"), c.apps != nullptr) << c.what;
        EXPECT_EQ(exists("tvfcmenu.lst"), c.menu != nullptr) << c.what;
        if (c.apps) {
            EXPECT_EQ(file("tvfcexec.lst"), *c.apps) << c.what;
        }
        if (c.menu) {
            EXPECT_EQ(file("tvfcmenu.lst"), *c.menu) << c.what;
        }
        EXPECT_EQ(app_count, c.apps == &kNewApps ? 3 : c.apps ? 2 : 0) << c.what;
    }
}

TEST_F(ListStore, SecondRunWaitsThenGivesUp) {
    ASSERT_EQ(lists_lock("Tvfcsrch", 0), 0);
    ASSERT_TRUE(exists("tvfc.lck"));
    // Another run: a handle of its own on the same lock file.
    int16_t other = -1;
    ASSERT_EQ(dos_open("C:\\TVFC\\tvfc.lck", DOS_OPEN_RDWR, &other), 0);
    EXPECT_EQ(dos_lock(other, 0, 1), DOSERR_LOCK_VIOLATION);
    lists_unlock();
    EXPECT_EQ(dos_lock(other, 0, 1), 0) << "closing the handle lets go of the lock";
    lists_unlock();
    EXPECT_EQ(lists_lock("Tvfcsrch", 2), STATUS_IN_USE) << "two ticks of waiting, then no";
    EXPECT_EQ(dos_unlock(other, 0, 1), 0);
    EXPECT_EQ(lists_lock("Tvfcsrch", 0), 0);
    EXPECT_EQ(dos_close(other), 0);
}

// A list that is there but cannot be read whole is not loaded as an empty one.
TEST_F(ListStore, UnreadableListsAreTold) {
    struct Case {
        const char* what;
        std::string apps, menu;
    } cases[] = {
        {"carriage returns only",
         "Ferncast DOS Tovanel Application File, Version 1\r 1 \"A\" "
         "\"A.EXE\" \"c:\" \"\\\" F 640\r",
         kOldMenu},
        {"a newer version", dos_text("Ferncast DOS Tovanel Application File, Version 2\n"),
         kOldMenu},
        {"another kind of file", "MZ\x90\x00\x03", kOldMenu},
        {"menu with carriage returns only", kOldApps,
         "Ferncast DOS Tovanel Menu File, Version 1\r 1 NULL NULL A 1\r"},
    };
    for (const Case& c : cases) {
        release();
        put("tvfcexec.lst", c.apps);
        put("tvfcmenu.lst", c.menu);
        EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), STATUS_UNREADABLE) << c.what;
    }
    release();
    fs::remove(root / "TVFC" / "tvfcexec.lst");
    EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), 0) << "missing is empty";
    EXPECT_EQ(app_count, 0);
    // A read error in the middle of the file.
    put("tvfcexec.lst", kOldApps);
    plat_set_drive_fault(3, FAULT_NOT_READY, 4);
    EXPECT_EQ(lists_load("Tvfcsrch", &main_menu, &side_menu), STATUS_UNREADABLE);
}

} // namespace
} // namespace search_test
