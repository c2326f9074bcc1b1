// DOS programs in the user's emulator: the configuration a run hands it, the names it is given,
// and real runs in DOSBox (headless, each bounded by a timeout) where it is installed.
#include "files_fixture.h"
#include "platform/dos/emulator.h"
#include "platform/dos/hostpath.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// mov ah,4Ch / mov al,N / int 21h: ends with status N.
std::string exit_com(unsigned char n) {
    return std::string("\xb4\x4c\xb0", 3) + static_cast<char>(n) + std::string("\xcd\x21", 2);
}

std::string dosbox_on_path() {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/games"}) {
        std::string p = std::string(dir) + "/dosbox";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class EmulatorTest : public FilesTest {
  protected:
    fs::path scratch_base; // TMPDIR: where the runs' scratch folders go

    void SetUp() override {
        FilesTest::SetUp();
        scratch_base = tmp / "t";
        fs::create_directories(scratch_base);
        setenv("TMPDIR", scratch_base.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("TVFC_DOS_EMULATOR");
        dos_emulator_configure({});
    }
    void TearDown() override {
        for (const char* v : {"TMPDIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TVFC_DOS_EMULATOR"})
            unsetenv(v);
        dos_emulator_configure({});
        FilesTest::TearDown();
    }

    // An executable script under the scratch folder, named as the emulator.
    fs::path emulator_script(const std::string& name, const std::string& body) {
        fs::path p = make("bin/" + name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(p, fs::perms::owner_all);
        setenv("TVFC_DOS_EMULATOR", p.c_str(), 1);
        return p;
    }
    // DOSBox behind a timeout, so that an emulator that never ends fails the test (status 124).
    bool use_dosbox() {
        const std::string dosbox = dosbox_on_path();
        if (dosbox.empty()) return false;
        emulator_script("dosbox", "exec timeout 60 " + dosbox + " \"$@\"");
        return true;
    }
    EmulatorEnd run(const std::string& program) {
        EmulatorEnd end;
        EXPECT_TRUE(dos_spawn_emulated(program.c_str(), &end)) << program;
        EXPECT_TRUE(fs::is_empty(scratch_base)) << "the scratch folder of the run is left";
        return end;
    }
    // The [autoexec] lines of the configuration a run of `program` gets.
    std::vector<std::string> autoexec(const std::string& program, EmulatorPlan* out = nullptr) {
        EmulatorPlan plan = dos_emulator_plan(program.c_str(), "/s", EMULATOR_DOSBOX);
        EXPECT_EQ(plan.problem, "");
        std::vector<std::string> lines = lines_of(plan.conf);
        auto at = std::find(lines.begin(), lines.end(), "[autoexec]");
        EXPECT_NE(at, lines.end()) << plan.conf;
        if (out) *out = plan;
        return at == lines.end() ? std::vector<std::string>{}
                                 : std::vector<std::string>(at + 1, lines.end());
    }
};

// Every line of the configuration for a machine of `count` drives from C: on (A: and B: from
// 26 on): one mount each (Z: is the emulator's own), the program, the end.
TEST_F(EmulatorTest, EveryDriveIsMountedByTheConfigurationAndTheEmulatorEnds) {
    const bool real = use_dosbox();
    for (int count : {1, 8, 12, 26}) {
        SCOPED_TRACE("drives: " + std::to_string(count));
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
        const char first = count == 26 ? 'A' : 'C';
        char last = first;
        for (int i = 0; i < count; ++i) {
            last = static_cast<char>(first + i);
            fs::create_directories(tmp / "drives" / std::string(1, last));
            setenv((std::string("TVFC_DRIVE_") + last).c_str(),
                   (tmp / "drives" / std::string(1, last)).c_str(), 1);
        }
        machine_reset();
        // The program is on the last drive the emulator can mount, in a folder.
        const char on = last == 'Z' ? 'Y' : last;
        const fs::path folder = tmp / "drives" / std::string(1, on) / "PROG";
        fs::create_directories(folder);
        std::ofstream(folder / "RUN.BAT") << "@echo off\r\necho ran>RAN.TXT\r\n";
        const std::string program = std::string(1, on) + ":\\PROG\\RUN.BAT";
        EmulatorPlan plan;
        std::vector<std::string> lines = autoexec(program, &plan);
        EXPECT_EQ(std::find(plan.args.begin(), plan.args.end(), "-c"), plan.args.end());
        std::vector<std::string> expected = {"@echo off"};
        for (char d = first; d <= last && d < 'Z'; ++d)
            expected.push_back(std::string("mount ") + static_cast<char>(d - 'A' + 'a') + " /s/" +
                               static_cast<char>(d - 'A' + 'a'));
        if (count < 26) {
            ASSERT_NE(plan.status_drive, 0);
            expected.push_back(std::string("mount ") + static_cast<char>(plan.status_drive + 32) +
                               " /s/s");
        } else {
            EXPECT_EQ(plan.status_drive, 0) << "no letter is free";
        }
        const std::string status = std::string(1, plan.status_drive) + ":\\";
        expected.push_back(std::string(1, on) + ":");
        expected.push_back("cd \\PROG");
        if (count < 26)
            for (std::string line : {std::string("IF EXIST RUN.BAT GOTO RUN"),
                                     "ECHO missing>" + status + "MISSING.TXT",
                                     std::string("GOTO END"), std::string(":RUN")})
                expected.push_back(line);
        expected.push_back("CALL RUN.BAT");
        if (count < 26) {
            expected.push_back("CALL " + status + "ENDED.BAT");
            expected.push_back(":END");
        }
        expected.push_back("exit");
        EXPECT_EQ(lines, expected);
        if (!real) continue;
        EmulatorEnd end = run(program);
        EXPECT_EQ(end.outcome, EMULATOR_ENDED) << end.status << " " << end.problem;
        EXPECT_EQ(end.status, count < 26 ? 0 : -1);
        std::ifstream ran(folder / "RAN.TXT");
        std::string word;
        ran >> word;
        EXPECT_EQ(word, "ran");
    }
    if (!real) GTEST_SKIP() << "dosbox is not installed: the configurations were checked, not run";
}

TEST_F(EmulatorTest, TheProgramsStatusComesBack) {
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    for (unsigned char n : std::initializer_list<unsigned char>{0, 7, 200, 255}) {
        put("DOS/EXITN.COM", exit_com(n));
        EmulatorEnd end = run("C:\\DOS\\EXITN.COM");
        EXPECT_EQ(end.outcome, EMULATOR_ENDED);
        EXPECT_EQ(end.status, n);
    }
}

// A percent sign is a batch parameter to the emulator: X%1.BAT ran X.BAT before.
TEST_F(EmulatorTest, APercentSignInANameIsTheName) {
    put("P%PATH%/X%1.BAT", "@echo off\r\necho right>..\\OUT.TXT\r\n");
    put("P%PATH%/X.BAT", "@echo off\r\necho wrong>..\\OUT.TXT\r\n");
    put("P/X.BAT", "@echo off\r\necho wrong folder>..\\OUT.TXT\r\n");
    std::vector<std::string> lines = autoexec("C:\\P%PATH%\\X%1.BAT");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cd \\P%%PATH%%"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CALL X%%1.BAT"), lines.end());
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run("C:\\P%PATH%\\X%1.BAT");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    EXPECT_EQ(get("OUT.TXT"), "right\r\n");
}

// A drive folder whose name holds a newline, a quote and a percent sign is mounted through its
// link: no line of the configuration names it, and no other drive appears.
TEST_F(EmulatorTest, ADriveFolderCannotAddCommands) {
    const fs::path odd = tmp / "d\nmount e \"/\" %PATH%";
    fs::create_directories(odd);
    setenv("TVFC_DRIVE_D", odd.c_str(), 1);
    machine_reset();
    put("WHERE.BAT", "@echo off\r\nd:\r\ncd >c:\\D.TXT\r\ne:\r\ncd >c:\\E.TXT\r\n");
    EmulatorPlan plan;
    std::vector<std::string> lines = autoexec("C:\\WHERE.BAT", &plan);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("mount e"), std::string::npos) << line;
    ASSERT_EQ(plan.links.size(), 2u);
    EXPECT_EQ(plan.links[1], std::make_pair('d', odd.string()));
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run("C:\\WHERE.BAT");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    EXPECT_EQ(get("D.TXT"), "D:\\\r\n");
    EXPECT_EQ(get("E.TXT"), "D:\\\r\n") << "E: must not exist: the change to it fails";
}

