// Copying the product files: the buffer, the diagnoses of a failed copy, the disk-2 prompt, and
// a re-installation whose copy fails leaving the earlier installation whole.
#include "install_fixture.h"

#include "data/learned.h"

#include <algorithm>

namespace {

using CopyTest = InstallTest;

// Copies a file larger than either buffer and compares the DOS read calls, the bytes and the
// attributes. The expected reads show how the buffer is filled: one request moves at most 65516
// bytes, so a 256 KB buffer takes four of those and 80 more, which makes 262144. The remaining
// 37856 of the 300000 bytes come in the next round, and a read of 0 marks the end.
TEST_F(CopyTest, CopyKeepsBytesAndAttributesThroughOneBufferPerFile) {
    std::string data;
    // The i / 251 term shifts the pattern as it goes on, so it does not simply repeat every 256
    // bytes and a block written in the wrong place shows up in the comparison.
    for (int i = 0; i < 300000; ++i)
        data += static_cast<char>(i * 7 + i / 251);
    put("disk1/BIG.DAT", data);
    fs::create_directories(tmp / "c/DEST");
    ASSERT_EQ(dos_set_attr("A:\\BIG.DAT", DOS_ATTR_READONLY | DOS_ATTR_HIDDEN), 0);
    struct Case {
        const char* model; // the buffer: 256 KB on an AT, 100 KB on a PC or XT
        // On the XT a 100 KB buffer fills with 65516 + 36884 = 102400 bytes. Two full rounds leave
        // 95200, read as 65516 + 29684.
        std::vector<uint16_t> reads;
    } cases[] = {
        {"FC", {65516, 65516, 65516, 65516, 80, 37856, 0}},
        {"FE", {65516, 36884, 65516, 36884, 65516, 29684, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        profile({{"TVFC_MACHINE_MODEL", c.model}});
        plat_call_log_enable(true);
        // The second pass copies over the read-only, hidden file left by the first, so replacing
        // such a file must work too.
        ASSERT_EQ(copy_file("A:\\BIG.DAT", "C:\\DEST\\BIG.DAT"), 1);
        std::vector<uint16_t> reads;
        for (const DosCallRecord& r : plat_call_log())
            if (r.function == 0x3F) reads.push_back(r.done);
        plat_call_log_enable(false);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(get("c/DEST/BIG.DAT"), data);
        uint16_t attr = 0;
        ASSERT_EQ(dos_get_attr("C:\\DEST\\BIG.DAT", &attr), 0);
        EXPECT_EQ(attr, DOS_ATTR_READONLY | DOS_ATTR_HIDDEN);
        EXPECT_FALSE(exists("c/DEST/BIG$.DAT")) << "no temporary file left";
        EXPECT_TRUE(ui.errors().empty());
    }
}

// Each case breaks one thing and expects its own result code, exactly one error message, and the
// previously installed file untouched. With 200000 bytes to copy, the limit of 100000 on C: is
// reached partway, which gives -4.
TEST_F(CopyTest, FailedCopiesAreDiagnosedAndKeepTheInstalledFile) {
    const std::string data(200000, 'N');
    struct Case {
        const char* name;
        std::function<void(CopyTest&)> prepare;
        int16_t result;
        std::string message;
    } cases[] = {
        {"source missing", [](CopyTest& t) { fs::remove(t.tmp / "disk1/NEW.EXE"); }, -1,
         "Error reading file:\nA:\\NEW.EXE\nError: No such file or directory"},
        {"destination directory missing", [](CopyTest& t) { fs::remove_all(t.tmp / "c/INST"); }, -2,
         "Error writing to file:\nC:\\INST\\NEW.EXE\nError: Path not found"},
        {"no memory for even the smallest buffer", [](CopyTest&) { far_fail_at(1, true); }, -10,
         "\n\nOut of memory for file copying"},
        {"floppy taken out in mid-copy",
         [](CopyTest&) { plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED, 3); }, -15,
         "\nFloppy removed\n\nInstall copy aborted"},
        {"C: full", [](CopyTest&) { plat_set_drive_space(3, 100000); }, -4,
         "Drive is full: copy aborted"},
        {"C: fails otherwise", [](CopyTest&) { plat_set_drive_fault(3, FAULT_NOT_READY, 3); }, -3,
         "Error copying to file:\nC:\\INST\\NEW.EXE\nError: Drive not ready"},
    };
    crit_install(); // DOS 6.22: device errors fail the calls quietly
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the memory failure are cleared before the files are written again, because
        // earlier cases delete the source or the whole destination directory. prepare() has to
        // come last, or this set-up would undo what it broke.
        plat_clear_faults();
        far_fail_at(0);
        put("disk1/NEW.EXE", data);
        put("c/INST/NEW.EXE", "the working installation");
        ui.log.clear();
        c.prepare(*this);
        EXPECT_EQ(copy_file("A:\\NEW.EXE", "C:\\INST\\NEW.EXE"), c.result);
        far_fail_at(0);
        plat_clear_faults();
        EXPECT_EQ(ui.errors(), std::vector<std::string>{c.message});
        // The case that removes C:\INST has no installed file to compare, so it skips these
        // checks.
        if (exists("c/INST")) {
            EXPECT_TRUE(get("c/INST/NEW.EXE") == "the working installation");
            // A drive that keeps failing cannot even have the temporary file removed.
            if (c.result != -3) {
                EXPECT_FALSE(exists("c/INST/NEW$.EXE"));
            }
        }
    }
}

TEST_F(CopyTest, DiskTwoPromptRepeatsUntilTheShellIsThereOrTheUserGoesOn) {
    make_disk("disk1", false);
    make_disk("disk2", true);
    fs::remove(tmp / "disk2/TVFCSRCH.EXE");
    setenv("TVFC_DRIVE_A", ((tmp / "disk1").string() + ":" + (tmp / "disk2").string()).c_str(), 1);
    machine_reset();
    fs::create_directories(tmp / "c/FERNCAST");
    settings.FC_ETC = dup_string("C:\\FERNCAST\\");
    settings.FC_BIN = dup_string("C:\\FERNCAST\\");
    EXPECT_EQ(config_set_path("C:\\FERNCAST\\Tvfc.cfg"), 0);
    crit_install();

    // The first Enter comes before the disk is changed: asked whether to try again, yes.
    int prompts = 0;
    ui.on_message = [&] {
        if (++prompts == 2) plat_insert_next_disk(1);
    };
    ASSERT_EQ(install_files('A', "C:\\FERNCAST\\"), 0);
    // Two disks in the drive's list: how to change them is said below the prompt, and in the
    // status line while the prompt and the question are up.
    const std::string prompt =
        "message: \n    Place DOS Tovanel disk 2 in drive A\n\n    Press Enter when ready\n\n"
        "    Ctrl-F4 changes the disk in drive A:";
    EXPECT_TRUE(ui.saw("banner 2:   / Ctrl-F4 changes the disk in drive A:"));
    EXPECT_EQ(ui.log.back(), "wait closed");
    EXPECT_EQ(ui.log[ui.log.size() - 2], "banner 2:   /  ") << "the status line cleared again";
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(std::count(ui.log.begin(), ui.log.end(), prompt), 2);
    EXPECT_TRUE(ui.saw("confirm:  Tovanel.exe is not in drive A: -- try again? ( YES / NO ) "));
    EXPECT_TRUE(get("c/FERNCAST/Tovanel.exe") == get("disk2/TOVANEL.EXE"));
    EXPECT_EQ(get("c/FERNCAST/Tvfchelp.msg"), "help text\r\n");
    EXPECT_FALSE(shell_skipped());
    EXPECT_EQ(ui.log.back(), "wait closed");
    // The configuration is saved in the installation directory and the learned list begun.
    EXPECT_EQ(get("c/FERNCAST/Tvfc.cfg"), "FC_ETC = \"C:\\FERNCAST\\\"\r\nFC_BIN = "
                                          "\"C:\\FERNCAST\\\"\r\nFC_USER = \"\"\r\nFC_COLOR = "
                                          "1\r\nFC_USE_DRAWER = 0\r\nFC_DELETE_MASK = "
                                          "0\r\nFC_USE_FOLDER = 1\r\n");
    EXPECT_EQ(get("c/FERNCAST/tvfctch.lst"),
              "Ferncast DOS Tovanel Learned Application File, Version 1\r\n");

    // A second installation from disk 1 without disk 2 at hand: the user goes on without it.
    plat_insert_next_disk(1); // disk 1 again
    put("c/FERNCAST/tvfctch.lst", "kept");
    ui.log.clear();
    ui.on_message = nullptr;
    ui.confirm_answer = 0;
    fs::remove(tmp / "c/FERNCAST/Tovanel.exe");
    ASSERT_EQ(install_files('A', "C:\\FERNCAST\\"), 0);
    EXPECT_TRUE(shell_skipped());
    EXPECT_EQ(std::count(ui.log.begin(), ui.log.end(), prompt), 1);
    EXPECT_FALSE(exists("c/FERNCAST/Tovanel.exe"));
    EXPECT_EQ(get("c/FERNCAST/tvfctch.lst"), "kept") << "an existing learned list stays";

    // One disk in the list: no disk to change to, no hint.
    setenv("TVFC_DRIVE_A", (tmp / "disk1").c_str(), 1);
    machine_reset();
    settings.FC_ETC = dup_string("C:\\FERNCAST\\");
    settings.FC_BIN = dup_string("C:\\FERNCAST\\");
    EXPECT_EQ(config_set_path("C:\\FERNCAST\\Tvfc.cfg"), 0);
    ui.log.clear();
    ASSERT_EQ(install_files('A', "C:\\FERNCAST\\"), 0);
    EXPECT_TRUE(
        ui.saw("message: \n    Place DOS Tovanel disk 2 in drive A\n\n    Press Enter when ready"));
    for (const std::string& l : ui.log)
        EXPECT_EQ(l.find("Ctrl-F4"), std::string::npos) << l;
}

// A re-installation whose copying fails part way (the disk fills at every size in turn, the
// disk taken out before the last file) leaves the earlier installation's set as it was, never
// new files beside old ones, and no temporary files.
TEST_F(CopyTest, AReinstallationThatFailsPartWayKeepsTheOldSet) {
    make_disk("disk1");
    fs::create_directories(tmp / "c/FERNCAST");
    settings.FC_ETC = dup_string("C:\\FERNCAST\\");
    settings.FC_BIN = dup_string("C:\\FERNCAST\\");
    EXPECT_EQ(config_set_path("C:\\FERNCAST\\Tvfc.cfg"), 0);
    crit_install();
    const std::vector<std::string> names = {"Tvfcsrch.exe", "Tvfchelp.msg", "Tovanel.exe"};
    auto old_set = [&] {
        for (const std::string& n : names)
            put("c/FERNCAST/" + n, "old " + n);
    };
    // Looked up as DOS names: the host files keep the case they were created with.
    auto temp_left = [](const char* t) {
        return dos_access((std::string("C:\\FERNCAST\\") + t).c_str()) == 0;
    };
    auto expect_old_set = [&](const std::string& where) {
        for (const std::string& n : names)
            EXPECT_TRUE(get("c/FERNCAST/" + n) == "old " + n) << n << " " << where;
        for (const char* t : {"TVFCSRC$.EXE", "TVFCHEL$.MSG", "TOVANEL$.EXE"})
            EXPECT_FALSE(temp_left(t)) << t << " " << where;
    };
    const long long need = 17 + 11 + 70000;
    int failed = 0;
    // While the box waits (a kill may come there), no finished temporary file is left behind.
    std::string where;
    ui.on_error = [&] {
        for (const char* t : {"TVFCSRC$.EXE", "TVFCHEL$.MSG", "TOVANEL$.EXE"})
            EXPECT_FALSE(temp_left(t)) << t << " at the box, " << where;
    };
    for (long long space = 0; space < need; space += 997) {
        old_set();
        ui.log.clear();
        where = "space " + std::to_string(space);
        plat_set_drive_space(3, space);
        const int16_t rc = install_files('A', "C:\\FERNCAST\\");
        plat_clear_faults();
        if (rc == 0) continue; // the space was enough after all: nothing to check here
        ++failed;
        expect_old_set("space " + std::to_string(space));
    }
    EXPECT_GT(failed, 60);
    ui.on_error = nullptr;
    // The source disk stops answering at every DOS call of the copying in turn.
    old_set();
    const long start = plat_dos_call_count();
    ASSERT_EQ(install_files('A', "C:\\FERNCAST\\"), 0);
    const long calls = plat_dos_call_count() - start;
    int refused = 0;
    ui.confirm_answer = 0; // asked for disk 2 again: the user goes on without it
    for (long n = 0; n < calls; ++n) {
        old_set();
        ui.log.clear();
        plat_set_drive_fault(1, FAULT_NOT_READY, n);
        const int16_t rc = install_files('A', "C:\\FERNCAST\\");
        plat_clear_faults();
        if (rc == 0 && shell_skipped()) {
            // The user's choice: the rest is new, the shell the earlier one (and said so).
            EXPECT_EQ(get("c/FERNCAST/Tvfcsrch.exe"), "search tool bytes") << n;
            EXPECT_EQ(get("c/FERNCAST/Tovanel.exe"), "old Tovanel.exe") << n;
            continue;
        }
        if (rc == 0) continue;
        ++refused;
        expect_old_set("A: not ready after " + std::to_string(n) + " calls");
    }
    EXPECT_GT(refused, 0);
    // All there: the new set.
    ui.confirm_answer = 1;
    old_set();
    ASSERT_EQ(install_files('A', "C:\\FERNCAST\\"), 0);
    EXPECT_EQ(get("c/FERNCAST/Tvfcsrch.exe"), "search tool bytes");
    EXPECT_TRUE(get("c/FERNCAST/Tovanel.exe") == std::string(70000, 'S'));
}

// Equal bytes are not enough for a program: the copied file must also start. The option -x is one
// the search tool does not know, so status 245 shows that the tool itself ran and read its
// arguments.
TEST_F(CopyTest, InstalledProgramsCanBeRun) {
    make_disk("disk1", true, true);
    fs::create_directories(tmp / "c/FERNCAST");
    ASSERT_EQ(copy_file("A:\\Tvfcsrch.exe", "C:\\FERNCAST\\Tvfcsrch.exe"), 1);
    const char* argv[] = {"C:\\FERNCAST\\Tvfcsrch.exe", "-x", nullptr};
    EXPECT_EQ(dos_spawn_wait(argv[0], argv), 245) << "the search tool ran: unknown option";
}

} // namespace

