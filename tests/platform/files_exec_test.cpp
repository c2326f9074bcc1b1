// The environment, running a program and waiting for it, replacing the running program, and the
// program's own path.
#include "files_fixture.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/handover.h"
#include "platform/dos/hostpath.h"

#include <sys/wait.h>

namespace {

using ExecTest = FilesTest;

// A host shell script placed on drive C: under `rel`.
void script(const fs::path& p, const std::string& body) {
    // An output stream does not create folders, so without this the write into a missing BIN would
    // fail silently.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    // This replaces the permissions rather than adding to them. The owner's execute bit is what
    // lets the script start: DATA.TXT, put down without it, is refused with access denied.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A normal exit comes back unchanged over the range 0 to 255. A child ended by a signal comes back
// as 128 plus the signal number, so the script that kills itself with signal 9 gives 137.
TEST_F(ExecTest, ExitStatusComesBackInItsLowEightBits) {
    struct Case {
        const char* body;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -9 $$", (128 + 9)}};
    for (const Case& c : cases) {
        script(host("BIN/PROG.EXE"), c.body);
        const char* argv[] = {"C:\\BIN\\PROG.EXE", nullptr};
        EXPECT_EQ(dos_spawn_wait("C:\\BIN\\PROG.EXE", argv), c.status) << c.body;
    }
}

// What the terminal's holder saw of a child: each step, and whether the child had run by then.
std::vector<std::string> g_steps;
// The child script makes this file, so its existence tells step() whether the child has already
// run. It is global because the callbacks capture nothing, and it must be set before the first of
// them is called.
fs::path g_child_mark;
void step(const char* what) {
    g_steps.push_back(std::string(what) + (fs::exists(g_child_mark) ? " after" : " before"));
}

TEST_F(ExecTest, TheTerminalIsHandedOverAroundTheChildOnly) {
    static const DosChildHandover counting{[] { step("lend"); }, [] { step("take back"); },
                                           [] { step("give up"); }};
    g_child_mark = tmp / "ran";
    g_steps.clear();
    dos_set_child_handover(&counting);
    script(host("BIN/PROG.EXE"), "touch '" + g_child_mark.string() + "'");
    const char* argv[] = {"C:\\BIN\\PROG.EXE", nullptr};
    EXPECT_EQ(dos_spawn_wait("C:\\BIN\\PROG.EXE", argv), 0);
    // A program that cannot start gets nothing handed over.
    const char* none[] = {"C:\\BIN\\NONE.EXE", nullptr};
    EXPECT_EQ(dos_spawn_wait("C:\\BIN\\NONE.EXE", none), -1);
    EXPECT_EQ(dos_exec_replace("C:\\BIN\\NONE.EXE", none), -1);
    dos_set_child_handover(nullptr);
    EXPECT_EQ(dos_spawn_wait("C:\\BIN\\PROG.EXE", argv), 0); // no holder: nothing called
    // The mark is missing when the terminal is lent and present when it is taken back, so the
    // child had run by then. The failed spawn, the failed replacement and the run without a holder
    // add no entry.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"lend before", "take back after"}));
}

TEST_F(ExecTest, ArgumentsEnvironmentAndCurrentDirectoryReachTheChild) {
    // The host name is in mixed case while the test starts it in capitals, so the lookup must
    // ignore case. $OUT is expanded by the child itself, so it too depends on the environment
    // being passed on.
    script(host("Tvfcsrch.exe"), "echo \"$1 $2|$TVFC_TEST_MARK|$(pwd)\" > \"$OUT\"");
    fs::path out = tmp / "out.txt";
    setenv("OUT", out.c_str(), 1);
    setenv("TVFC_TEST_MARK", "inherited", 1);
    fs::create_directories(host("WORK"));
    ASSERT_EQ(dos_chdir("C:\\WORK"), DOSERR_OK);
    const char* argv[] = {"C:\\TVFCSRCH.EXE", "-s", "C", nullptr};
    EXPECT_EQ(dos_spawn_wait("C:\\TVFCSRCH.EXE", argv), 0);
    unsetenv("OUT");
    unsetenv("TVFC_TEST_MARK");
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "-s C|inherited|" + host("WORK").string());
}

TEST_F(ExecTest, ChildStartedElsewhereSeesTheSameDrivesAndDumpFile) {
    // Drive folders and the screen dump given relative to the starting directory, or no drive
    // variable at all (C: is the starting directory): the child runs in C:\WORK and must still
    // find C: where it was, and a dump (and its picture) goes where the user asked, not into the
    // DOS directory.
    script(
        host("SHOW.EXE"),
        "echo "
        "\"$TVFC_DRIVE_C|$TVFC_DRIVE_D|${TVFC_DRIVE_E-unset}|$TVFC_SCREEN_DUMP|$TVFC_SCREEN_PNG\" "
        "> \"$OUT\"");
    fs::create_directories(host("WORK"));
    fs::create_directories(tmp / "d");
    fs::path out = tmp / "out.txt";
    setenv("OUT", out.c_str(), 1);
    // The script prints "unset" for TVFC_DRIVE_E only if the variable is missing; D is printed
    // plainly, so missing and empty look the same. In the first row "./d/" must arrive as an
    // absolute path without the dot or the last slash.
    struct Case {
        const char* what;
        const char* start; // host directory the program starts in
        const char* c;     // TVFC_DRIVE_C, null for unset
        const char* d;
        std::string want;
    } cases[] = {
        {"relative folders", "", "c", "./d/",
         (tmp / "c").string() + "|" + (tmp / "d").string() + "|unset|" +
             (tmp / "dump.txt").string() + "|" + (tmp / "dump.png").string()},
        {"no drive variables", "c", nullptr, nullptr,
         (tmp / "c").string() + "||unset|" + (tmp / "c/dump.txt").string() + "|" +
             (tmp / "c/dump.png").string()},
    };
    for (const Case& c : cases) {
        // The host directory changes before the profile is set, because the relative names count
        // from there: with start "c", dump.txt is expected as c/dump.txt under the scratch folder,
        // although the child runs in WORK.
        fs::current_path(tmp / c.start);
        profile({{"TVFC_DRIVE_C", c.c},
                 {"TVFC_DRIVE_D", c.d},
                 {"TVFC_SCREEN_DUMP", "dump.txt"},
                 {"TVFC_SCREEN_PNG", "dump.png"}});
        ASSERT_EQ(dos_chdir("C:\\WORK"), DOSERR_OK) << c.what;
        ASSERT_EQ(dos_spawn_wait("C:\\SHOW.EXE", nullptr), 0) << c.what;
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, c.want) << c.what;
    }
    unsetenv("OUT");
    unsetenv("TVFC_SCREEN_DUMP");
    unsetenv("TVFC_SCREEN_PNG");
}

TEST_F(ExecTest, ProgramsThatCannotStartGiveMinusOne) {
    put("DATA.TXT", "not a program");
    fs::create_directories(host("DIR"));
    struct Case {
        const char* path;
        int16_t error;
    } cases[] = {{"C:\\NONE.EXE", DOSERR_FILE_NOT_FOUND},
                 {"C:\\NODIR\\X.EXE", DOSERR_PATH_NOT_FOUND},
                 {"C:\\DATA.TXT", DOSERR_ACCESS_DENIED}, // no execute permission
                 {"C:\\DIR", DOSERR_ACCESS_DENIED},
                 {"Q:\\X.EXE", DOSERR_PATH_NOT_FOUND}};
    // dos_exec_replace can be called in the test's own process only because each path here must
    // fail; a success would replace the test program. The extended error is read before that call,
    // so it belongs to dos_spawn_wait.
    for (const Case& c : cases) {
        const char* argv[] = {c.path, nullptr};
        EXPECT_EQ(dos_spawn_wait(c.path, argv), -1) << c.path;
        EXPECT_EQ(dos_extended_error(), c.error) << c.path;
        EXPECT_EQ(dos_exec_replace(c.path, argv), -1) << c.path;
    }
    script(host("OK.EXE"), "exit 3");
    // Drive 3 is C:. The program exists and may be executed, so the refusal comes from the fault;
    // once that is cleared, the same call returns the script's own status 3.
    plat_set_drive_fault(3, FAULT_NOT_READY);
    EXPECT_EQ(dos_spawn_wait("C:\\OK.EXE", nullptr), -1);
    EXPECT_EQ(dos_extended_error(), DOSERR_NOT_READY);
    plat_clear_faults();
    EXPECT_EQ(dos_spawn_wait("C:\\OK.EXE", nullptr), 3) << "no argument vector: the path alone";
}

// The replacement happens in a forked child, so the test program survives to look at the outcome.
// $$ is the process number of the shell running the script; being equal to the number fork
// returned, it shows that the program took over the process and was not started as a further
// child.
TEST_F(ExecTest, ReplaceRunsTheNewProgramInThisProcess) {
    fs::path out = tmp / "replaced.txt";
    script(host("Tovanel.exe"), "echo \"$$ $1\" > '" + out.string() + "'; exit 4");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const char* argv[] = {"C:\\TOVANEL.EXE", "C:\\INSTALL.EXE", nullptr};
        dos_exec_replace("C:\\TOVANEL.EXE", argv);
        _exit(99); // only when the replacement failed
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::to_string(pid) + " C:\\INSTALL.EXE");
}