// A drive folder of more than 248 characters made DOSBox abort.
TEST_F(EmulatorTest, ALongDriveFolderRuns) {
    fs::path deep = tmp;
    while (deep.string().size() < 300)
        deep /= std::string(60, 'x');
    fs::create_directories(deep);
    setenv("TVFC_DRIVE_D", deep.c_str(), 1);
    machine_reset();
    std::ofstream(deep / "RUN.BAT") << "@echo off\r\necho ran>RAN.TXT\r\n";
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run("D:\\RUN.BAT");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    EXPECT_TRUE(fs::exists(deep / "RAN.TXT"));
}

// The host folder read as the emulator reads it: its names in that order.
std::vector<std::string> read_order(const fs::path& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

// Our aliases number long names in sorted order, the emulator in the order it reads the folder:
// the item for the alias of one long name runs that file, whatever the emulator calls it.
TEST_F(EmulatorTest, ALongNameRunsTheFileItNames) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'H'; ++c) {
        std::string name = std::string("GameLauncher") + c + ".bat";
        put("GAMES/" + name, std::string("@echo off\r\necho ") + c + ">C:\\RAN.TXT\r\n");
        names.push_back(name);
    }
    const std::vector<std::string> order = read_order(host("GAMES"));
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (order == sorted) GTEST_SKIP() << "this file system reads folders in sorted order";
    // The first name in sorted order that the folder does not give first.
    std::string chosen;
    for (std::size_t i = 0; i < sorted.size() && chosen.empty(); ++i)
        if (order[i] != sorted[i]) chosen = sorted[i];
    const std::string ours = plat_dos_path_of_host(host("GAMES/" + chosen).string());
    std::string problem;
    const std::string theirs = dos_emulator_path(ours.c_str(), &problem);
    EXPECT_EQ(problem, "");
    EXPECT_NE(ours, theirs) << "the two numberings must differ here for the test to mean anything";
    EXPECT_EQ(theirs.substr(0, 16), "C:\\GAMES\\GAMELA~");
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run(ours);
    EXPECT_EQ(end.outcome, EMULATOR_ENDED) << end.problem;
    EXPECT_EQ(get("RAN.TXT"), std::string(1, chosen[12]) + "\r\n") << chosen;
}

