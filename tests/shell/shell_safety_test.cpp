// The shell's saves keep what the search tool's keep: the list lock, no other writer's file
// taken away, a change on the disk never overwritten unseen, a cut change put right before
// reading, the pair old or new whatever DOS call fails or is cut by a signal, no line written
// that the readers cannot take, no list shown that was read only in part.
#include "shell/shell_lists.h"

#include "data/applist.h"
#include "data/config.h"
#include "data/listfile.h"
#include "data/listlock.h"
#include "data/menu_records.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/pc/clock.h"
#include "shell/shell_lists_fixture.h"
#include "support/machine_fixture.h"
#include "support/report_record.h"
#include "support/signal_at_call.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string APPS = crlf({APP_HEADER, R"( 1 "Alpha Edit" "AE.EXE" "c:" "\AE\" F 640)",
                               R"( 2 "Beta Calc" "BC.EXE" "c:" "\BC\" T 256)"});
const std::string MENUS =
    crlf({MENU_HEADER, R"( 1 "Applications Menu" "Applications Menu" A 1 A 2)"});
// After renaming Alpha Edit; after taking Beta Calc off the menu.
const std::string RENAMED_APPS =
    crlf({APP_HEADER, R"( 1 "Alpha Writer" "AE.EXE" "c:" "\AE\" F 640)",
          R"( 2 "Beta Calc" "BC.EXE" "c:" "\BC\" T 256)"});
const std::string TAKEN_MENUS =
    crlf({MENU_HEADER, R"( 1 "Removed Applications" "Removed Applications" A 2)",
          R"( 2 "Applications Menu" "Applications Menu" A 1)"});

const char* const LEFT_OVER[] = {"tvfcexec.bak", "tvfcmenu.bak", "tvfcexec.$$$",
                                 "tvfcmenu.$$$", "tvfcexec.new", "tvfcmenu.new"};

// The two changes whose saves are tried against every fault: a rename (the application list)
// and a take-out (the menu file).
struct SaveCase {
    const char* name;
    int16_t (*change)();
    const std::string* apps; // the pair after the change
    const std::string* menus;
};

class ShellSafety : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        reports().clear();
        put("tvfc.cfg", crlf({R"(FC_ETC = "C:\FC\")", R"(FC_BIN = "C:\FC\")", "FC_COLOR = 1"}));
        fs::create_directories(host("FC"));
        // Waits for the lock pass at once.
        pc_clock_set(PcDateTime{2026, 5, 4, 0, 10, 0, 0, 0});
        std::string detail;
        ASSERT_EQ(shell_load_config(&detail), SHELL_LOADED) << detail;
    }
    void TearDown() override {
        plat_clear_faults();
        shell_free_lists();
        listlock_release();
        MachineTest::TearDown();
    }
    std::string file(const char* name) const { return get(std::string("FC/") + name); }
    bool exists(const char* name) const { return fs::exists(host(std::string("FC/") + name)); }
    // The old pair on disk and read.
    int16_t load(const std::string& apps = APPS, const std::string& menus = MENUS) {
        shell_free_lists();
        for (const char* n : LEFT_OVER)
            fs::remove(host(std::string("FC/") + n));
        put("FC/tvfcexec.lst", apps);
        put("FC/tvfcmenu.lst", menus);
        std::string detail;
        return shell_load_lists(&detail);
    }
    // Another program's handle on the lock file, holding the lock.
    int16_t hold_lock() {
        int16_t h = -1;
        if (dos_open("C:\\FC\\tvfc.lck", DOS_OPEN_RDWR, &h) != 0) {
            EXPECT_EQ(dos_create("C:\\FC\\tvfc.lck", DOS_ATTR_NORMAL, &h), 0);
        }
        EXPECT_EQ(dos_lock(h, 0, 1), 0);
        return h;
    }
    // How many DOS calls the save of `c` makes, from the old pair (0 when it fails).
    long save_calls(const SaveCase& c) {
        if (load() != SHELL_LOADED) {
            ADD_FAILURE() << "the old pair is not read";
            return 0;
        }
        int16_t rc = -1;
        const long calls = dos_calls_of([&] { rc = c.change(); });
        if (rc != 0) ADD_FAILURE() << "the save failed on a sound drive";
        return rc == 0 ? calls : 0;
    }
    // What the next start reads: it must read the lists, and they must be the old pair or the
    // pair after `c`.
    struct Read {
        bool old_pair, new_pair;
    };
    Read read_pair(const SaveCase& c, const std::string& when) {
        std::string detail;
        shell_free_lists();
        EXPECT_EQ(shell_load_lists(&detail), SHELL_LOADED) << when << " " << detail;
        const std::string apps = file("tvfcexec.lst"), menus = file("tvfcmenu.lst");
        const Read r{apps == APPS && menus == MENUS, apps == *c.apps && menus == *c.menus};
        EXPECT_TRUE(r.old_pair || r.new_pair) << when << "\n" << apps << menus;
        return r;
    }
};

