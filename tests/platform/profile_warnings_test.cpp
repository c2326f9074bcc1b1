// The machine profile names what it cannot use: each bad value one line with the default taken
// instead, each drive variable whose folder is unusable with its letter and host path.
#include "files_fixture.h"

#include <vector>

namespace {

using ProfileWarnings = FilesTest;

// Returns a copy, so a list already fetched does not change when the profile is read again.
std::vector<std::string> warnings() {
    return plat_profile().warnings;
}

TEST_F(ProfileWarnings, UnparsableValuesNameTheVariableAndTheDefaultUsed) {
    // The default for the screen depends on whether standard output is a terminal, so this
    // expected line is built at run time. The table holds only a pointer into it, so the string
    // has to outlive the loop.
    const std::string tty_line = std::string("TVFC_SCREEN=tty is not terminal or none; using ") +
                                 (isatty(STDOUT_FILENO) ? "terminal" : "none");
    const char* tty_screen = tty_line.c_str();
    // Good values stand beside the bad ones to mark the limits: "5" may lack the minor number but
    // "3." may not end at the point, spaces around a value are accepted, and "OFF" or "fe" may be
    // in either case.
    struct Case {
        const char* name;
        const char* value;
        const char* warning; // nullptr: the value is good
    } cases[] = {
        {"TVFC_DOS_VERSION", "five",
         "TVFC_DOS_VERSION=five is not a DOS version (major.minor, such as 3.30); using 6.22"},
        {"TVFC_DOS_VERSION", "6.22b",
         "TVFC_DOS_VERSION=6.22b is not a DOS version (major.minor, such as 3.30); using 6.22"},
        {"TVFC_DOS_VERSION", "3.",
         "TVFC_DOS_VERSION=3. is not a DOS version (major.minor, such "
         "as 3.30); using 6.22"},
        {"TVFC_DOS_VERSION", " 3.3 ", nullptr},
        {"TVFC_DOS_VERSION", "5", nullptr},
        {"TVFC_MACHINE_MODEL", "XT",
         "TVFC_MACHINE_MODEL=XT is not a model byte (hex 00 to FF, such as FC); using FC"},
        {"TVFC_MACHINE_MODEL", "1FF",
         "TVFC_MACHINE_MODEL=1FF is not a model byte (hex 00 to FF, such as FC); using FC"},
        {"TVFC_MACHINE_MODEL", "fe", nullptr},
        {"TVFC_VIDEO_MODE", "5", "TVFC_VIDEO_MODE=5 is not a text mode (0, 1, 2, 3, 7); using 3"},
        {"TVFC_VIDEO_MODE", "7", nullptr},
        {"TVFC_MOUSE", "yes",
         "TVFC_MOUSE=yes is not off, 2 or 3; using 3 buttons when the terminal reports mouse "
         "events"},
        {"TVFC_MOUSE", "OFF", nullptr},
        {"TVFC_PALETTE", "truecolor",
         "TVFC_PALETTE=truecolor is not vga, 256 or ansi; using the colours the terminal says it "
         "takes"},
        {"TVFC_PALETTE", "VGA", nullptr},
        {"TVFC_PALETTE", " 256 ", nullptr},
        {"TVFC_SCREEN", "tty", tty_screen},
        {"TVFC_SCREEN", "none", nullptr},
        {"TVFC_FLOPPIES", "1440,1.44",
         "TVFC_FLOPPIES=1440,1.44: \"1.44\" is not a floppy kind (360, 720, 1200, 1440, "
         "unknown); using unknown for B:"},
        {"TVFC_FLOPPIES", "360,720,1200,1440,720",
         "TVFC_FLOPPIES=360,720,1200,1440,720: at most 4 floppy drives; using A: to D:"},
        {"TVFC_FLOPPIES", "unknown,1440,", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const char* was = std::getenv(c.name);
        // The text is copied because the pointer from getenv may no longer be valid once the
        // variable is changed; after that the pointer serves only to tell unset from set.
        std::string old = was ? was : "";
        profile({{c.name, c.value}});
        std::vector<std::string> want;
        if (c.warning) want.push_back(c.warning);
        // Compares the whole list, so a second warning fails the case as much as a missing one.
        EXPECT_EQ(warnings(), want);
        // Puts the earlier value back, or unsets the variable with a null, so that the next case
        // starts from the same environment.
        profile({{c.name, was ? old.c_str() : nullptr}});
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// Each variable has its own parser; together they warn in one fixed order, the drives first.
TEST_F(ProfileWarnings, SeveralBadValuesWarnInTheOrderOfTheVariables) {
    // The variables are given in another order than the warnings are expected in: the clock is
    // first here and last there. This shows that the order of setting does not matter.
    profile({{"TVFC_CLOCK", "soon"},
             {"TVFC_THREADS", "0"},
             {"TVFC_DOS_VERSION", "five"},
             {"TVFC_CDROMS", "1"},
             {"TVFC_FLOPPIES", "1.44"},
             {"TVFC_DRIVE_D", ""}});
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  "TVFC_FLOPPIES=1.44: \"1.44\" is not a floppy kind (360, 720, 1200, 1440, "
                  "unknown); using unknown for A:",
                  "TVFC_CDROMS=1: \"1\" is not a drive letter; ignored",
                  "TVFC_DRIVE_D is empty; no drive D:",
                  "TVFC_DOS_VERSION=five is not a DOS version (major.minor, such as 3.30); using "
                  "6.22",
                  "TVFC_THREADS=0 is not a number of threads (1 to 64); using the cores available",
                  "TVFC_CLOCK=soon is not a date and time from 1980 to 2099 (YYYY-MM-DD "
                  "HH:MM[:SS[.hh]]); using the host's time",
              }));
    // Unsets all six, and the empty list that follows shows that warnings are built anew at each
    // reading and not added to the old ones.
    profile({{"TVFC_CLOCK", nullptr},
             {"TVFC_THREADS", nullptr},
             {"TVFC_DOS_VERSION", nullptr},
             {"TVFC_CDROMS", nullptr},
             {"TVFC_FLOPPIES", nullptr},
             {"TVFC_DRIVE_D", nullptr}});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(ProfileWarnings, DriveFoldersThatCannotHoldADriveAreNamedWithTheirHostPath) {
    // Gives the third case a path that exists but is a file.
    put("NOTES.TXT", "x");
    // Relative values are reported below this folder, so "nowhere" becomes the folder of C:
    // followed by "/nowhere".
    const std::string c = (tmp / "c").string();
    // The "~" is taken as an ordinary character of the path. The advice to write $HOME is given
    // only for "~/", since in "~me" the name after the sign belongs to the form and $HOME would
    // not stand for it.
    struct Case {
        const char* value;
        std::string warning;
    } cases[] = {
        {"", "TVFC_DRIVE_D is empty; no drive D:"},
        {"nowhere", "TVFC_DRIVE_D=nowhere: folder " + c + "/nowhere does not exist; no drive D:"},
        {"NOTES.TXT", "TVFC_DRIVE_D=NOTES.TXT: " + c + "/NOTES.TXT is not a folder; no drive D:"},
        {"~/dos/d", "TVFC_DRIVE_D=~/dos/d: folder " + c +
                        "/~/dos/d does not exist (\"~\" is expanded only by the shell, and only "
                        "unquoted: write $HOME/dos/d); no drive D:"},
        {"~me/d", "TVFC_DRIVE_D=~me/d: folder " + c +
                      "/~me/d does not exist (\"~\" is expanded only by the shell, and only "
                      "unquoted); no drive D:"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        profile({{"TVFC_DRIVE_D", k.value}});
        EXPECT_EQ(warnings(), std::vector<std::string>{k.warning});
        // The absence text is the warning without its ending, so the ending is added here and one
        // expected string serves both checks. Drive 4 is D:.
        EXPECT_EQ(plat_drive_absence(4) + "; no drive D:", k.warning);
        EXPECT_EQ(dos_set_drive(4), DOSERR_INVALID_DRIVE) << "DOS does not have the drive either";
    }
    profile({{"TVFC_DRIVE_D", nullptr}});
    // An empty text means that the drive exists, as C: does here.
    EXPECT_EQ(plat_drive_absence(3), "");
    EXPECT_EQ(plat_drive_absence(4), "TVFC_DRIVE_D is not set; this machine has C: = " + c);
}

TEST_F(ProfileWarnings, FloppiesAndMisspelledDriveVariables) {
    // A floppy drive without a folder is a drive with no disk, not a missing drive.
    profile({{"TVFC_FLOPPIES", "1440"}, {"TVFC_DRIVE_A", ""}});
    // The same empty value gives a warning for D: in the test above; for A: it gives none, because
    // TVFC_FLOPPIES lists that drive.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(plat_drive_absence(1), "");
    // One kind in the list makes one floppy drive, A:, so B: is missing like any other letter.
    EXPECT_EQ(plat_drive_absence(2),
              "TVFC_DRIVE_B is not set; this machine has C: = " + (tmp / "c").string());
    // Only an upper-case letter makes a drive variable; a name close to one is named with the
    // variable meant when that is plain.
    struct Misspelled {
        // The first three names each point to a single letter once case and the underscore are
        // overlooked; "CD" could mean either letter, so its warning ends without a suggestion.
        const char* name;
        const char* warning;
    } misspelled[] = {
        {"TVFC_DRIVE_d", "TVFC_DRIVE_d is not a drive variable (TVFC_DRIVE_A .. TVFC_DRIVE_Z); "
                         "ignored: did you mean TVFC_DRIVE_D?"},
        {"TVFC_DRIVEC", "TVFC_DRIVEC is not a drive variable (TVFC_DRIVE_A .. TVFC_DRIVE_Z); "
                        "ignored: did you mean TVFC_DRIVE_C?"},
        {"TVFC_drive_c", "TVFC_drive_c is not a drive variable (TVFC_DRIVE_A .. TVFC_DRIVE_Z); "
                         "ignored: did you mean TVFC_DRIVE_C?"},
        {"TVFC_DRIVE_CD", "TVFC_DRIVE_CD is not a drive variable (TVFC_DRIVE_A .. "
                          "TVFC_DRIVE_Z); ignored"},
    };
    for (const Misspelled& m : misspelled) {
        SCOPED_TRACE(m.name);
        // The value "x" names no folder, yet the warning speaks only of the name: a variable that
        // is not a drive variable is ignored before its value matters.
        profile({{"TVFC_DRIVE_A", nullptr}, {m.name, "x"}});
        EXPECT_EQ(warnings(), std::vector<std::string>{m.warning});
        // Unset before the next pass, which again expects exactly one warning.
        profile({{m.name, nullptr}});
    }
    // With C: pointing to a folder that does not exist no drive is left to list, which selects the
    // other ending of the text. The temporary path lives until the end of this statement, so its
    // c_str() is valid during the call.
    profile({{"TVFC_DRIVE_d", nullptr}, {"TVFC_DRIVE_C", (tmp / "gone").c_str()}});
    EXPECT_EQ(plat_drive_absence(4),
              "TVFC_DRIVE_D is not set; no TVFC_DRIVE_x names a folder that exists");
}

} // namespace