// The emulator's names for a folder of awkward host names, each checked inside DOSBox: the file
// it opens under the name we give it holds that host name.
TEST_F(EmulatorTest, TheEmulatorsNamesOpenTheFilesTheyName) {
    const std::vector<std::string> names = {"GameLauncherB.bat",
                                            "GameLauncherA.bat",
                                            "GameLauncherC.bat",
                                            "Long File.txt",
                                            "a b.c",
                                            "verylongname.text",
                                            ".hidden",
                                            "GAMELA~1.BAT",
                                            "abcdefghij",
                                            "gamelaunchers",
                                            "ab cd",
                                            "PLAIN.TXT"};
    for (const std::string& n : names)
        put("NAMES/" + n, n);
    fs::create_directories(host("OUT"));
    std::string check = "@echo off\r\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string ours = plat_dos_path_of_host(host("NAMES/" + names[i]).string());
        std::string problem;
        const std::string theirs = dos_emulator_path(ours.c_str(), &problem);
        ASSERT_NE(theirs, "") << names[i] << ": " << problem;
        check += "type " + theirs + " >C:\\OUT\\F" + std::to_string(i) + ".TXT\r\n";
    }
    put("CHECK.BAT", check);
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run("C:\\CHECK.BAT");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(get("OUT/F" + std::to_string(i) + ".TXT"), names[i]) << check;
}

