// The installation sequence in this process with scripted dialogs: every error exit with its
// message and status, the floppy's configuration, and a whole installation checked file by file.
#include "install/dialogs.h"
#include "install_fixture.h"

#include <sys/mount.h>

namespace {

using SequenceTest = InstallTest;

// The closing line of every message in the table below; its five leading spaces are part of the
// expected text.
const std::string kAssist = std::string("     Call ") + "(555) 010-4477" + " for assistance";

TEST_F(SequenceTest, ErrorExitsWithTheirMessagesAndStatuses) {
    struct Case {
        const char* name;
        std::function<void(SequenceTest&)> prepare;
        int argc;
        int status;
        std::string message; // the last error shown
    } cases[] = {
        {"no files on A:, B: a floppy drive",
         [](SequenceTest& t) {
             t.profile({{"TVFC_FLOPPIES", "1440,720"}});
         },
         1, 251,
         "\nInstallation files not in either floppy drive\n            installation "
         "aborted\n\n" +
             kAssist},
        {"no files on A:, one floppy drive", [](SequenceTest&) {}, 1, 251,
         "\nInstallation files not in floppy drive\n            installation aborted\n\n" +
             kAssist},
        {"form left without a directory, no C:",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             unsetenv("TVFC_DRIVE_C");
             setenv("TVFC_DRIVE_D", (t.tmp / "c").c_str(), 1);
             machine_reset();
         },
         1, 253, "\n            C: drive not present\n\n" + kAssist},
        {"C:\\Ferncast cannot be made, C: has room",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             // A host link that leads out of the drive: DOS does not show it, nor can make it.
             fs::create_symlink("/nonexistent/tvfc", t.tmp / "c/Ferncast");
         },
         1, 252,
         "\nThe C:\\Ferncast directory could not be created on your system\n(C:\\Ferncast is "
         "{C}/Ferncast: File exists)\n\n" +
             kAssist},
        {"C:\\Ferncast cannot be made, C: full",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             fs::create_symlink("/nonexistent/tvfc", t.tmp / "c/Ferncast");
             plat_set_drive_space(3, 0);
         },
         1, 238, "\nNo space on drive C:\nDOS Tovanel requires 750,000 bytes\n\n" + kAssist},
        {"no name yet and a floppy write-protected by the seam",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             plat_set_drive_fault(1, FAULT_WRITE_PROTECTED);
         },
         1, 244,
         "\nInstallation floppy must not be write protected -- installation aborted\n\n" + kAssist},
        {"no name yet and a write-protected floppy",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             t.read_only("disk1");
         },
         1, 244,
         "\nInstallation floppy must not be write protected -- installation aborted\n\n" + kAssist},
        {"a file named Ferncast passes the existence test; copying into it fails",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             t.put("c/FERNCAST", "a file in the way");
         },
         1, 241,
         "\nInstallation of DOS Tovanel files failed -- installation aborted\n\n" + kAssist},
        {"copying fails",
         [](SequenceTest& t) {
             t.make_disk("disk1");
             t.put("disk1/Tvfc.cfg", "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"Kim\"\r\n");
             plat_set_drive_space(3, 1000);
         },
         1, 241,
         "\nInstallation of DOS Tovanel files failed -- installation aborted\n\n" + kAssist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        EXPECT_EQ(run(c.argc), c.status);
        ASSERT_FALSE(ui.errors().empty());
        // {C} stands for the host folder of drive C:, which the message names.
        std::string expected = c.message;
        if (std::size_t at = expected.find("{C}"); at != std::string::npos)
            expected.replace(at, 3, (tmp / "c").string());
        EXPECT_EQ(ui.errors().back(), expected);
        std::error_code ec;
        fs::permissions(tmp / "disk1", fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

// On a read-only mount the DOS path and DOS's "access denied" hide the cause: the message names
// the host folder and the system's reason.
TEST_F(SequenceTest, DirectoryOnAReadOnlyMountNamesTheHostFolderAndWhy) {
    make_disk("disk1");
    fs::create_directories(tmp / "ro");
    if (geteuid() != 0 ||
        mount("tvfc-ro", (tmp / "ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "no read-only tmpfs can be mounted here";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{tmp / "ro"};
    profile({{"TVFC_DRIVE_C", (tmp / "ro").c_str()}});
    EXPECT_EQ(run(), 252);
    ASSERT_FALSE(ui.errors().empty());
    EXPECT_EQ(
        ui.errors().back(),
        "\nThe C:\\Ferncast directory could not be created on your system\n(C:\\Ferncast is " +
            (tmp / "ro/Ferncast").string() + ": Read-only file system)\n\n" + kAssist);

    // The drive and path form says the same for a folder it cannot make.
    ui.log.clear();
    EXPECT_EQ(create_install_path("\\TOOLS"), -3);
    ASSERT_FALSE(ui.errors().empty());
    std::string why = (tmp / "ro/TOOLS").string();
    why += ": Read-only file system)";
    EXPECT_NE(ui.errors().back().find(why), std::string::npos) << ui.errors().back();
}

TEST_F(SequenceTest, WriteProtectedFloppyFailsWithTheConfigurationErrorFirst) {
    make_disk("disk1");
    put("disk1/Tvfc.cfg", "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"\"\r\n");
    // The folder is locked only after its files are in place, since locking stops new ones from
    // being made.
    read_only("disk1");
    EXPECT_EQ(run(), 244) << "an empty name counts as none: asked, and the floppy written";
    // Two messages are expected: the failed write names the file and the reason, then the sequence
    // reports the write-protected floppy and exits with 244.
    ASSERT_EQ(ui.errors().size(), 2u);
    EXPECT_EQ(ui.errors()[0],
              "Unable to write configuration file A:\\Tvfc.cfg\nError: Permission denied");
    EXPECT_TRUE(ui.saw("name dialog"));
    read_only("disk1", false);
}

// Runs the whole sequence with the real search tool, then compares what it left on both disks. A
// second run from the same floppy shows what must not be repeated.
TEST_F(SequenceTest, NormalInstallationInstallsEveryFile) {
    make_disk("disk1", true, true);
    // The sample program lies in the root of C:, which is why the application list is expected to
    // hold the directory "\" for it.
    fs::copy_file(TVFC_SOURCE_DIR "/examples/drive_c/WP51/WP.EXE", tmp / "c/WP.EXE");
    // The directories and the nonzero values are chosen to differ from the expected result: colour
    // 4 must become 1, drawer 3 and mask 7 must become 0. The empty name brings up the name
    // dialog.
    put("disk1/Tvfc.cfg", "FC_ETC = \"Q:\\ETC\\\"\r\nFC_BIN = \"Q:\\BIN\\\"\r\nFC_USER = "
                          "\"\"\r\nFC_COLOR = 4\r\nFC_USE_DRAWER = 3\r\nFC_DELETE_MASK = "
                          "7\r\nFC_USE_FOLDER = 0\r\n");
    profile({{"TVFC_DOS_PATH", "C:\\DOS;C:\\"}, {"TVFC_DOS_VERSION", "5.0"}});
    fs::create_directories(tmp / "c/WORK");
    // Starts away from the root, so the later check of the current directory proves that the
    // sequence moved there.
    ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(ui.saw("install form")) << "C: present and no argument: the default directory";
    EXPECT_TRUE(ui.saw("scheme 1"));
    EXPECT_TRUE(ui.saw("banner 1: DOS Tovanel Installation / Ferncast, Inc."));
    EXPECT_TRUE(ui.saw("name dialog"));

    const std::string cfg =
        "FC_ETC = \"C:\\Ferncast\\\"\r\nFC_BIN = \"C:\\Ferncast\\\"\r\nFC_USER = \"Pat "
        "Example\"\r\nFC_COLOR = 1\r\nFC_USE_DRAWER = 0\r\nFC_DELETE_MASK = 0\r\nFC_USE_FOLDER "
        "= 0\r\n";
    EXPECT_EQ(get("c/Ferncast/Tvfc.cfg"), cfg) << "nothing of the floppy's directories";
    // The floppy keeps the name for later installations, but its two directories are written
    // empty, since they belong to one machine.
    EXPECT_EQ(get("disk1/Tvfc.cfg"),
              "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"Pat Example\"\r\nFC_COLOR = "
              "1\r\nFC_USE_DRAWER = 0\r\nFC_DELETE_MASK = 0\r\nFC_USE_FOLDER = 0\r\n");
    uint16_t attr = 0;
    ASSERT_EQ(dos_get_attr("A:\\Tvfc.cfg", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_HIDDEN);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole program files.
    EXPECT_TRUE(get("c/Ferncast/Tvfcsrch.exe") == get("disk1/TVFCSRCH.EXE"));
    EXPECT_EQ(get("c/Ferncast/Tvfchelp.msg"), get("disk1/TVFCHELP.MSG"));
    EXPECT_TRUE(get("c/Ferncast/Tovanel.exe") == get("disk1/TOVANEL.EXE"));
    EXPECT_EQ(get("c/Ferncast/tvfctch.lst"),
              "Ferncast DOS Tovanel Learned Application File, Version 1\r\n");
    // The search tool ran for C: and found the sample's word processor.
    EXPECT_NE(get("c/Ferncast/tvfcexec.lst").find("\"WP.EXE\" \"c:\" \"\\\" "), std::string::npos)
        << get("c/Ferncast/tvfcexec.lst");
    EXPECT_NE(get("c/Ferncast/tvfcmenu.lst").find("\"Applications Menu\""), std::string::npos);
    // C:\DOS does not exist: the batch file goes to C:\, and AUTOEXEC is made.
    EXPECT_EQ(batch_file_path(), "C:\\Tovanel.bat");
    EXPECT_EQ(get("c/Tovanel.bat"), "@echo off\r\nrem\r\nrem\t\tThis script runs DOS "
                                    "Tovanel\r\nrem\r\nC:\\Ferncast\\Tovanel.exe\r\n\x1A");
    EXPECT_EQ(get("c/Autoexec.bat"), "@echo off\r\nPATH=C:\\;C:\\DOS;C:\\\r\nTovanel\r\n");
    // The shell is not a program here, so it could not start: said, and status 0.
    EXPECT_NE(ui.errors().back().find("could not be started"), std::string::npos);
    std::string cwd;
    dos_getcwd(0, &cwd);
    EXPECT_EQ(cwd, "C:\\") << "DOS 3 and later: the root of the installation drive";

    // A second installation from the same floppy asks no name and writes nothing on it.
    const std::string floppy_cfg = get("disk1/Tvfc.cfg");
    // Drops the name held in memory, so the second run can learn it only from the floppy.
    config_reset();
    ui.log.clear();
    // With the floppy locked, an attempt to ask for the name and store it would end in 244 instead
    // of 0.
    read_only("disk1");
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(ui.saw("name dialog"));
    EXPECT_EQ(get("disk1/Tvfc.cfg"), floppy_cfg);
    // The file already ends in the Tovanel line, so the second run adds none.
    EXPECT_EQ(get("c/Autoexec.bat"), "@echo off\r\nPATH=C:\\;C:\\DOS;C:\\\r\nTovanel\r\n");
    read_only("disk1", false);
}

TEST_F(SequenceTest, ChosenDirectoryAndDos2) {
    make_disk("disk1");
    put("disk1/Tvfc.cfg", "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"Kim\"\r\n");
    fs::create_directories(tmp / "c/TOOLS/APPS");
    // The chosen directory already exists, so this run does not depend on creating it.
    ui.install_dir = "C:\\TOOLS\\APPS\\";
    profile({{"TVFC_DOS_VERSION", "2.11"}});
    EXPECT_EQ(run(2), 0);
    EXPECT_TRUE(ui.saw("install form")) << "an argument asks for the directory";
    EXPECT_FALSE(ui.saw("notice: DOS Tovanel will install in C:\\Ferncast"));
    EXPECT_TRUE(exists("c/TOOLS/APPS/Tovanel.exe"));
    EXPECT_FALSE(exists("c/FERNCAST"));
    std::string cwd;
    dos_getcwd(0, &cwd);
    EXPECT_EQ(cwd, "C:\\TOOLS\\APPS") << "DOS 2: the installation directory";

    // Leaving the form without a directory: the notice, then the default directory.
    config_reset();
    ui.log.clear();
    ui.install_dir = nullptr;
    // The machine still runs DOS 2.11 and holds the first installation; only the settings, the log
    // and the form's answer have changed.
    EXPECT_EQ(run(2), 0);
    EXPECT_TRUE(ui.saw("notice: DOS Tovanel will install in C:\\Ferncast"));
    EXPECT_TRUE(exists("c/Ferncast/Tvfcsrch.exe"));
}

// The allocation, counted from the end of the name dialog, that the seam makes fail.
long g_fail_after_name = 0;

// Memory that runs out after the name is asked, while the installed configuration's directories
// and path are made, fails the installation: the installed configuration is never written over
// the floppy's, nor is an installation without it reported as done.
TEST_F(SequenceTest, NoMemoryForTheInstalledConfigurationFailsTheInstallation) {
    int failed = 0;
    for (long k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        make_disk("disk1");
        InstallerUi with_seam = scripted_ui();
        with_seam.ask_user_name = []() -> int16_t {
            const int16_t r = scripted_ui().ask_user_name();
            far_fail_at(g_fail_after_name);
            return r;
        };
        installer_set_ui(with_seam);
        g_fail_after_name = k;
        const int status = run();
        far_fail_at(0);
        ASSERT_TRUE(ui.saw("name dialog"));
        EXPECT_EQ(get("disk1/Tvfc.cfg").find("Ferncast"), std::string::npos)
            << get("disk1/Tvfc.cfg");
        if (status == 0) {
            EXPECT_NE(get("c/Ferncast/Tvfc.cfg").find("FC_ETC = \"C:\\Ferncast\\\"\r\n"),
                      std::string::npos);
            continue;
        }
        ++failed;
        EXPECT_EQ(status, 241);
        ASSERT_FALSE(ui.errors().empty());
        EXPECT_EQ(ui.errors().back(),
                  "\nInstallation of DOS Tovanel files failed -- installation aborted\n\n" +
                      kAssist);
    }
    EXPECT_GT(failed, 0);
}
} // namespace

namespace {

TEST_F(SequenceTest, FloppyTakenOutInMidCopy) {
    make_disk("disk1");
    // Replaces the few bytes make_disk() wrote. Even at 65,535 bytes a read, 32 reads would leave
    // 32 bytes over, so a fault after 20 operations falls well before the end.
    put("disk1/TVFCSRCH.EXE", std::string(2 * 1024 * 1024, 'T')); // 33 DOS reads
    put("disk1/Tvfc.cfg", "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"Kim\"\r\n");
    put("c/Ferncast/Tvfcsrch.exe", "the earlier installation");
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED, 20); // some way into the search tool's copy
    EXPECT_EQ(run(), 241);
    const std::vector<std::string> errors = ui.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "\nFloppy removed\n\nInstall copy aborted")
        << "the failed read was failed quietly: the installer's message is the only one";
    EXPECT_EQ(errors[1],
              "\nInstallation of DOS Tovanel files failed -- installation aborted\n\n" + kAssist);
    // The old file must survive a copy that breaks off; writing straight over it would have left
    // it half replaced.
    EXPECT_EQ(get("c/Ferncast/Tvfcsrch.exe"), "the earlier installation");
}

} // namespace