int16_t rename_alpha() {
    return shell_rename_item(shell_menus.main, item_named(shell_menus.main, "Alpha Edit"),
                             "Alpha Writer");
}
int16_t take_out_beta() {
    return shell_take_out_item(shell_menus.main, item_named(shell_menus.main, "Beta Calc"));
}
const SaveCase SAVES[] = {{"rename", rename_alpha, &RENAMED_APPS, &MENUS},
                          {"take out", take_out_beta, &APPS, &TAKEN_MENUS}};

TEST_F(ShellSafety, SavesHoldTheLockAndWaitForAnotherProgram) {
    for (const SaveCase& c : SAVES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(), SHELL_LOADED);
        int16_t other = hold_lock();
        EXPECT_EQ(c.change(), SHELL_SAVE_IN_USE);
        EXPECT_EQ(file("tvfcexec.lst"), APPS);
        EXPECT_EQ(file("tvfcmenu.lst"), MENUS);
        // Reading waits for it too.
        std::string detail;
        EXPECT_EQ(shell_load_lists(&detail), SHELL_LISTS_IN_USE);
        EXPECT_EQ(detail, "C:\\FC\\");
        EXPECT_EQ(dos_close(other), 0);
        ASSERT_EQ(load(), SHELL_LOADED);
        EXPECT_EQ(c.change(), 0);
        EXPECT_EQ(file("tvfcexec.lst"), *c.apps);
        EXPECT_EQ(file("tvfcmenu.lst"), *c.menus);
        // The lock is let go after the save: another program takes it at once.
        int16_t h = -1;
        ASSERT_EQ(dos_open("C:\\FC\\tvfc.lck", DOS_OPEN_RDWR, &h), 0);
        EXPECT_EQ(dos_lock(h, 0, 1), 0);
        EXPECT_EQ(dos_close(h), 0);
    }
}

TEST_F(ShellSafety, AListChangedOnTheDiskSinceItWasReadIsNotSavedOver) {
    // Another program's save between the shell's reading and its change.
    const std::string other_apps =
        crlf({APP_HEADER, R"( 1 "Alpha Edit" "AE.EXE" "c:" "\AE\" F 640)",
              R"( 2 "Beta Calc" "BC.EXE" "c:" "\BC\" T 256)",
              R"( 3 "Gamma Game" "GG.COM" "c:" "\GG\" F 128)"});
    const std::string other_menus =
        crlf({MENU_HEADER, R"( 1 "Applications Menu" "Applications Menu" A 1 A 2 A 3)"});
    for (const SaveCase& c : SAVES) {
        for (bool apps_changed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (apps_changed ? ", list changed" : ", menu changed"));
            ASSERT_EQ(load(), SHELL_LOADED);
            if (apps_changed)
                put("FC/tvfcexec.lst", other_apps);
            else
                put("FC/tvfcmenu.lst", other_menus);
            EXPECT_EQ(c.change(), SHELL_SAVE_STALE);
            EXPECT_EQ(file("tvfcexec.lst"), apps_changed ? other_apps : APPS);
            EXPECT_EQ(file("tvfcmenu.lst"), apps_changed ? MENUS : other_menus);
            EXPECT_FALSE(exists("tvfcexec.bak") || exists("tvfcmenu.bak"));
        }
    }
    // Read again, the change goes through.
    put("FC/tvfcmenu.lst", other_menus);
    put("FC/tvfcexec.lst", other_apps);
    std::string detail;
    ASSERT_EQ(shell_load_lists(&detail), SHELL_LOADED);
    EXPECT_EQ(rename_alpha(), 0);
    EXPECT_NE(file("tvfcexec.lst").find("Alpha Writer"), std::string::npos);
    EXPECT_NE(file("tvfcexec.lst").find("Gamma Game"), std::string::npos);
}