TEST_F(EmulatorTest, ANameTheEmulatorCannotTakeIsRefusedWithAMessage) {
    put("Spiel\xc3\xbc.com", exit_com(0));
    put("\xc3\xbc.com", exit_com(0));
    struct Case {
        const char* host;
        const char* says;
    } cases[] = {{"Spiel\xc3\xbc.com", "no plain DOS name for \"Spiel??.com\""},
                 {"\xc3\xbc.com", "no plain DOS name for \"??.com\""}};
    for (const Case& c : cases) {
        const std::string dos = plat_dos_path_of_host(host(c.host).string());
        ASSERT_NE(dos, "") << c.host;
        std::string problem;
        EXPECT_EQ(dos_emulator_path(dos.c_str(), &problem), "");
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        emulator_script("never",
                        "[ \"$1\" = -version ] && exit 0\ntouch " + (tmp / "started").string());
        EmulatorEnd end = run(dos);
        EXPECT_EQ(end.outcome, EMULATOR_REFUSED);
        EXPECT_EQ(end.problem, problem);
        EXPECT_FALSE(fs::exists(tmp / "started"));
    }
    make("z/RUN.COM", exit_com(0));
    setenv("TVFC_DRIVE_Z", (tmp / "z").c_str(), 1);
    machine_reset();
    std::string problem;
    EXPECT_EQ(dos_emulator_path("Z:\\RUN.COM", &problem), "");
    EXPECT_NE(problem.find("drive Z:"), std::string::npos) << problem;
}

TEST_F(EmulatorTest, ExtraCommandsRunBeforeTheProgramAndBadOnesAreRefused) {
    put("RUN.BAT", "@echo off\r\necho %GREETING%>OUT.TXT\r\n");
    EmulatorSettings s;
    s.commands = {"set GREETING=hello", "rem 100%"};
    dos_emulator_configure(s);
    std::vector<std::string> lines = autoexec("C:\\RUN.BAT");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "set GREETING=hello");
    EXPECT_EQ(lines[4], "rem 100%%");
    for (const char* bad : {"cycles max\nmount e /", "keyb \x1b", "echo \xc3\xbc"}) {
        s.commands = {bad};
        dos_emulator_configure(s);
        EmulatorPlan plan = dos_emulator_plan("C:\\RUN.BAT", "/s", EMULATOR_DOSBOX);
        EXPECT_NE(plan.problem, "") << bad;
        EXPECT_EQ(plan.conf, "");
    }
    // More than the emulator's start-up section holds (DOSBox 0.74 aborts beyond 4 KB).
    s.commands.assign(30, "rem " + std::string(120, 'x'));
    dos_emulator_configure(s);
    EmulatorPlan plan = dos_emulator_plan("C:\\RUN.BAT", "/s", EMULATOR_DOSBOX);
    EXPECT_NE(plan.problem.find("too long together"), std::string::npos) << plan.problem;
    s.commands = {"set GREETING=hello"};
    s.stay_open = false;
    dos_emulator_configure(s);
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EmulatorEnd end = run("C:\\RUN.BAT");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    EXPECT_EQ(get("OUT.TXT"), "hello\r\n");
}

TEST_F(EmulatorTest, EachFlavourGetsItsOptionsAndTheSettingsGoInTheFile) {
    put("RUN.COM", exit_com(0));
    EmulatorSettings s;
    s.full_screen = true;
    s.stay_open = true;
    dos_emulator_configure(s);
    const std::string conf = "/s/run.conf";
    struct Case {
        EmulatorFlavour flavour;
        std::vector<std::string> args;
    } cases[] = {
        {EMULATOR_DOSBOX, {"-conf", conf}},
        {EMULATOR_OTHER, {"-conf", conf}},
        {EMULATOR_DOSBOX_X, {"-conf", conf, "-nopromptfolder"}},
        {EMULATOR_STAGING, {"--noprimaryconf", "--nolocalconf", "--conf", conf}},
    };
    for (const Case& c : cases) {
        EmulatorPlan plan = dos_emulator_plan("C:\\RUN.COM", "/s", c.flavour);
        EXPECT_EQ(plan.args, c.args) << dos_emulator_flavour_name(c.flavour);
        EXPECT_EQ(plan.conf.rfind("[sdl]\nfullscreen=true\n", 0), 0u) << plan.conf;
        EXPECT_EQ(plan.conf.find("exit"), std::string::npos) << "it stays open";
    }
}

