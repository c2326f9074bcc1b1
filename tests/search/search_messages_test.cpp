// What Tvfcsrch tells a user before it searches: --help and --version, drives the machine does not
// have, and profile values it cannot use.
#include "search_fixture.h"

namespace search_test {
namespace {

// Runs the built Tvfcsrch on scratch drives and compares its status, output and error text for
// help and version requests, missing drives and unusable environment values. SetUp gives each test
// an empty learned list and a WP.EXE of 251 KB, which a search lists as WordPerfect 5.1. Runs
// within one test share the same drive C:, so a list written by one is input to the next unless
// the test removes it.
const std::string app_line_d = R"( 1 "Network Mail" "MAIL.EXE" "d:" "\MAIL\" F 640)";

class SearchMessages : public ::testing::Test {
  protected:
    Drives d;
    // The runs set TVFC_DRIVE_C with a slash at the end, but the message names the folder without
    // it, so the path is put together here.
    std::string c_host() const { return d.root().string() + "/c"; }
    void SetUp() override {
        d.text("TVFC/tvfctch.lst", learned_header);
        d.file("WP51/WP.EXE", 251 * 1024);
    }
};

TEST_F(SearchMessages, HelpAndVersionTouchNoDriveAndKeepTheOptionRules) {
    std::filesystem::remove(d.host("tvfc.cfg"));
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        // The request is tried alone, after options and before a drive; the text must come out
        // even after -s, which silences the messages in the drive tests. The first entry spells
        // out its type because bare braces give the loop no element type to deduce.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{arg}, {"-s", "-t", arg}, {arg, "c"}}) {
            RunResult r = d.run(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            if (std::string(arg) == "--version") {
                EXPECT_EQ(r.out, "Tvfcsrch (Tovanel for Linux) " TVFC_VERSION "\n");
            } else {
                // Searching backwards from position 0 can match only there, so 0 means the output
                // begins with the usage line.
                EXPECT_EQ(
                    r.out.rfind("Usage: Tvfcsrch [-s] [-t] [-n TITLE PROGRAM] [DRIVE ...]\n", 0),
                    0u);
                for (const char* part :
                     {"\n  -s ", "\n  -t ", "\n  -n TITLE PROGRAM ", "\n  245  unknown option\n",
                      "\n  10   no valid", "\n  6    another run holds the list directory",
                      "\n  TVFC_DRIVE_A .. TVFC_DRIVE_Z ", "TVFC_DOS_PATH", "man Tvfcsrch"})
                    EXPECT_NE(r.out.find(part), std::string::npos) << part;
            }
        }
    }
    EXPECT_FALSE(d.exists("tvfc.cfg")) << "no configuration is looked for or created";
    EXPECT_FALSE(d.exists("TVFC/tvfcexec.lst"));

    // Elsewhere the words are what they always were: an unknown option, a title, a drive.
    RunResult r = d.run({"-x", "--help"});
    EXPECT_EQ(r.status, 245);
    EXPECT_EQ(r.err, "Tvfcsrch: error: unknown option -x\n");
    d.text("tvfc.cfg", "FC_ETC = \"C:\\TVFC\\\"\nFC_BIN = \"C:\\TVFC\\\"\n");
    r = d.run({"c", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "searching drive C...\n");
    EXPECT_EQ(r.err, "Tvfcsrch: error: don't know how to search a \"--help\"\n");
    // The run on c has already listed WP.EXE; with that list gone, the titled entry can only come
    // from the next run. There -n takes the two words after it as they are, so "--help" becomes
    // the title.
    std::filesystem::remove(d.host("TVFC/tvfcexec.lst"));
    r = d.run({"-n", "--help", "wp.exe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(d.list("tvfcexec.lst").find(R"("--help" "WP.EXE")"), std::string::npos);
}

TEST_F(SearchMessages, DrivesTheMachineDoesNotHaveAreNamedFirstAndNotSearched) {
    const std::string not_set = "Tvfcsrch: error: drive E: does not exist, not searched: "
                                "TVFC_DRIVE_E is not set; this machine has C: = " +
                                c_host() + "\n";
    const std::string none = "Tvfcsrch: error: no valid search drives given\n";
    // Status 10 means that no drive was left to search. In the last case c is searched, so the run
    // ends with 0 although e and a are refused. "E:" shows that a capital letter and a colon are
    // accepted, with -s hiding both messages.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"e"}, 10, "", not_set + none},
        {{"-s", "E:"}, 10, "", ""},
        {{"-n", "-s", "wp.exe", "e"}, 10, "", not_set + none}, // "-s" is the title here
        {{"-n", "Writer", "wp.exe", "-s", "e"}, 10, "", ""},   // an option again after the two

        {{"c", "5", "e", "a"},
         0,
         "searching drive C...\n",
         not_set + "Tvfcsrch: error: search not valid for floppy a ( \"a\" )\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::filesystem::remove(d.host("TVFC/tvfcexec.lst"));
        RunResult r = d.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(SearchMessages, AMissingDriveFolderKeepsItsApplicationsListed) {
    // This folder is never created: the variable is set, but the drive behind it is missing.
    // use_drive_d() would create a folder, so it is not used here.
    const std::string gone = d.root().string() + "/d-unmounted";
    d.env("TVFC_DRIVE_D=" + gone);
    const std::string menus =
        std::string(menu_header) + " 1 \"Applications Menu\" \"Applications Menu\" A 1\n";
    d.text("TVFC/tvfcexec.lst", std::string(app_header) + app_line_d + "\n");
    d.text("TVFC/tvfcmenu.lst", menus);
    const std::string why = "TVFC_DRIVE_D=" + gone + ": folder " + gone + " does not exist";

    RunResult r = d.run({"d"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Tvfcsrch: warning: " + why + "; no drive D:\n" +
                         "Tvfcsrch: error: drive D: does not exist, not searched: " + why + "\n" +
                         "Tvfcsrch: error: no valid search drives given\n");
    // list() returns the raw bytes, so the expected text needs dos_text for its CR LF line ends.
    EXPECT_EQ(d.list("tvfcexec.lst"), dos_text(std::string(app_header) + app_line_d + "\n"));

    // One valid drive is enough for status 0, and -s hides the warning about D: too. The mail
    // program keeps id 1, so the new find becomes 2.
    r = d.run({"-s", "c", "d"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              dos_text(std::string(app_header) + app_line_d + "\n" +
                       R"( 2 "WordPerfect 5.1" "WP.EXE" "c:" "\WP51\" F 640)" + "\n"))
        << "the applications of a drive that was not searched stay listed";
}

TEST_F(SearchMessages, NoDriveArgumentAndNoDriveC) {
    std::filesystem::create_directories(d.root() / "d");
    // run() sets TVFC_DRIVE_C itself, but these variables follow it on the env command line, and
    // the later assignment wins.
    d.env("TVFC_DRIVE_C=");
    d.env("TVFC_DRIVE_D=" + (d.root() / "d").string());
    d.env("TVFC_DOS_VERSION=six");
    RunResult r = d.run({});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Tvfcsrch: warning: TVFC_DRIVE_C is empty; no drive C:\n"
                     "Tvfcsrch: warning: TVFC_DOS_VERSION=six is not a DOS version (major.minor, "
                     "such as 3.30); using 6.22\n"
                     "Tvfcsrch: error: drive C: does not exist, not searched: TVFC_DRIVE_C is "
                     "empty\n"
                     "Unable to open teach file:\nD:\\tvfctch.lst: No such file or directory\n"
                     "Tvfcsrch: error: no valid search drives given\n");
}

} // namespace
} // namespace search_test