TEST_F(ShellSafety, AnotherWritersFilesAreNotTakenAway) {
    ASSERT_EQ(load(), SHELL_LOADED);
    // Another program holds the lock and is writing its new files.
    int16_t other = hold_lock();
    put("FC/tvfcmenu.$$$", "being written");
    put("FC/tvfcmenu.new", MENUS);
    WholeFile w;
    EXPECT_EQ(whole_open(&w, "C:\\FC\\tvfcmenu.lst", true), nullptr);
    EXPECT_EQ(write_menu_file("C:\\FC\\tvfcmenu.lst", shell_menus.main, nullptr), -1);
    EXPECT_EQ(file("tvfcmenu.$$$"), "being written");
    EXPECT_EQ(file("tvfcmenu.new"), MENUS);
    EXPECT_EQ(dos_close(other), 0);
    // Left by a program that ended: taken away by the next writer.
    EXPECT_GE(write_menu_file("C:\\FC\\tvfcmenu.lst", shell_menus.main, nullptr), 0);
    EXPECT_FALSE(exists("tvfcmenu.$$$"));
    EXPECT_FALSE(exists("tvfcmenu.new"));
}

// The drive stops answering at every DOS call of a save in turn, for good or for that one call.
TEST_F(ShellSafety, DriveFailingAtAnyCallOfASaveLeavesTheOldPairOrTheNewOne) {
    for (const SaveCase& c : SAVES) {
        SCOPED_TRACE(c.name);
        const long calls = save_calls(c);
        ASSERT_GT(calls, 8);
        int failed = 0;
        for (long n = 0; n < 2 * calls; ++n) {
            ASSERT_EQ(load(), SHELL_LOADED);
            plat_set_drive_fault(3, FAULT_NOT_READY, n % calls, n < calls ? 0 : 1);
            int16_t rc = c.change();
            plat_clear_faults();
            if (rc != 0) ++failed;
            // The disk is back: what the next start reads.
            const Read r = read_pair(c, "fault after " + std::to_string(n));
            // A drive gone inside the renames may leave the new file for the next start to
            // put in place; a save said done is on the disk.
            if (rc == 0) {
                EXPECT_TRUE(r.new_pair) << "a save said done is there: " << n;
            }
        }
        EXPECT_GT(failed, 0);
    }
}

TEST_F(ShellSafety, FullDiskLeavesTheOldFilesAndNoTemporaryOnes) {
    for (const SaveCase& c : SAVES) {
        SCOPED_TRACE(c.name);
        const long long need = static_cast<long long>(c.apps->size() + c.menus->size());
        for (long long space = 0; space < need; space += 5) {
            ASSERT_EQ(load(), SHELL_LOADED);
            plat_set_drive_space(3, space);
            int16_t rc = c.change();
            plat_clear_faults();
            if (rc == 0) {
                EXPECT_EQ(file("tvfcexec.lst"), *c.apps) << space;
                EXPECT_EQ(file("tvfcmenu.lst"), *c.menus) << space;
                continue;
            }
            EXPECT_EQ(rc, SHELL_SAVE_FAILED) << space;
            EXPECT_EQ(file("tvfcexec.lst"), APPS) << space;
            EXPECT_EQ(file("tvfcmenu.lst"), MENUS) << space;
            for (const char* n : LEFT_OVER)
                EXPECT_FALSE(exists(n)) << n << " at " << space;
        }
    }
}

