// The programs as a newcomer meets them: --help and --version everywhere, DOS-style switches
// as before, keytest without a terminal, and menutree on a small list directory.
#include "support/program_run.h"

#include <gtest/gtest.h>

namespace test_support {
namespace {

// Gives text the CR LF line ends of a DOS file: "a\n" becomes "a\r\n". Pass plain newlines only,
// since a CR already there would be doubled.
std::string dos(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class Programs : public ::testing::Test {
  protected:
    Scratch s;
    std::vector<std::string> machine() const {
        return {"TVFC_DRIVE_C=" + (s / "c").string(), "TVFC_FLOPPIES="};
    }
    ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                   std::vector<std::string> extra = {}) const {
        std::vector<std::string> env = machine();
        env.insert(env.end(), extra.begin(), extra.end());
        return s.run(program, args, env, s / "c");
    }
    void SetUp() override { std::filesystem::create_directories(s / "c"); }
};

TEST_F(Programs, HelpAndVersionForEveryProgramTouchNoDrive) {
    struct Case {
        const char* program;
        const char* arg;
        const char* usage; // first line; nullptr for --version
    } cases[] = {
        {"Tvfcsrch", "--help", "Usage: Tvfcsrch [-s] [-t] [-n TITLE PROGRAM] [DRIVE ...]\n"},
        {"installer", "--help", "Usage: installer [ANY]\n"},
        {"dosdir", "--help", "Usage: dosdir [/S] [/A] [PATTERN ...]\n"},
        {"dosdir", "/?", "Usage: dosdir [/S] [/A] [PATTERN ...]\n"},
        {"keytest", "--help", "Usage: keytest [-e]\n"},
        {"menutree", "--help", "Usage: menutree [DIR]\n"},
        {"dosvm", "--help", "Usage: dosvm [--refusal FILE] PROGRAM [ARGUMENT...]\n"},
        {"Tovanel", "--help", "Usage: Tovanel [--help | -h | -? | /? | --version]\n"},
        {"Tvfcsrch", "--version", nullptr},
        {"installer", "--version", nullptr},
        {"dosdir", "--version", nullptr},
        {"keytest", "--version", nullptr},
        {"menutree", "--version", nullptr},
        {"dosvm", "--version", nullptr},
        {"Tovanel", "--version", nullptr},
    };
    // A machine with faults: none of them may be looked at, so none is reported.
    const std::vector<std::string> bad = {"TVFC_DRIVE_D=" + (s / "missing").string(),
                                          "TVFC_DOS_VERSION=six"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arg);
        ProgramRun r = run(c.program, {c.arg}, bad);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (!c.usage) {
            EXPECT_EQ(r.out, std::string(c.program) + " (Tovanel for Linux) " TVFC_VERSION "\n");
            continue;
        }
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nExit status"), std::string::npos);
        EXPECT_NE(r.out.find("\n  TVFC_DRIVE_A .. TVFC_DRIVE_Z "), std::string::npos);
        // -h, -? and /? are --help, in every program; the search tool writes nothing for them.
        for (const char* alias : {"-h", "-?", "/?"}) {
            ProgramRun a = run(c.program, {alias}, bad);
            EXPECT_EQ(a.status, 0) << alias;
            EXPECT_EQ(a.out, r.out) << alias;
            EXPECT_EQ(a.err, "") << alias;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(s / "c")) << "nothing was created on drive C:";
}

// Every program with a main answers the five options one way: on standard output, nothing on
// standard error, status 0; the help options with the program's own usage text, --version
// with its name and version.
TEST_F(Programs, EveryProgramAnswersTheFiveOptionsOneWay) {
    struct Case {
        const char* program;
        const char* usage; // the first line of the usage text
    } cases[] = {
        {"Tvfcsrch", "Usage: Tvfcsrch [-s] [-t] [-n TITLE PROGRAM] [DRIVE ...]"},
        {"installer", "Usage: installer [ANY]"},
        {"Tovanel", "Usage: Tovanel [--help | -h | -? | /? | --version]"},
        {"dosdir", "Usage: dosdir [/S] [/A] [PATTERN ...]"},
        {"keytest", "Usage: keytest [-e]"},
        {"menutree", "Usage: menutree [DIR]"},
        {"dosvm", "Usage: dosvm [--refusal FILE] PROGRAM [ARGUMENT...]"},
        {"helpc", "Usage: helpc SOURCE OUTPUT"},
#ifndef TVFC_NO_SCREENSHOT
        {"tvfc-screenshot", "Usage: tvfc-screenshot [--font FILE]... DUMP PNG"},
#endif
        {"menudemo", "Usage: menudemo"},
        {"formdemo", "Usage: formdemo [OUTFILE]"},
        {"windemo", "Usage: windemo"},
    };
    for (const Case& c : cases) {
        ProgramRun help = run(c.program, {"--help"});
        for (const char* option : {"--help", "-h", "-?", "/?", "--version"}) {
            SCOPED_TRACE(std::string(c.program) + " " + option);
            ProgramRun r = run(c.program, {option});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            if (std::string(option) == "--version") {
                EXPECT_EQ(r.out,
                          std::string(c.program) + " (Tovanel for Linux) " TVFC_VERSION "\n");
            } else {
                EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.usage);
                EXPECT_EQ(r.out, help.out);
                EXPECT_GT(r.out.size(), std::string(c.usage).size() + 1) << "more than one line";
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(s / "c")) << "nothing was created on drive C:";
}

// The five count where the program reads its options, and the first one there is answered: never
// as an argument of an option, after a search drive or a program to run, nor where the
// installer's one argument may be any word.
TEST_F(Programs, TheFiveOptionsCountWhereTheProgramReadsItsOptions) {
    const std::string usage = "Usage: ";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string out_starts; // "Usage: " for the usage text
    } cases[] = {
        {"Tvfcsrch", {"--version", "--help"}, 0, "Tvfcsrch (Tovanel for Linux) "},
        {"Tvfcsrch", {"-s", "-n", "A", "B", "/?"}, 0, usage},
        {"Tvfcsrch", {"-n", "--help"}, 246, ""}, // -n short of its title and program
        {"installer", {"-?", "x"}, 255, ""},     // two arguments: the drive and path form
        {"Tovanel", {"x", "--help", "--version"}, 0, usage},
        {"dosdir", {"*.*", "/?"}, 0, usage},
        {"keytest", {"-e", "--version"}, 0, "keytest (Tovanel for Linux) "},
        {"menutree", {"C:\\", "--help"}, 1, ""},    // the directory is read, and holds no lists
        {"dosvm", {"--refusal", "--help"}, 2, ""},  // a refusal file so named; no program
        {"dosvm", {"C:\\NONE.COM", "-h"}, 248, ""}, // the program's own argument
        {"helpc", {"--help", "x"}, 0, usage},
        {"helpc", {"--dump", "--version"}, 1, ""}, // a help file so named
#ifndef TVFC_NO_SCREENSHOT
        {"tvfc-screenshot", {"dump.txt", "-?"}, 0, usage},
        {"tvfc-screenshot", {"--font", "--help"}, 245, ""},
        {"tvfc-screenshot", {"-x", "--help"}, 245, ""}, // refused before the rest is read
#endif
        {"menudemo", {"x", "-h"}, 0, usage},
        {"windemo", {"x", "--version"}, 0, "windemo (Tovanel for Linux) "},
    };
    for (const Case& c : cases) {
        std::string trace = c.program;
        for (const std::string& a : c.args)
            trace += " " + a;
        SCOPED_TRACE(trace);
        ProgramRun r = run(c.program, c.args, {"TVFC_SCREEN=none"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out_starts.empty()) {
            EXPECT_EQ(r.out.find(usage), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("(Tovanel for Linux)"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

// Misspelled drive variables are named by every program, with the name meant.
TEST_F(Programs, EveryProgramWarnsOfMisspelledDriveVariables) {
    const std::vector<std::string> env = {"TVFC_DRIVEC=" + (s / "c").string(),
                                          "TVFC_drive_d=" + (s / "c").string(), "TVFC_SCREEN=none"};
    const std::string warned =
        ": warning: TVFC_DRIVEC is not a drive variable (TVFC_DRIVE_A .. TVFC_DRIVE_Z); ignored: "
        "did you mean TVFC_DRIVE_C?\n";
    for (const char* program : {"Tvfcsrch", "installer", "Tovanel", "dosdir", "menutree"}) {
        SCOPED_TRACE(program);
        ProgramRun r = run(program, {}, env);
        EXPECT_NE(r.err.find(std::string(program) + warned), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("TVFC_drive_d is not a drive variable"), std::string::npos) << r.err;
    }
}

// A screen program with neither a terminal nor a key script says so instead of ending with 255.
TEST_F(Programs, ScreenProgramsWithoutATerminalSaySo) {
    for (const char* program : {"Tovanel", "installer"}) {
        SCOPED_TRACE(program);
        ProgramRun r = run(program, {});
        EXPECT_EQ(r.status, 254);
        EXPECT_EQ(r.err, std::string(program) +
                             ": no terminal: standard output is not a terminal; run it in a "
                             "terminal of at least 80 x 25 (or give TVFC_SCREEN=none with a "
                             "TVFC_KEYS script)\n");
        r = run(program, {}, {"TVFC_SCREEN=none"});
        EXPECT_EQ(r.status, 255) << "headless by choice: the program runs and its script ends";
    }
}

TEST_F(Programs, DosdirExplainsItsSwitchesAndKeepsThem) {
    ProgramRun help = run("dosdir", {"/?"});
    for (const char* part : {"\n  /S, -s ", "\n  /A, -a ",
                             "R read-only, H hidden, S system, "
                             "D directory, A archive"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    s.put("c/GAMES/TETRIS.EXE", "12345");
    ProgramRun r = run("dosdir", {"/S", "C:\\GAMES"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Directory of C:\\GAMES\n\n"
                     ".             ---D-       <DIR>\n"
                     "..            ---D-       <DIR>\n"
                     "TETRIS.EXE    -----           5\n\n");
    r = run("dosdir", {"/X"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dosdir: invalid switch - /X\n");

    // A drive folder that is missing is named before the listing.
    const std::string gone = (s / "d").string();
    r = run("dosdir", {"D:\\*.*"}, {"TVFC_DRIVE_D=" + gone});
    EXPECT_EQ(r.status, 1);
    const std::string why = "TVFC_DRIVE_D=" + gone + ": folder " + gone + " does not exist";
    EXPECT_EQ(r.err, "dosdir: warning: " + why + "; no drive D:\n" +
                         "dosdir: D:\\*.*: Invalid drive\n" +
                         "dosdir: drive D: does not exist: " + why + "\n");
    r = run("dosdir", {"e:"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dosdir: e:: Invalid drive\n"
                     "dosdir: drive E: does not exist: TVFC_DRIVE_E is not set; this machine "
                     "has C: = " +
                         (s / "c").string() + "\n");
}

TEST_F(Programs, KeytestWithoutATerminalSaysSo) {
    ProgramRun r = run("keytest", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keytest: no terminal: run it in a terminal of at least 80 x 25 (or give "
                     "TVFC_SCREEN=none with a TVFC_KEYS script)\n");
    r = run("keytest", {}, {"TVFC_SCREEN=none", "TVFC_KEYS=a Esc Esc"});
    EXPECT_EQ(r.status, 0) << "a key script is a keyboard";
    EXPECT_EQ(r.err, "");
}

TEST_F(Programs, InstallerArgumentsOtherThanHelpAreNotHelp) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help", "x"}, {"-help"}, {"--HELP"}}) {
        ProgramRun r = run("installer", args, {"TVFC_SCREEN=none"});
        EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << args[0];
    }
}

TEST_F(Programs, MenutreePrintsTheMenusOfTheConfiguredListDirectory) {
    s.put("c/tvfc.cfg", dos("FC_ETC = \"C:\\LISTS\\\"\nFC_BIN = \"C:\\\"\n"));
    s.put("c/LISTS/tvfcexec.lst",
          dos("Ferncast DOS Tovanel Application File, Version 1\n"
              " 1 \"Writer\" \"WP.EXE\" \"c:\" \"\\WP51\\\" F 640\n"
              " 0 EMPTY\n"
              " 3 \"A Game With A Long Title\" \"GAME.COM\" \"d:\" \"\\GAMES\\\" F 128\n"
              " 4 \"Hidden Tool\" \"T.EXE\" \"c:\" \"\\\" T 64\n"));
    s.put("c/LISTS/tvfcmenu.lst", dos("Ferncast DOS Tovanel Menu File, Version 1\n"
                                      " 1 \"Kept\" \"Kept Apart\" A 4\n"
                                      " 2 \"Games\" \"Games Menu\" A 3 A 9\n"
                                      " 3 \"Applications Menu\" \"Applications Menu\" A 1 M 2\n"));
    const std::string tree = "C:\\LISTS\\tvfcmenu.lst\n"
                             "Applications Menu\n"
                             "  Writer                         C:\\WP51\\WP.EXE\n"
                             "  Games...\n"
                             "    Games Menu\n"
                             "      A Game With A Long Title   D:\\GAMES\\GAME.COM\n"
                             "kept out of the main menu:\n"
                             "  Kept Apart\n"
                             "    Hidden Tool                  C:\\T.EXE\n";
    ProgramRun r = run("menutree", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tree);
    EXPECT_EQ(r.err, "Menu application 9 not defined\n\n");

    // The lists of another directory; a directory without them is a clear failure.
    s.put("c/COPY/x", "");
    std::filesystem::copy(s / "c/LISTS", s / "c/COPY");
    r = run("menutree", {"C:\\COPY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.find('\n')), tree.substr(tree.find('\n')));
    std::filesystem::remove(s / "c/tvfc.cfg");
    r = run("menutree", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "menutree: no tvfc.cfg found; reading the lists in the current directory\n"
                     "Unable to open program file:\ntvfcexec.lst: No such file or directory\n"
                     "Unable to open menu file:\ntvfcmenu.lst: No such file or directory\n"
                     "menutree: tvfcmenu.lst holds no menu\n");
    EXPECT_FALSE(std::filesystem::exists(s / "c/tvfc.cfg")) << "a viewer creates no configuration";
}

// A save cut between its renames (the old list set aside as .bak, the new one not yet in place)
// is put right before the viewer reads, as every program that reads the lists does; a list
// that cannot be read whole is a failure, not a menu printed with its items missing.
TEST_F(Programs, MenutreeReadsACutSaveAsPutRightAndRefusesAListReadInPart) {
    s.put("c/tvfc.cfg", dos("FC_ETC = \"C:\\LISTS\\\"\nFC_BIN = \"C:\\\"\n"));
    const std::string apps = dos("Ferncast DOS Tovanel Application File, Version 1\n"
                                 " 1 \"Writer\" \"WP.EXE\" \"c:\" \"\\WP51\\\" F 640\n");
    s.put("c/LISTS/tvfcexec.bak", apps);
    s.put("c/LISTS/tvfcexec.new", dos("Ferncast DOS Tovanel Application File, Version 1\n"
                                      " 1 \"Writer New\" \"WP.EXE\" \"c:\" \"\\WP51\\\" F 640\n"));
    s.put("c/LISTS/tvfcmenu.lst", dos("Ferncast DOS Tovanel Menu File, Version 1\n"
                                      " 1 \"Applications Menu\" \"Applications Menu\" A 1\n"));
    ProgramRun r = run("menutree", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "C:\\LISTS\\tvfcmenu.lst\nApplications Menu\n  Writer   C:\\WP51\\WP.EXE\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(s / "c/LISTS/tvfcexec.lst"), apps)
        << "the old set brought back, as the others do";

    // One entry more than identifiers can number: not printed as if it were the whole list.
    std::string many = "Ferncast DOS Tovanel Application File, Version 1\n";
    for (int i = 1; i <= 32768; ++i) {
        many += ' ';
        many += std::to_string(i);
        many += " \"App\" \"A.EXE\" \"c:\" \"\\\" F 64\n";
    }
    s.put("c/LISTS/tvfcexec.lst", dos(many));
    r = run("menutree", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("menutree: C:\\LISTS\\tvfcexec.lst cannot be read"), std::string::npos)
        << r.err;
}

} // namespace
} // namespace test_support

namespace test_support {
namespace {

// dosvm: the program's own status comes back; a program the built-in machine cannot run ends
// with 248, the reason on standard error and in the --refusal file, and its screen dump written.
TEST_F(Programs, DosvmPassesTheStatusOnAndNamesARefusal) {
    s.put("c/GAMES/FIVE.COM", std::string("\xB8\x05\x4C\xCD\x21", 5)); // MOV AX,4C05h; INT 21h
    s.put("c/GAMES/VGA.COM",
          std::string("\xB8\x13\x00\xCD\x10\xB8\x00\x4C\xCD\x21", 10)); // mode 13h
    ProgramRun r = run("dosvm", {"C:\\GAMES\\FIVE.COM"}, {"TVFC_SCREEN=none"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "");
    const std::string why = (s / "why.txt").string();
    r = run("dosvm", {"--refusal", why, "C:\\GAMES\\VGA.COM"},
            {"TVFC_SCREEN=none", "TVFC_SCREEN_DUMP=" + (s / "dump.txt").string()});
    EXPECT_EQ(r.status, 248);
    EXPECT_EQ(r.err, "dosvm: C:\\GAMES\\VGA.COM: the built-in machine cannot run it: video mode "
                     "13h (graphics)\n");
    EXPECT_EQ(read_bytes(s / "why.txt"), "video mode 13h (graphics)\n");
    EXPECT_TRUE(std::filesystem::exists(s / "dump.txt"));
    r = run("dosvm", {"C:\\GAMES\\NONE.COM"}, {"TVFC_SCREEN=none"});
    EXPECT_EQ(r.status, 248);
    EXPECT_EQ(r.err, "dosvm: C:\\GAMES\\NONE.COM: the built-in machine cannot run it: the program "
                     "C:\\GAMES\\NONE.COM: File not found\n");
}

} // namespace
} // namespace test_support