// PATH is answered from TVFC_DOS_PATH and not from the host's variable of that name. Either kind
// of name is found in capitals or small letters, and a null name gives null.
TEST_F(ExecTest, PathComesFromTheProfileOtherNamesFromTheHost) {
    EXPECT_EQ(dos_getenv("PATH"), nullptr);
    profile({{"TVFC_DOS_PATH", "C:\\DOS;D:\\UTIL"}});
    ASSERT_NE(dos_getenv("PATH"), nullptr);
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS;D:\\UTIL");
    EXPECT_STREQ(dos_getenv("path"), "C:\\DOS;D:\\UTIL");
    profile({{"TVFC_DOS_PATH", ""}});
    EXPECT_STREQ(dos_getenv("PATH"), "") << "set but empty is not unset";
    setenv("COMSPEC", "C:\\COMMAND.COM", 1);
    EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
    EXPECT_STREQ(dos_getenv("comspec"), "C:\\COMMAND.COM");
    unsetenv("COMSPEC");
    EXPECT_EQ(dos_getenv("COMSPEC"), nullptr);
    EXPECT_EQ(dos_getenv(nullptr), nullptr);
}

TEST_F(ExecTest, OwnPathIsKnownOnlyInsideADrive) {
    EXPECT_EQ(dos_program_path(), "") << "the test program lies outside every drive";
    fs::path exe = fs::read_symlink("/proc/self/exe");
    setenv("TVFC_DRIVE_E", exe.parent_path().c_str(), 1);
    machine_reset();
    std::string own = dos_program_path();
    EXPECT_EQ(own.rfind("E:\\", 0), 0u) << own;
    // The search starts just after "E:\". Finding no further backslash means the program lies in
    // the root of the drive, since its own folder was made that root.
    EXPECT_EQ(own.find('\\', 3), std::string::npos) << own;
    // The name found resolves back to the running program.
    HostPath hp;
    ASSERT_EQ(plat_resolve(own.c_str(), false, &hp), DOSERR_OK);
    EXPECT_TRUE(fs::equivalent(hp.host, exe));
}

} // namespace