// SIGTERM, SIGINT or SIGHUP as each DOS call of a save begins: the program ends, and the next
// start reads the old pair or the new one (a signal inside the renames waits until they are
// done).
TEST_F(ShellSafety, SignalAtAnyCallOfASaveLeavesTheOldPairOrTheNewOne) {
    for (const SaveCase& c : SAVES) {
        SCOPED_TRACE(c.name);
        const long calls = save_calls(c);
        ASSERT_GT(calls, 0);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            int killed = 0, old_pairs = 0, new_pairs = 0;
            for (long n = 1; n <= calls; ++n) {
                ASSERT_EQ(load(), SHELL_LOADED);
                const int ws =
                    run_signalled_at_call(n, sig, [&] { return c.change() == 0 ? 0 : 1; });
                ASSERT_GE(ws, 0);
                if (ended_by(ws, sig)) ++killed;
                const Read r =
                    read_pair(c, "signal " + std::to_string(sig) + " at call " + std::to_string(n));
                old_pairs += r.old_pair;
                new_pairs += r.new_pair && !r.old_pair;
            }
            EXPECT_EQ(killed, calls) << "every trial met its signal " << sig;
            EXPECT_GT(old_pairs, 0) << sig;
            EXPECT_GT(new_pairs, 0) << sig;
        }
    }
}