namespace {

TEST_F(CopyTest, AnInstalledConfigurationThatCannotBeSavedFailsTheCopying) {
    make_disk("disk1");
    fs::create_directories(tmp / "c/FERNCAST");
    settings.FC_ETC = dup_string("C:\\FERNCAST\\");
    EXPECT_EQ(config_set_path("C:\\NOWHERE\\Tvfc.cfg"), 0); // a directory that is not there
    EXPECT_EQ(install_files('A', "C:\\FERNCAST\\"), -1);
    ASSERT_FALSE(ui.errors().empty());
    EXPECT_EQ(ui.errors().back(),
              "Unable to write configuration file C:\\NOWHERE\\Tvfc.cfg\nError: Path not found");
    EXPECT_EQ(ui.log.back(), "wait closed");
}

} // namespace

namespace {

// The floppy's folder moved away on the host (as a disk taken out) at each DOS call of a copy in
// turn: the change line makes the next access look, so a copy still reading is diagnosed as a
// removed floppy, with the installed file kept and no temporary file left.
char g_disk_from[4096];
char g_disk_to[4096];
void take_disk_out(int) {
    rename(g_disk_from, g_disk_to);
}

TEST_F(CopyTest, AFloppyTakenOutOnTheHostMidCopyIsDiagnosed) {
    const std::string data(300000, 'N');
    std::snprintf(g_disk_from, sizeof g_disk_from, "%s", (tmp / "disk1").c_str());
    std::snprintf(g_disk_to, sizeof g_disk_to, "%s", (tmp / "out").c_str());
    struct sigaction sa {
    }, old{};
    sa.sa_handler = take_disk_out;
    sigaction(SIGUSR1, &sa, &old);
    crit_install(); // DOS 6.22: device errors fail the calls quietly
    put("disk1/NEW.EXE", data);
    put("c/INST/NEW.EXE", "the working installation");
    const long start = plat_dos_call_count();
    ASSERT_EQ(copy_file("A:\\NEW.EXE", "C:\\INST\\NEW.EXE"), 1);
    const long calls = plat_dos_call_count() - start;
    std::vector<int16_t> results;
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("taken out at call " + std::to_string(n));
        put("c/INST/NEW.EXE", "the working installation");
        ui.log.clear();
        plat_signal_at_call(n, SIGUSR1);
        const int16_t rc = copy_file("A:\\NEW.EXE", "C:\\INST\\NEW.EXE");
        results.push_back(rc);
        plat_clear_faults();
        ASSERT_FALSE(fs::exists(tmp / "disk1")) << "the disk was taken out";
        fs::rename(tmp / "out", tmp / "disk1");
        machine_reset(); // the disk back in
        crit_install();
        EXPECT_FALSE(exists("c/INST/NEW$.EXE"));
        if (rc == 1) {
            EXPECT_TRUE(get("c/INST/NEW.EXE") == data);
            continue;
        }
        EXPECT_TRUE(get("c/INST/NEW.EXE") == "the working installation");
        if (rc == -15) {
            EXPECT_EQ(ui.errors(),
                      std::vector<std::string>{"\nFloppy removed\n\nInstall copy aborted"});
        } else {
            EXPECT_EQ(rc, -1) << "only a disk gone before the source is opened fails otherwise";
        }
    }
    sigaction(SIGUSR1, &old, nullptr);
    // From the first read to the last one (four whole chunks, the rest of the first buffer, the
    // second buffer, the end), a disk taken out at any call, a write to C: as well, is found.
    const auto first = std::find(results.begin(), results.end(), -15);
    const auto last = std::find(results.rbegin(), results.rend(), -15).base();
    EXPECT_GE(last - first, 13) << "7 reads and the 6 writes between them";
    EXPECT_TRUE(std::all_of(first, last, [](int16_t rc) { return rc == -15; }));
}

} // namespace