TEST_F(EmulatorTest, FloppyAndCdRomDrivesAreMountedAsSuch) {
    fs::create_directories(tmp / "a");
    fs::create_directories(tmp / "d");
    setenv("TVFC_FLOPPIES", "1440", 1);
    setenv("TVFC_DRIVE_A", (tmp / "a").c_str(), 1);
    setenv("TVFC_DRIVE_D", (tmp / "d").c_str(), 1);
    setenv("TVFC_CDROMS", "D", 1);
    machine_reset();
    put("RUN.COM", exit_com(0));
    std::vector<std::string> lines = autoexec("C:\\RUN.COM");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "mount a /s/a -t floppy");
    EXPECT_EQ(lines[2], "mount c /s/c");
    EXPECT_EQ(lines[3], "mount d /s/d -t cdrom");
}

// Recorded first lines of `-version` from each emulator.
TEST(EmulatorFlavour, IsReadFromTheVersionOutput) {
    struct Case {
        const char* output;
        EmulatorFlavour flavour;
    } cases[] = {
        {"DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.\n\nDOSBox is written by the "
         "DOSBox Team (See AUTHORS file))\n",
         EMULATOR_DOSBOX},
        {"DOSBox version 0.74-2, copyright 2002-2018 DOSBox Team.\n", EMULATOR_DOSBOX},
        {"DOSBox-X version 2024.03.01 SDL2, copyright 2011-2024 The DOSBox-X Team.\n",
         EMULATOR_DOSBOX_X},
        {"dosbox-x 0.83.25\n", EMULATOR_DOSBOX_X},
        {"dosbox-staging, version 0.80.1\n\nCopyright (C) 2020-2022  The DOSBox Staging Team\n",
         EMULATOR_STAGING},
        {"DOSBox Staging version 0.82.0\nCopyright (C) 2020-2024 The DOSBox Staging Team\n",
         EMULATOR_STAGING},
        {"fake emulator 1.0\n", EMULATOR_OTHER},
        {"", EMULATOR_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_emulator_flavour_of(c.output), c.flavour) << c.output;
}

TEST_F(EmulatorTest, TheInstalledDosboxIsRecognised) {
    if (!use_dosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(dos_emulator_flavour(), EMULATOR_DOSBOX);
}

// An emulator that ends badly, cannot start or is killed: said, not taken for a good end.
TEST_F(EmulatorTest, AnEmulatorsOwnEndIsTold) {
    put("RUN.COM", exit_com(0));
    emulator_script("fails", "exit 3");
    EmulatorEnd end = run("C:\\RUN.COM");
    EXPECT_EQ(end.outcome, EMULATOR_FAILED);
    EXPECT_EQ(end.status, 3);
    emulator_script("killed", "kill -9 $$");
    end = run("C:\\RUN.COM");
    EXPECT_EQ(end.outcome, EMULATOR_KILLED);
    EXPECT_EQ(end.status, SIGKILL);
    // Executable, but not a program the host can start.
    fs::path bad = make("bin/garbage", std::string("\x01\x02\x03\x04garbage", 11));
    fs::permissions(bad, fs::perms::owner_all);
    setenv("TVFC_DOS_EMULATOR", bad.c_str(), 1);
    end = run("C:\\RUN.COM");
    EXPECT_EQ(end.outcome, EMULATOR_NOT_STARTED);
    EXPECT_NE(end.problem.find(bad.string() + ": "), std::string::npos) << end.problem;
}

// A run gives back every file it opened: the menu shell starts programs all session long.
TEST_F(EmulatorTest, ARunLeavesNoFileOpen) {
    setenv("TVFC_SCREEN", "none", 1); // headless: the emulator's output goes to /dev/null
    machine_reset();
    put("RUN.COM", exit_com(0));
    emulator_script("ends", "exit 0");
    const auto open_files = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    run("C:\\RUN.COM"); // what the first run sets up for good (the emulator's flavour)
    const std::size_t before = open_files();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run("C:\\RUN.COM").outcome, EMULATOR_ENDED);
    EXPECT_EQ(open_files(), before);
}

TEST_F(EmulatorTest, WithoutADisplayTheEmulatorIsNotStartedUnlessAllowed) {
    put("RUN.COM", exit_com(0));
    emulator_script("marks",
                    "[ \"$1\" = -version ] && exit 0\ntouch " + (tmp / "started").string());
    for (const char* v : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
        unsetenv(v);
    EmulatorEnd end = run("C:\\RUN.COM");
    EXPECT_EQ(end.outcome, EMULATOR_NO_DISPLAY);
    EXPECT_FALSE(fs::exists(tmp / "started"));
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(dos_emulator_has_display());
    unsetenv("WAYLAND_DISPLAY");
    EmulatorSettings s;
    s.text_output = true;
    dos_emulator_configure(s);
    end = run("C:\\RUN.COM");
    EXPECT_EQ(end.outcome, EMULATOR_ENDED);
    EXPECT_TRUE(fs::exists(tmp / "started"));
}

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// The process number the stand-in emulator wrote into `pidfile`, waiting up to 5 s; 0 if none.
pid_t started_emulator(const fs::path& pidfile) {
    pid_t emulator = 0;
    for (int i = 0; i < 500 && !emulator; ++i) {
        std::ifstream in(pidfile);
        if (!(in >> emulator)) {
            emulator = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return emulator;
}

// Whether `pid` ends within `tries` looks 10 ms apart.
bool ends_within(pid_t pid, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended(pid);
}

// A program waiting in dos_spawn_emulated for C:\RUN.COM (a child process of the test, with
// SIGINT at its default when `int_default`) gets `sig` once the stand-in emulator has written
// its process number to `pidfile`: the program must end by the signal, and the emulator within
// `tries` looks 10 ms apart.
void signal_the_waiting_program(int sig, const fs::path& pidfile, int tries, bool int_default) {
    fs::remove(pidfile);
    dos_emulator_flavour(); // asked now, not in the child below
    const pid_t child = fork();
    if (child == 0) {
        if (int_default) signal(SIGINT, SIG_DFL);
        EmulatorEnd end;
        dos_spawn_emulated("C:\\RUN.COM", &end);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    const pid_t emulator = started_emulator(pidfile);
    ASSERT_GT(emulator, 0) << "the emulator did not start";
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    const bool gone = ends_within(emulator, tries);
    EXPECT_TRUE(gone) << "the emulator " << emulator << " was left running";
    if (!gone) kill(emulator, SIGKILL);
}

// SIGTERM or SIGHUP to the program waiting for the emulator ends the emulator too.
TEST_F(EmulatorTest, ASignalToTheWaitingProgramEndsTheEmulator) {
    put("RUN.COM", exit_com(0));
    const fs::path pidfile = tmp / "emulator.pid";
    emulator_script("sleeper", "[ \"$1\" = -version ] && exit 0\necho $$ > " + pidfile.string() +
                                   "\nexec sleep 60");
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_NO_FATAL_FAILURE(signal_the_waiting_program(sig, pidfile, 500, false));
        EXPECT_TRUE(fs::is_empty(scratch_base)) << "the scratch folder of the run is left";
    }
}

// However the waiting program ends (kill -9 included, and a Ctrl-C where nothing holds it), the
// emulator does not outlive it, even one that takes no notice of SIGTERM (DOSBox busy in a
// program), and the run's scratch folder goes with it.
TEST_F(EmulatorTest, NoEndOfTheWaitingProgramLeavesTheEmulatorRunning) {
    put("RUN.COM", exit_com(0));
    const fs::path pidfile = tmp / "emulator.pid";
    emulator_script("deaf", "[ \"$1\" = -version ] && exit 0\ntrap '' TERM HUP INT\necho $$ > " +
                                pidfile.string() + "\nexec sleep 60");
    for (int sig : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(sig);
        ASSERT_NO_FATAL_FAILURE(signal_the_waiting_program(sig, pidfile, 800, true));
        bool clean = false;
        for (int i = 0; i < 200 && !clean; ++i) {
            clean = fs::is_empty(scratch_base);
            if (!clean) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(clean) << "the scratch folder of the run is left";
        fs::remove_all(scratch_base);
        fs::create_directories(scratch_base);
    }
}

} // namespace