// What a save killed between its renames leaves is put right before the shell reads.
TEST_F(ShellSafety, ACutSaveIsPutRightBeforeReading) {
    struct File {
        const char* name;
        const std::string* bytes;
    };
    struct Case {
        const char* what;
        std::vector<File> before;
        const std::string* apps; // the pair read afterwards
        const std::string* menus;
    } cases[] = {
        {"killed when both old files had made way",
         {{"tvfcexec.bak", &APPS},
          {"tvfcmenu.bak", &MENUS},
          {"tvfcexec.new", &RENAMED_APPS},
          {"tvfcmenu.new", &TAKEN_MENUS}},
         &RENAMED_APPS,
         &TAKEN_MENUS},
        {"killed when one old file had made way",
         {{"tvfcexec.bak", &APPS},
          {"tvfcexec.new", &RENAMED_APPS},
          {"tvfcmenu.lst", &MENUS},
          {"tvfcmenu.new", &TAKEN_MENUS}},
         &APPS,
         &MENUS},
        {"a single file's save cut: the menu file",
         {{"tvfcexec.lst", &APPS}, {"tvfcmenu.bak", &MENUS}, {"tvfcmenu.new", &TAKEN_MENUS}},
         &APPS,
         &TAKEN_MENUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell_free_lists();
        for (const char* n : {"tvfcexec.lst", "tvfcmenu.lst", "tvfcexec.bak", "tvfcmenu.bak",
                              "tvfcexec.new", "tvfcmenu.new"})
            fs::remove(host(std::string("FC/") + n));
        for (const File& f : c.before)
            put(std::string("FC/") + f.name, *f.bytes);
        std::string detail;
        EXPECT_EQ(shell_load_lists(&detail), SHELL_LOADED) << detail;
        EXPECT_EQ(file("tvfcexec.lst"), *c.apps);
        EXPECT_EQ(file("tvfcmenu.lst"), *c.menus);
        EXPECT_FALSE(exists("tvfcexec.new") || exists("tvfcmenu.new"));
    }
}

// A list holding more entries than identifiers can number is not shown (a save would drop the
// rest): the shell's "cannot be read", and nothing written.
TEST_F(ShellSafety, AListLongerThanIdentifiersCanNumberIsNotRead) {
    std::string apps = std::string(APP_HEADER) + "\r\n";
    for (int i = 1; i <= INT16_MAX + 1; ++i)
        apps.append(" ")
            .append(std::to_string(i))
            .append(" \"A\" \"A.EXE\" \"c:\" \"\\A\\\" F 640\r\n");
    EXPECT_EQ(load(apps, MENUS), SHELL_BAD_LISTS);
    EXPECT_EQ(shell_menus.main, nullptr);
    EXPECT_EQ(file("tvfcexec.lst"), apps);
    EXPECT_EQ(file("tvfcmenu.lst"), MENUS);
    EXPECT_FALSE(exists("tvfcexec.bak") || exists("tvfcmenu.bak"));
}

// A menu line reaches the readers' limit through the put-back: at the limit it is saved and read
// back whole; one character more and the save is refused with a message, the files kept.
TEST_F(ShellSafety, PutBackAtTheLineLimitAndOnePast) {
    constexpr int APPS_N = 700;
    std::string apps = std::string(APP_HEADER) + "\r\n";
    for (int i = 1; i <= APPS_N; ++i)
        apps.append(" ")
            .append(std::to_string(i))
            .append(" \"App ")
            .append(std::to_string(i))
            .append("\" \"A.EXE\" \"c:\" \"\\A\\\" F 640\r\n");
    for (std::size_t past = 0; past <= 1; ++past) {
        SCOPED_TRACE(past ? "one past the limit" : "at the limit");
        // The main menu's line after the put-back of application 1: its items, then " A 1";
        // the title's length makes up the rest.
        std::string items;
        const std::string head = " 2 \"Applications Menu\" \"";
        int id = 2;
        while (head.size() + 1 + items.size() + 10 + 4 < static_cast<std::size_t>(LIST_LINE_MAX))
            items.append(" A ").append(std::to_string(id++));
        ASSERT_LT(id, APPS_N);
        const std::size_t title =
            LIST_LINE_MAX + past - head.size() - 1 - items.size() - std::strlen(" A 1");
        ASSERT_LE(title, static_cast<std::size_t>(LIST_STRING_MAX));
        const std::string menus =
            crlf({MENU_HEADER, R"( 1 "Removed Applications" "Removed Applications" A 1)",
                  head + std::string(title, 'T') + "\"" + items});
        reports().clear();
        ASSERT_EQ(load(apps, menus), SHELL_LOADED);
        MenuItem* one = item_named(shell_menus.side, "App 1");
        ASSERT_NE(one, nullptr);
        const int16_t rc = shell_take_out_item(shell_menus.side, one);
        const std::string expected_line = head + std::string(title, 'T') + "\"" + items + " A 1";
        ASSERT_EQ(expected_line.size(), static_cast<std::size_t>(LIST_LINE_MAX + past));
        if (past) {
            EXPECT_EQ(rc, SHELL_SAVE_FAILED);
            EXPECT_EQ(file("tvfcmenu.lst"), menus);
            ASSERT_FALSE(reports().empty());
            EXPECT_EQ(reports().front(),
                      "Menu \"Applications Menu\" holds too many items for the menu file");
            EXPECT_FALSE(exists("tvfcmenu.bak") || exists("tvfcmenu.new") ||
                         exists("tvfcmenu.$$$"));
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(file("tvfcmenu.lst"),
                      crlf({MENU_HEADER, R"( 1 "Removed Applications" "Removed Applications")",
                            expected_line}));
            std::string detail;
            ASSERT_EQ(shell_load_lists(&detail), SHELL_LOADED);
            EXPECT_EQ(list_read_state(), LIST_READ_WHOLE);
            EXPECT_EQ(shell_menus.main->item_count, id - 2 + 1 + 1) << "every item and Exit";
        }
    }
}

} // namespace

