// The installer program end to end, headless: key scripts in, screen dumps and installed files
// out, and the exit status. The menu shell is a stand-in script that notes how it was started.
#include "support/golden.h"
#include "support/program_run.h"
#include "support/scratch_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class InstallerRun : public ::testing::Test {
  public:
    fs::path tmp;
    std::map<std::string, std::string> env;

    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tvfc-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        tmp = fs::canonical(templ);
        fs::copy(TVFC_SOURCE_DIR "/examples/drive_c", tmp / "c", fs::copy_options::recursive);
        fs::create_directories(tmp / "disk1");
        fs::create_directories(tmp / "disk2");
        fs::copy_file(TVFC_BIN_DIR "/Tvfcsrch", tmp / "disk1/TVFCSRCH.EXE");
        fs::copy_file(TVFC_BIN_DIR "/installer", tmp / "disk1/INSTALL.EXE");
        put("disk1/TVFCHELP.MSG", "help file bytes\r\n");
        // The menu shell's stand-in: where and how it was started.
        put("disk2/TOVANEL.EXE", "#!/bin/sh\necho \"$# $0 $(pwd)\" > \"$TVFC_TEST_SHELL_LOG\"\n");
        fs::permissions(tmp / "disk2/TOVANEL.EXE", fs::perms::owner_all);
        env = {{"TVFC_DRIVE_A", (tmp / "disk1").string() + ":" + (tmp / "disk2").string()},
               {"TVFC_DRIVE_C", (tmp / "c").string()},
               {"TVFC_FLOPPIES", "1440"},
               {"TVFC_SCREEN", "none"},
               {"TVFC_SCREEN_DUMP", (tmp / "dump.txt").string()},
               {"TVFC_TEST_SHELL_LOG", (tmp / "shell.log").string()}};
    }
    void TearDown() override { remove_scratch_tree(tmp); }

    void put(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((tmp / rel).parent_path());
        std::ofstream(tmp / rel, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) const {
        std::ifstream in(tmp / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void read_only(const std::string& rel) const {
        fs::permissions(tmp / rel,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

    // Runs the installer from A: with the key script; its exit status. Its standard error is kept
    // in `err_text`.
    int run(const std::string& keys, const std::string& arg = "") {
        test_support::ProgramCall c;
        c.program = (tmp / "disk1/INSTALL.EXE").string();
        if (!arg.empty()) c.args = {arg};
        c.cwd = tmp / "c";
        c.clean_env = false;
        c.unset = {"TVFC_DOS_PATH"};
        for (const auto& [k, v] : env)
            c.env.push_back(k + "=" + v);
        c.env.push_back("TVFC_KEYS=" + keys); // set even when empty
        c.keep_out = false;
        c.scratch = tmp;
        const test_support::ProgramRun r = test_support::program_run(c);
        err_text = r.err;
        return r.status;
    }
    std::string err_text;
    std::string dump() const { return get("dump.txt"); }
    // The text rows of the dump.
    std::string screen() const {
        std::string d = dump();
        return d.substr(0, d.find("attributes\n"));
    }
};

// Colour choice (Enter keeps scheme 1), the name and its confirmation.
const std::string kStart = "Enter \"Pat Example\" Enter Y";

TEST_F(InstallerRun, NormalInstallationWithTheDiskTwoSwap) {
    env["TVFC_DOS_PATH"] = "C:\\DOS;C:\\UTIL;C:\\WP51";
    // The run stops at the disk-2 prompt: what the user sees there.
    EXPECT_EQ(run(kStart), 255);
    expect_golden("disk2_prompt", dump());
    fs::remove(tmp / "disk1/Tvfc.cfg");

    ASSERT_EQ(run(kStart + " swap:A Enter"), 0) << screen();
    const std::string c = "c/FERNCAST/";
    EXPECT_TRUE(get(c + "Tvfcsrch.exe") == get("disk1/TVFCSRCH.EXE"));
    EXPECT_EQ(get(c + "Tvfchelp.msg"), "help file bytes\r\n");
    EXPECT_EQ(get(c + "Tovanel.exe"), get("disk2/TOVANEL.EXE"));
    EXPECT_EQ(get(c + "Tvfc.cfg"), "FC_ETC = \"C:\\Ferncast\\\"\r\nFC_BIN = \"C:\\Ferncast\\\"\r\n"
                                   "FC_USER = \"Pat Example\"\r\nFC_COLOR = 1\r\nFC_USE_DRAWER = "
                                   "0\r\nFC_DELETE_MASK = 0\r\nFC_USE_FOLDER = 1\r\n");
    EXPECT_EQ(get("disk1/Tvfc.cfg"), "FC_ETC = \"\"\r\nFC_BIN = \"\"\r\nFC_USER = \"Pat "
                                     "Example\"\r\nFC_COLOR = 1\r\nFC_USE_DRAWER = "
                                     "0\r\nFC_DELETE_MASK = 0\r\nFC_USE_FOLDER = 1\r\n");
    EXPECT_EQ(get("c/DOS/Tovanel.bat"), "@echo off\r\nrem\r\nrem\t\tThis script runs DOS "
                                        "Tovanel\r\nrem\r\nC:\\Ferncast\\Tovanel.exe\r\n\x1A");
    EXPECT_EQ(get("c/AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL;C:\\WP51\r\nTovanel\r\n");
    // The sample's learned list was there and stays; the search filled the lists.
    EXPECT_NE(get(c + "tvfctch.lst").find("Hotel Reservations"), std::string::npos);
    EXPECT_NE(get(c + "tvfcexec.lst").find("\"WordPerfect 5.1\" \"WP.EXE\" \"c:\" \"\\WP51\\\""),
              std::string::npos);
    EXPECT_NE(get(c + "tvfcmenu.lst").find("\"Other Applications\""), std::string::npos);
    // The shell: its own path as the only argument, the root of C: current (DOS 6.22).
    EXPECT_EQ(get("shell.log"),
              "0 " + (tmp / "c/FERNCAST/Tovanel.exe").string() + " " + (tmp / "c").string() + "\n");

    // A second installation from the same, now write-protected, floppy: no name asked.
    read_only("disk1");
    fs::remove(tmp / "shell.log");
    ASSERT_EQ(run("Enter swap:A Enter"), 0) << screen();
    EXPECT_EQ(get("c/AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL;C:\\WP51\r\nTovanel\r\n");
    EXPECT_TRUE(fs::exists(tmp / "shell.log"));
}

// Ctrl-F9 in every dialog asks whether to stop; yes ends with status 239 and says what was written:
// nothing before the copy, the files copied so far after it, and never a half-copied file.
TEST_F(InstallerRun, StopKeyInEveryDialog) {
    const std::string autoexec = get("c/AUTOEXEC.BAT");
    struct Case {
        const char* dialog;
        std::string keys; // up to the dialog
        std::string args;
        std::vector<std::string> written; // in c/FERNCAST
        const char* report;               // a line of the report on standard error
    } cases[] = {
        {"colour choice", "", "", {}, "installer: Nothing was copied to the hard disk"},
        {"drive and path form", "Enter", "x", {}, "installer: Nothing was copied"},
        {"drive and path form, path field", "Enter Enter", "x", {}, "installer: Nothing was"},
        {"name box", "Enter", "", {}, "installer: Nothing was copied"},
        {"name confirmation", "Enter \"Pat Example\" Enter", "", {}, "installer: Nothing was"},
        {"disk-2 prompt",
         kStart,
         "",
         {"Tvfcsrch.exe", "Tvfchelp.msg"},
         "installer: Written: A:\\Tvfc.cfg, C:\\Ferncast\\Tvfcsrch.exe, "
         "C:\\Ferncast\\Tvfchelp.msg."},
        {"disk-2 question",
         kStart + " Enter",
         "",
         {"Tvfcsrch.exe", "Tvfchelp.msg"},
         "installer: Not written: the other product files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        TearDown();
        SetUp();
        EXPECT_EQ(run(c.keys + " C-F9 Y Enter", c.args), 239) << screen();
        EXPECT_NE(err_text.find("installer: The installation was stopped.\n"), std::string::npos)
            << err_text;
        EXPECT_NE(err_text.find(c.report), std::string::npos) << err_text;
        for (const char* name : {"Tvfcsrch.exe", "Tvfchelp.msg", "Tovanel.exe", "Tvfc.cfg"}) {
            const bool expected =
                std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(fs::exists(tmp / "c/FERNCAST" / name), expected) << name;
        }
        for (const auto& e : fs::directory_iterator(tmp / "c/FERNCAST"))
            EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos)
                << "no half-copied file: " << e.path();
        EXPECT_EQ(get("c/AUTOEXEC.BAT"), autoexec);
        EXPECT_FALSE(fs::exists(tmp / "c/DOS/Tovanel.bat"));
        EXPECT_FALSE(fs::exists(tmp / "shell.log"));
    }

    // What the user sees: the question over the dialog, then the report.
    TearDown();
    SetUp();
    EXPECT_EQ(run("C-F9"), 255);
    expect_golden("stop_question", dump());
    EXPECT_EQ(run(kStart + " C-F9 Y"), 255);
    expect_golden("stop_report", dump());

    // No goes on where the user was: the installation completes.
    TearDown();
    SetUp();
    ASSERT_EQ(run("C-F9 N " + kStart + " C-F9 N swap:A Enter"), 0) << screen();
    EXPECT_TRUE(fs::exists(tmp / "c/FERNCAST/Tovanel.exe"));
    EXPECT_TRUE(fs::exists(tmp / "shell.log"));
}

// After the copy the report names the start-up files already written (an error box of the
// AUTOEXEC step, the file read-only).
TEST_F(InstallerRun, StopKeyAfterTheCopyNamesWhatIsWritten) {
    read_only("c/AUTOEXEC.BAT");
    EXPECT_EQ(run(kStart + " swap:A Enter C-F9 Y Enter"), 239) << screen();
    const std::string err = err_text;
    EXPECT_NE(err.find("installer: Written: A:\\Tvfc.cfg, C:\\Ferncast\\Tvfcsrch.exe, "
                       "C:\\Ferncast\\Tvfchelp.msg, C:\\Ferncast\\Tovanel.exe, "
                       "C:\\Ferncast\\Tvfc.cfg"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Tovanel.bat"), std::string::npos) << err;
    EXPECT_NE(err.find("installer: Not written: the start-up files not named, the application "
                       "lists."),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::exists(tmp / "c/FERNCAST/Tovanel.exe"));
    EXPECT_FALSE(fs::exists(tmp / "shell.log"));
}

// The shell is there but cannot be run (no program in it): the installer says so, and the
// screen dump is the screen it ends with, the message box included, not the one it had when it
// tried to start the shell.
TEST_F(InstallerRun, AShellThatCannotStartIsTheLastScreen) {
    put("disk2/TOVANEL.EXE", "no program in here\r\n");
    fs::permissions(tmp / "disk2/TOVANEL.EXE", fs::perms::owner_all);
    EXPECT_EQ(run(kStart + " swap:A Enter"), 255);
    EXPECT_NE(screen().find("could not be started"), std::string::npos) << screen();
    fs::remove(tmp / "dump.txt");
    fs::remove(tmp / "disk1/Tvfc.cfg");
    EXPECT_EQ(run(kStart + " swap:A Enter Enter"), 0);
    EXPECT_FALSE(fs::exists(tmp / "shell.log"));
    EXPECT_EQ(screen().find("could not be started"), std::string::npos) << screen();
    EXPECT_NE(dump(), "");
}

TEST_F(InstallerRun, ErrorExitsEndWithTheirStatus) {
    struct Case {
        const char* name;
        std::function<void(InstallerRun&)> prepare;
        std::string keys; // up to the error box
        std::string args;
        int status;
        const char* golden; // the error box, reviewed by eye, or null
    } cases[] = {
        {"no files in A:, B: a floppy drive",
         [](InstallerRun& t) {
             t.env["TVFC_DRIVE_A"] = (t.tmp / "disk2").string();
             t.env["TVFC_FLOPPIES"] = "1440,720";
         },
         "", "", 251, "no_files_either"},
        {"no files in A:, one floppy drive",
         [](InstallerRun& t) { t.env["TVFC_DRIVE_A"] = (t.tmp / "disk2").string(); }, "", "", 251,
         nullptr},
        {"no C:, the form left with Escape",
         [](InstallerRun& t) {
             t.env.erase("TVFC_DRIVE_C");
             t.env["TVFC_DRIVE_D"] = (t.tmp / "c").string();
         },
         "Enter Esc", "", 253, "no_drive_c"}, // the notice closes by itself
        {"C:\\Ferncast cannot be made",
         [](InstallerRun& t) {
             fs::remove_all(t.tmp / "c/FERNCAST");
             fs::create_symlink("/nonexistent/tvfc", t.tmp / "c/Ferncast");
         },
         "Enter", "", 252, nullptr},
        {"a write-protected floppy without a name", [](InstallerRun& t) { t.read_only("disk1"); },
         kStart, "", 244, "write_protected"},
        {"the help file will not copy",
         [](InstallerRun& t) { fs::remove(t.tmp / "disk1/TVFCHELP.MSG"); }, kStart, "", 241,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        if (c.golden) {
            EXPECT_EQ(run(c.keys, c.args), 255) << "the script ends at the error box";
            expect_golden(c.golden, dump());
        }
        // Enter closes every box still open on the way out.
        EXPECT_EQ(run(c.keys + " Enter Enter", c.args), c.status) << screen();
        EXPECT_FALSE(fs::exists(tmp / "shell.log"));
    }
}

TEST_F(InstallerRun, TypedDriveAndPathUnderDos2InMonochrome) {
    env["TVFC_DOS_VERSION"] = "2.11";
    env["TVFC_VIDEO_MODE"] = "7";
    env["TVFC_DRIVE_D"] = (tmp / "d").string();
    fs::create_directories(tmp / "d");
    // Any argument brings the form: drive D:, the path with doubled and trailing separators.
    // The drive field's instructions end in a backslash ("Escape = Use C:\Ferncast\"), which the
    // status window takes for right-aligning: shown from the constant, not written into it.
    EXPECT_EQ(run("Enter", "x"), 255);
    expect_golden("path_form_drive_mono", dump());
    EXPECT_EQ(run("Enter D Enter \"/TOOLS//APPS/\"", "x"), 255);
    expect_golden("path_form_mono", dump());
    ASSERT_EQ(
        run("Enter D Enter \"/TOOLS//APPS/\" Enter \"Pat Example\" Enter Y swap:A Enter", "x"), 0)
        << screen();
    EXPECT_TRUE(fs::is_directory(tmp / "d/TOOLS/APPS"));
    EXPECT_NE(get("d/TOOLS/APPS/Tvfc.cfg").find("FC_COLOR = 6\r\n"), std::string::npos)
        << "mode 7: the monochrome scheme";
    // Without TVFC_DOS_PATH the machine's PATH is the one the sample's AUTOEXEC.BAT sets at
    // boot: the batch file goes into its first directory, and AUTOEXEC.BAT keeps that PATH.
    EXPECT_FALSE(fs::exists(tmp / "c/Tovanel.bat"));
    EXPECT_EQ(get("c/AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL;C:\\WP51\r\nTovanel\r\n");
    EXPECT_EQ(
        get("c/DOS/Tovanel.bat"),
        "echo off\r\ncls\r\necho Loading DOS Tovanel ...\r\nrem\r\nrem\t\tThis script "
        "runs DOS Tovanel\r\nrem\r\nD:\r\ncd D:\\TOOLS\\APPS\r\nTovanel.exe\r\ncd \\\r\n\x1A");
    EXPECT_EQ(get("shell.log"), "0 " + (tmp / "d/TOOLS/APPS/Tovanel.exe").string() + " " +
                                    (tmp / "d/TOOLS/APPS").string() + "\n")
        << "DOS 2: the installation directory current";
}

TEST_F(InstallerRun, FullDiskOnASmallTmpfs) {
    fs::create_directories(tmp / "small");
    if (geteuid() != 0 || mount("tvfc-test", (tmp / "small").c_str(), "tmpfs", 0, "size=400k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{tmp / "small"};
    env["TVFC_DRIVE_C"] = (tmp / "small").string();
    put("disk2/TOVANEL.EXE", std::string(600 * 1024, 'S'));
    EXPECT_EQ(run(kStart + " swap:A Enter Enter Enter"), 241) << screen();
    EXPECT_FALSE(fs::exists(tmp / "small/Ferncast/Tovanel.exe"));
    EXPECT_FALSE(fs::exists(tmp / "small/Ferncast/Tovanel$.exe")) << "no half file left";
}

} // namespace