namespace {

std::string rest_of_script() {
    return "0x1C0D wait:2";
}

// The program that takes this one's place goes on with the keys not yet typed; a child that
// returns gets the script as it is.
TEST_F(ExecTest, ReplacementGetsTheRestOfTheKeyScript) {
    // The three terminal callbacks are null, so starting and replacing a program must both work
    // without them.
    static const DosChildHandover handing_on{nullptr, nullptr, nullptr, rest_of_script};
    profile({{"TVFC_KEYS", "F1 Enter wait:2"}});
    fs::path out = tmp / "keys.txt";
    script(host("Tovanel.exe"), "echo \"$TVFC_KEYS\" > '" + out.string() + "'");
    dos_set_child_handover(&handing_on);
    const char* argv[] = {"C:\\TOVANEL.EXE", nullptr};
    ASSERT_EQ(dos_spawn_wait("C:\\TOVANEL.EXE", argv), 0);
    std::string line;
    std::getline(std::ifstream(out), line);
    EXPECT_EQ(line, "F1 Enter wait:2");
    // The fork comes after the handover is registered, so the copy inherits it and its
    // dos_exec_replace can ask for the rest of the script.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_exec_replace("C:\\TOVANEL.EXE", argv);
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Cleared before the assertion below, which on failure would leave the test with the callback
    // still registered.
    dos_set_child_handover(nullptr);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::getline(std::ifstream(out), line);
    EXPECT_EQ(line, "0x1C0D wait:2");
    profile({{"TVFC_KEYS", nullptr}});
}

} // namespace