namespace {

// Applications added by hand: the fields are checked before anything changes, and the learned
// list, which the add rewrites too, is not written over when it changed on the disk.
TEST_F(ShellSafety, AnApplicationAddedByHandIsCheckedAndSavedWithTheLearnedList) {
    const std::string learned = crlf({"Ferncast DOS Tovanel Learned Application File, Version 1",
                                      R"( "Hotel Reservations" "HOTEL.exe" F 640 40 80)"});
    put("FC/tvfctch.lst", learned);
    put("GAMES/DIGGER.COM", std::string(5000, 'd'));
    struct Case {
        const char* what;
        ShellAppFields fields;
        int16_t result;
    } cases[] = {
        {"an empty name", {"", "C:\\GAMES\\DIGGER.COM", 640, false}, SHELL_APP_BAD_NAME},
        {"a double quote", {"Say \"hi\"", "C:\\GAMES\\DIGGER.COM", 640, false}, SHELL_APP_BAD_NAME},
        {"no drive", {"Digger", "GAMES\\DIGGER.COM", 640, false}, SHELL_APP_BAD_PATH},
        {"no file name", {"Digger", "C:\\GAMES\\", 640, false}, SHELL_APP_BAD_PATH},
        {"a wildcard", {"Digger", "C:\\GAMES\\*.COM", 640, false}, SHELL_APP_BAD_PATH},
        {"a drive the machine lacks", {"Digger", "Q:\\DIGGER.COM", 640, false}, SHELL_APP_NO_DRIVE},
        {"no such program", {"Digger", "C:\\GAMES\\NONE.COM", 640, false}, SHELL_APP_NO_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(), SHELL_LOADED);
        EXPECT_EQ(shell_add_app(shell_menus.main, c.fields), c.result);
        EXPECT_EQ(file("tvfcexec.lst"), APPS);
        EXPECT_EQ(file("tvfcmenu.lst"), MENUS);
        EXPECT_EQ(file("tvfctch.lst"), learned);
        EXPECT_EQ(shell_menus.main->item_count, 3);
    }
    // The learned list changed by another program since it was read: nothing written.
    ASSERT_EQ(load(), SHELL_LOADED);
    put("FC/tvfctch.lst", learned + " \"Other\" \"O.EXE\" F 640 1 1\r\n");
    const ShellAppFields digger{"Digger", "c:\\games\\digger.com", 256, true};
    EXPECT_EQ(shell_add_app(shell_menus.main, digger), SHELL_SAVE_STALE);
    EXPECT_EQ(file("tvfcexec.lst"), APPS);
    put("FC/tvfctch.lst", learned);
    // Read again: the three lists.
    ASSERT_EQ(load(), SHELL_LOADED);
    EXPECT_EQ(shell_add_app(shell_menus.main, digger), 0);
    EXPECT_EQ(file("tvfcexec.lst"),
              APPS + " 3 \"Digger\" \"DIGGER.COM\" \"c:\" \"\\GAMES\\\" T 256\r\n");
    EXPECT_EQ(file("tvfcmenu.lst"),
              crlf({MENU_HEADER, R"( 1 "Applications Menu" "Applications Menu" A 1 A 2 A 3)"}));
    EXPECT_EQ(file("tvfctch.lst"), learned + " \"Digger\" \"DIGGER.COM\" T 256 4 4\r\n");
    // Its properties changed: the list and the learned entry follow.
    EXPECT_EQ(shell_edit_app(3, {"Digger II", "C:\\GAMES\\DIGGER.COM", 300, false}), 0);
    EXPECT_EQ(file("tvfcexec.lst"),
              APPS + " 3 \"Digger II\" \"DIGGER.COM\" \"c:\" \"\\GAMES\\\" F 300\r\n");
    EXPECT_EQ(file("tvfctch.lst"), learned + " \"Digger II\" \"DIGGER.COM\" F 300 4 4\r\n");
    EXPECT_NE(item_named(shell_menus.main, "Digger II"), nullptr);
}

} // namespace
