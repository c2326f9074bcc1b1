// End-to-end runs of Tvfcsrch on small drives: exit status, both streams and the files written.
#include "search_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/xattr.h>

namespace search_test {
namespace {

// A plain run on drive C is expected to print exactly this on standard output, with the letter in
// upper case even when the argument is "c". Runs with -s or -S expect no output at all.
const char* SEARCHING_C = "searching drive C...\n";

// Gives the exact bytes expected from Drives::list, which returns the file unconverted, so the CR
// LF ends belong to the comparison. Pass the lines without line ends.
std::string app_list(const std::vector<std::string>& lines) {
    std::string s = app_header;
    for (const auto& l : lines)
        s += l + "\n";
    return dos_text(s);
}
std::string menu_file(const std::vector<std::string>& lines) {
    std::string s = menu_header;
    for (const auto& l : lines)
        s += l + "\n";
    return dos_text(s);
}
// Converting here as well would give CR CR LF once Drives::text had run. A test that compares this
// text with a file read back has to wrap it in dos_text itself.
std::string learned(const std::vector<std::string>& lines) {
    std::string s = learned_header;
    for (const auto& l : lines)
        s += l + "\n";
    return s; // Drives::text turns it into DOS text
}

// Each test gets its own scratch drives, and files stay between runs within a test, so a second
// expect_run works on the lists the first one left. SetUp writes a learned file with a header and
// no records: without that file a run that is not silent reports on the error stream that it can't
// open it, and the exact comparison of that stream would fail.
class SearchRun : public ::testing::Test {
  protected:
    Drives d;
    void SetUp() override { d.text("TVFC/tvfctch.lst", learned({})); }
    // Stands for the lists of an earlier run. The text is built with plain line feeds because
    // Drives::text adds the carriage returns; app_list and menu_file would add them twice. The
    // numbers after A in a menu line refer to application lines, those after M to menu lines, so
    // both lists must agree.
    void lists(const std::vector<std::string>& apps, const std::vector<std::string>& menus) {
        std::string a = app_header, m = menu_header;
        for (const auto& l : apps)
            a += l + "\n";
        for (const auto& l : menus)
            m += l + "\n";
        d.text("TVFC/tvfcexec.lst", a);
        d.text("TVFC/tvfcmenu.lst", m);
    }
    // Both streams must match to the last byte, so one extra message fails the test. EXPECT rather
    // than ASSERT lets the test go on to its file checks after a mismatch.
    void expect_run(const std::vector<std::string>& args, int status, const std::string& out,
                    const std::string& err) {
        RunResult r = d.run(args);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
    }
};

// The 300 bytes beyond 251 KB do not stop WP.EXE from being recognised. WP.FIL has nearly the same
// size and README.DOC lies beside a known program, yet neither may appear. The files are made in
// another order than the titles sort, so the numbers 1 to 3 show the sorting.
TEST_F(SearchRun, FirstRunWritesSortedListAndMenuThenSecondRunChangesNothing) {
    d.file("WP51/WP.EXE", 251 * 1024 + 300);
    d.file("WP51/WP.FIL", 251 * 1024);
    d.file("LOTUS/123.EXE", 150 * 1024);
    d.file("UTIL/PKZIP.EXE", 42 * 1024);
    d.file("UTIL/README.DOC", 1000);
    expect_run({"C"}, 0, SEARCHING_C, "");
    std::string apps = app_list({R"( 1 "Lotus 1-2-3 Release 2.01" "123.EXE" "c:" "\LOTUS\" F 640)",
                                 R"( 2 "PKZIP" "PKZIP.EXE" "c:" "\UTIL\" T 256)",
                                 R"( 3 "WordPerfect 5.1" "WP.EXE" "c:" "\WP51\" F 640)"});
    std::string menu = menu_file({R"( 1 "Applications Menu" "Applications Menu" A 1 A 2 A 3)"});
    EXPECT_EQ(d.list("tvfcexec.lst"), apps);
    EXPECT_EQ(d.list("tvfcmenu.lst"), menu);
    // There was no earlier list, so there is nothing to keep as a backup.
    EXPECT_FALSE(d.exists("TVFC/tvfcexec.bak"));

    // "c:" names the same drive as "C" did. Finding nothing new is status 1, with the notice on
    // standard output and not on the error stream.
    expect_run({"c:"}, 1, std::string(SEARCHING_C) + "Tvfcsrch: no new applications found\n", "");
    EXPECT_EQ(d.list("tvfcexec.lst"), apps);
    EXPECT_EQ(d.list("tvfcmenu.lst"), menu);
    EXPECT_FALSE(d.exists("TVFC/tvfcexec.bak")) << "an unchanged list is not rewritten";
}

// Which file is recognised, and under which title: the size in kilobytes decides.
TEST_F(SearchRun, SizeFitAndNameRulesPickTheRecord) {
    struct Case {
        const char* path;
        long bytes;
        const char* title; // nullptr: not recognised
    };
    // Sizes count in whole kilobytes: 1023 / 1024 is 0, so the first file is a 0 KB program. The
    // three Q.EXE files differ only in size and folder, so the size alone must choose between
    // QEdit, Quicken and Quattro Pro.
    const Case cases[] = {
        {"A/EDIT.COM", 1023, "MS-DOS Editor"},  // 0 KB fits a range from 0
        {"B/Q.EXE", 50 * 1024, "QEdit"},        // same program, four ranges
        {"C/Q.EXE", 300 * 1024, "Quattro Pro"}, //
        {"D/Q.EXE", 100 * 1024, "Quicken"},     //
        {"E/SCAN.EXE", 40 * 1024, nullptr},     // below its range
        {"F/SCAN.EXE", 80 * 1024, "McAfee VirusScan"},
        {"G/edit.com", 2048, "MS-DOS Editor"}, // names compare without case
        {"H/EDIT.EXE", 2048, nullptr},         // another kind
    };
    for (const Case& c : cases)
        d.file(c.path, c.bytes);
    expect_run({"c"}, 0, SEARCHING_C, "");
    std::string list = d.list("tvfcexec.lst");
    for (const Case& c : cases) {
        // Every case has its own one-letter folder, so the quoted folder, such as "\A\" for
        // A/EDIT.COM, tells whether that very file was listed. Keep the letters distinct when
        // adding cases.
        std::string dir = std::string("\"\\") + std::string(c.path, 1) + "\\\"";
        bool listed = list.find(dir) != std::string::npos;
        EXPECT_EQ(listed, c.title != nullptr) << c.path;
        if (c.title) {
            EXPECT_NE(list.find(std::string("\"") + c.title + "\""), std::string::npos);
        }
    }
    EXPECT_NE(list.find(R"("MS-DOS Editor" "EDIT.COM" "c:" "\G\")"), std::string::npos)
        << "the program is recorded as the table spells it";
}

// All three learned records name the program, and the built-in table knows it too. "Too Small" is
// the last line, but its range ends at 10 KB and the file has 251, so the search passes on to
// "Last Line", which fits and wins over "First Line". The T 100 in the result comes from the same
// record as the title.
TEST_F(SearchRun, LearnedRecordsAreTriedBeforeBuiltInOnesLastLineFirst) {
    d.text("TVFC/tvfctch.lst", learned({R"( "First Line" "wp.exe" F 640 0 6000)",
                                        R"( "Last Line" "WP.EXE" T 100 0 6000)",
                                        R"( "Too Small" "WP.EXE" F 640 0 10)"}));
    d.file("WP51/WP.EXE", 251 * 1024);
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"), app_list({R"( 1 "Last Line" "WP.EXE" "c:" "\WP51\" T 100)"}));
}

TEST_F(SearchRun, HiddenProgramIsFoundSystemProgramIsNot) {
    d.file("H/WP.EXE", 251 * 1024);
    d.file("S/WP.EXE", 251 * 1024);
    // The values are DOS attribute bits in text form: 0x2 is hidden, 0x4 is system. Length 3
    // leaves out the closing null. Not every file system takes user attributes, and without them
    // both files would look ordinary, so the test is skipped there.
    if (setxattr(d.host("H/WP.EXE").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0 ||
        setxattr(d.host("S/WP.EXE").c_str(), "user.DOSATTRIB", "0x4", 3, 0) != 0)
        GTEST_SKIP() << "no user extended attributes in the temporary folder";
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "WordPerfect 5.1" "WP.EXE" "c:" "\H\" F 640)"}));
}

// Numbers shift when an application leaves: Gone Game was 2, so Sheets goes from 3 to 2 and
// Network Mail from 4 to 3, and the new WordPerfect gets 4. Network Mail has no file on drive D
// but stays, because D is not searched in this run. The list keeps its old order with the new
// entry at the end, while the main menu comes out by title: My Writer 1, Network Mail 3, Sheets 2,
// WordPerfect 4.
TEST_F(SearchRun, ListedAppSeenAgainMovedRemovedOrOnAnotherDrive) {
    d.use_drive_d();
    d.file("WP51/WP.EXE", 251 * 1024);     // listed there: seen again
    d.file("NEW/123.EXE", 150 * 1024);     // listed in \OLD\: moved
    d.file("OLD/WP51/WP.EXE", 251 * 1024); // second copy: a new application
    lists({R"( 1 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)",
           R"( 2 "Gone Game" "TETRIS.EXE" "c:" "\GAMES\" F 256)",
           R"( 3 "Sheets" "123.EXE" "c:" "\OLD\" F 640)",
           R"( 4 "Network Mail" "MAIL.EXE" "d:" "\MAIL\" F 640)"},
          {R"( 1 "Games" "Game Menu" A 2)",
           R"( 2 "Applications Menu" "Applications Menu" A 4 A 1 M 1 A 3)"});
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)",
                        R"( 2 "Sheets" "123.EXE" "c:" "\NEW\" F 640)",
                        R"( 3 "Network Mail" "MAIL.EXE" "d:" "\MAIL\" F 640)",
                        R"( 4 "WordPerfect 5.1" "WP.EXE" "c:" "\OLD\WP51\" F 640)"}));
    // The emptied sub-menu is dropped; the new application joins the main menu by title.
    EXPECT_EQ(d.list("tvfcmenu.lst"),
              menu_file({R"( 1 "Applications Menu" "Applications Menu" A 1 A 3 A 2 A 4)"}));
    // The backup is the list as it stood before the run, with its old numbers and the application
    // that has now gone.
    EXPECT_EQ(d.list("tvfcexec.bak"),
              dos_text(std::string(app_header) +
                       " 1 \"My Writer\" \"WP.EXE\" \"c:\" \"\\WP51\\\" F 640\n"
                       " 2 \"Gone Game\" \"TETRIS.EXE\" \"c:\" \"\\GAMES\\\" F 256\n"
                       " 3 \"Sheets\" \"123.EXE\" \"c:\" \"\\OLD\\\" F 640\n"
                       " 4 \"Network Mail\" \"MAIL.EXE\" \"d:\" \"\\MAIL\\\" F 640\n"));
}

// Application 1 is named once in Tools and twice in the main menu, and all three items must go.
// That empties Tools, so its link M 1 goes as well. My Writer then moves from number 2 to 1, and
// PKZIP joins as 2; an item left behind would now point at the wrong program.
TEST_F(SearchRun, ApplicationNamedTwiceInTheMenuFileLeavesWithEveryItem) {
    d.file("WP51/WP.EXE", 251 * 1024);
    d.file("UTIL/PKZIP.EXE", 42 * 1024);
    lists({R"( 1 "Gone" "GONE.EXE" "c:" "\GONE\" F 640)",
           R"( 2 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)"},
          {R"( 1 "Tools" "Tools" A 1)",
           R"( 2 "Applications Menu" "Applications Menu" A 1 A 2 A 1 M 1)"});
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"), app_list({R"( 1 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)",
                                                R"( 2 "PKZIP" "PKZIP.EXE" "c:" "\UTIL\" T 256)"}));
    EXPECT_EQ(d.list("tvfcmenu.lst"),
              menu_file({R"( 1 "Applications Menu" "Applications Menu" A 1 A 2)"}));
}

// No M item leads to the menu "Hidden", and it is still kept. Old Tool drops out of it and Keen
// changes from A 2 to A 1. The new Tetris goes to the main menu alone.
TEST_F(SearchRun, SideMenuIsPrunedAndRenumberedNeverExtended) {
    d.file("WP51/WP.EXE", 251 * 1024);
    d.file("KEEN/KEEN1.EXE", 100 * 1024);
    d.file("TETRIS/TETRIS.EXE", 50 * 1024);
    lists({R"( 1 "Old Tool" "OLD.EXE" "c:" "\OLD\" F 640)",
           R"( 2 "Keen" "KEEN1.EXE" "c:" "\KEEN\" F 640)",
           R"( 3 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)"},
          {R"( 1 "Hidden" "Hidden Apps" A 1 A 2)",
           R"( 2 "Applications Menu" "Applications Menu" A 3)"});
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "Keen" "KEEN1.EXE" "c:" "\KEEN\" F 640)",
                        R"( 2 "My Writer" "WP.EXE" "c:" "\WP51\" F 640)",
                        R"( 3 "Tetris" "TETRIS.EXE" "c:" "\TETRIS\" F 256)"}));
    EXPECT_EQ(d.list("tvfcmenu.lst"),
              menu_file({R"( 1 "Hidden" "Hidden Apps" A 1)",
                         R"( 2 "Applications Menu" "Applications Menu" A 2 A 3)"}));
}

// Known applications with a program file of their own in the table, by title order.
struct Known {
    // What a test needs to plant a program that the search will recognise: the title to expect,
    // the file name to create and a size that fits.
    std::string title, program;
    long bytes;
};
// Picks up to n programs that can match just one table row, so that name and size leave no doubt
// about the title. Columns are split at tabs: title, program, two that are not used here, then the
// lowest size in kilobytes. A row without a number in the fifth column makes std::stol throw. The
// result can be shorter than n.
std::vector<Known> unique_known(std::size_t n) {
    std::ifstream in(std::string(TVFC_SOURCE_DIR) + "/search/known_apps.tsv");
    std::vector<Known> all;
    std::map<std::string, int> uses;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Known k;
        std::string pause, mem, lo;
        std::getline(s, k.title, '\t');
        std::getline(s, k.program, '\t');
        std::getline(s, pause, '\t');
        std::getline(s, mem, '\t');
        std::getline(s, lo, '\t');
        // Just above the lower limit: a limit of 10 gives 10 * 1024 + 100 = 10340 bytes, which is
        // still 10 whole kilobytes.
        k.bytes = std::stol(lo) * 1024 + 100;
        if (k.program.find(".BAT") != std::string::npos) continue;
        ++uses[k.program];
        all.push_back(k);
    }
    // This needs a second pass, because a program's count is final only after the last row. Titles
    // with a double quote are left out since the list file cannot hold one, and the expected text
    // would differ.
    std::vector<Known> out;
    for (const auto& k : all)
        if (uses[k.program] == 1 && k.title.find('"') == std::string::npos && out.size() < n)
            out.push_back(k);
    return out;
}

// Changes ASCII letters only. Folding to upper case rather than lower also fixes where signs such
// as "_" sort: after the letters, not before them.
std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// With 25 applications the main menu takes them all. With 30 it keeps 1 to 24 and gives its 25th
// place to the link M 1, while 25 to 30 go to the sub-menu. The sub-menu is written first, so it
// is menu 1 and the main menu becomes 2.
TEST_F(SearchRun, MenuFillsUpToTwentySixItemsThenOtherApplications) {
    for (std::size_t total : {25u, 30u}) {
        SCOPED_TRACE(total);
        // A separate machine for each total, or the second round would find the lists of the
        // first. SetUp prepared only the fixture's own drives, so the learned file is written
        // again here.
        Drives fresh;
        fresh.text("TVFC/tvfctch.lst", learned({}));
        auto apps = unique_known(total);
        ASSERT_EQ(apps.size(), total);
        for (std::size_t i = 0; i < apps.size(); ++i)
            fresh.file(std::string("D") + std::to_string(i) + "/" + apps[i].program, apps[i].bytes);
        RunResult r = fresh.run({});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, SEARCHING_C);
        // Puts the applications in the order expected in the list. The folders D0, D1 and so on
        // were numbered before this step, so the list order cannot simply come from them.
        std::stable_sort(apps.begin(), apps.end(), [](const Known& a, const Known& b) {
            return fold(a.title) < fold(b.title);
        });
        std::string list = fresh.list("tvfcexec.lst");
        for (std::size_t i = 0; i < apps.size(); ++i) {
            std::string line =
                std::string(" ") + std::to_string(i + 1) + " \"" + apps[i].title + "\"";
            // The line break in front ties the number to the start of a line, and the header's own
            // line end serves the first entry.
            EXPECT_NE(list.find("\r\n" + line + " "), std::string::npos) << line;
        }
        std::string main = " ";
        std::vector<std::string> lines;
        if (total == 25) {
            main = " 1 \"Applications Menu\" \"Applications Menu\"";
            for (int i = 1; i <= 25; ++i)
                main.append(" A ").append(std::to_string(i));
            lines = {main};
        } else {
            std::string other = " 1 \"Other Applications\" \"Other Applications Menu\"";
            for (int i = 25; i <= 30; ++i)
                other.append(" A ").append(std::to_string(i));
            main = " 2 \"Applications Menu\" \"Applications Menu\"";
            for (int i = 1; i <= 24; ++i)
                main.append(" A ").append(std::to_string(i));
            lines = {other, main + " M 1"};
        }
        EXPECT_EQ(fresh.list("tvfcmenu.lst"), menu_file(lines));
    }
}

// The main menu already holds 25 applications and the search finds one more. Tool 25 leaves the
// main menu to make room for the link, and shares the new sub-menu with the newcomer, number 26.
TEST_F(SearchRun, FullMenuPushesItsLastApplicationIntoANewSubMenu) {
    auto known = unique_known(26);
    std::vector<std::string> apps;
    std::string main = " 1 \"Applications Menu\" \"Applications Menu\"";
    for (int i = 1; i <= 25; ++i) {
        // Index 0 is held back as the program that turns up new; 1 to 25 become the listed ones.
        const Known& k = known[static_cast<std::size_t>(i)];
        std::string dir = std::string("L") + std::to_string(i);
        d.file(dir + "/" + k.program, k.bytes);
        char title[16];
        // Two digits keep title order equal to number order; without the zero, "Tool 10" would
        // sort before "Tool 2". The listed titles are not those of the table, so the run must also
        // keep them for programs it sees again.
        std::snprintf(title, sizeof title, "Tool %02d", i);
        apps.push_back(std::string(" ") + std::to_string(i) + " \"" + title + "\" \"" + k.program +
                       "\" \"c:\" \"\\" + dir + "\\\" F 640");
        main.append(" A ").append(std::to_string(i));
    }
    lists(apps, {main});
    d.file("NEWAPP/" + known[0].program, known[0].bytes);
    // The expected sub-menu, A 25 then A 26, holds only if the new title sorts behind the whole
    // set of listed ones. A change to the table can break this, and then the test stops here with
    // a clear reason.
    ASSERT_GT(fold(known[0].title), fold("Tool 25")) << "pick a title that sorts last";
    expect_run({"c"}, 0, SEARCHING_C, "");
    std::string other = " 1 \"Other Applications\" \"Other Applications Menu\" A 25 A 26";
    std::string want_main = " 2 \"Applications Menu\" \"Applications Menu\"";
    for (int i = 1; i <= 24; ++i)
        want_main.append(" A ").append(std::to_string(i));
    EXPECT_EQ(d.list("tvfcmenu.lst"), menu_file({other, want_main + " M 1"}));
}

// The record takes programs from 10 to 80 KB under the bare name HOTEL. The copies of 20 and 30 KB
// are listed, the one of 90 KB is not, and HOTEL.COM is not either although its size fits: the
// record has become HOTEL.exe. The learned extension is in lower case, both in the list and in the
// learned file. CLUB.EXE with 5 bytes counts as 0 KB and fits a range from 0.
TEST_F(SearchRun, LearnedProgramWithoutExtensionLearnsItsExtension) {
    d.text("TVFC/tvfctch.lst", learned({R"( "Hotel Desk" "HOTEL" T 512 10 80)",
                                        R"( "Club Files" "CLUB.EXE" F 640 0 6000)"}));
    d.file("H1/HOTEL.EXE", 20 * 1024);
    d.file("H2/HOTEL.EXE", 30 * 1024);
    d.file("H3/HOTEL.COM", 20 * 1024);
    d.file("H4/HOTEL.EXE", 90 * 1024); // too large
    d.file("CLUB/CLUB.EXE", 5);
    expect_run({"c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "Club Files" "CLUB.EXE" "c:" "\CLUB\" F 640)",
                        R"( 2 "Hotel Desk" "HOTEL.exe" "c:" "\H2\" T 512)",
                        R"( 3 "Hotel Desk" "HOTEL.exe" "c:" "\H1\" T 512)"}));
    EXPECT_EQ(d.list("tvfctch.lst"),
              dos_text(learned({R"( "Hotel Desk" "HOTEL.exe" T 512 10 80)",
                                R"( "Club Files" "CLUB.EXE" F 640 0 6000)"})));
    EXPECT_TRUE(d.exists("TVFC/tvfctch.bak"));
}

// The record does match H1\HOTEL.EXE, but that copy is in the list already. With nothing new to
// add, the extension is not learned, so the learned file keeps its bare HOTEL and gets no backup.
TEST_F(SearchRun, LearnedProgramFoundOnlyWhereListedIsLeftAlone) {
    std::string teach = learned({R"( "Hotel Desk" "HOTEL" F 640 0 80)"});
    d.text("TVFC/tvfctch.lst", teach);
    d.file("H1/HOTEL.EXE", 20 * 1024);
    lists({R"( 1 "Hotel Desk" "HOTEL.EXE" "c:" "\H1\" F 640)"},
          {R"( 1 "Applications Menu" "Applications Menu" A 1)"});
    expect_run({"c"}, 1, std::string(SEARCHING_C) + "Tvfcsrch: no new applications found\n", "");
    EXPECT_EQ(d.list("tvfctch.lst"), dos_text(teach));
    EXPECT_FALSE(d.exists("TVFC/tvfctch.bak"));
}

// Under -t an application that was not seen stays in the list, whereas a full search of the drive
// would remove it. Club Files is added behind it and not sorted in.
TEST_F(SearchRun, LearnedOnlySearchKeepsUnseenApplications) {
    d.text("TVFC/tvfctch.lst", learned({R"( "Club Files" "CLUB.EXE" F 640 0 6000)"}));
    d.file("CLUB/CLUB.EXE", 5);
    d.file("WP51/WP.EXE", 251 * 1024); // known, but the table is not used
    lists({R"( 1 "Gone Game" "TETRIS.EXE" "c:" "\GAMES\" F 256)"},
          {R"( 1 "Applications Menu" "Applications Menu" A 1)"});
    expect_run({"-t", "c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "Gone Game" "TETRIS.EXE" "c:" "\GAMES\" F 256)",
                        R"( 2 "Club Files" "CLUB.EXE" "c:" "\CLUB\" F 640)"}));
}

// The title and program come from the command line, and files of ten bytes are enough to be
// listed. With "wp.exe" the batch file and the bare WP are passed over. With "wp" the folder BOTH
// yields wp.bat, in the spelling typed, and BARE\WP still does not count. The third run finds its
// copies listed already and ends with status 1.
TEST_F(SearchRun, NameSearchRecordsEveryNewCopy) {
    d.file("WP51/WP.EXE", 10);
    d.file("OLD/WP/WP.EXE", 10);
    d.file("BOTH/WP.BAT", 10);
    d.file("BOTH/WP.EXE", 10);
    d.file("BARE/WP", 10);
    d.file("OLD/WP.EXE", 10); // examined after its sub-directory
    expect_run({"-n", "Writer", "wp.exe"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"), app_list({R"( 1 "Writer" "WP.EXE" "c:" "\BOTH\" F 640)",
                                                R"( 2 "Writer" "WP.EXE" "c:" "\OLD\WP\" F 640)",
                                                R"( 3 "Writer" "WP.EXE" "c:" "\OLD\" F 640)",
                                                R"( 4 "Writer" "WP.EXE" "c:" "\WP51\" F 640)"}));
    // Without extension the .bat file wins; the copies listed already are not added again.
    expect_run({"-N", "Writer", "wp", "c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"), app_list({R"( 1 "Writer" "WP.EXE" "c:" "\BOTH\" F 640)",
                                                R"( 2 "Writer" "WP.EXE" "c:" "\OLD\WP\" F 640)",
                                                R"( 3 "Writer" "WP.EXE" "c:" "\OLD\" F 640)",
                                                R"( 4 "Writer" "WP.EXE" "c:" "\WP51\" F 640)",
                                                R"( 5 "Writer" "wp.bat" "c:" "\BOTH\" F 640)"}));
    expect_run({"-n", "Writer", "WP.EXE"}, 1,
               std::string(SEARCHING_C) + "Tvfcsrch: no new applications found\n", "");
}

// The list file cannot hold a double quote or a line break inside a title.
TEST_F(SearchRun, NameSearchTitleIsStoredSoThatItReadsBack) {
    // Each double quote becomes a single one, and CR and LF become one space each, hence the two
    // spaces before "Writer". The second run searches under another title and still finds nothing
    // new: a copy counts as listed by its program and place, whatever its title.
    d.file("WP51/WP.EXE", 10);
    expect_run({"-n", "My \"Best\"\r\nWriter", "wp.exe"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "My 'Best'  Writer" "WP.EXE" "c:" "\WP51\" F 640)"}));
    expect_run({"-n", "Writer", "wp.exe"}, 1,
               std::string(SEARCHING_C) + "Tvfcsrch: no new applications found\n", "");
}

// A full search would drop "Gone"; a name search may not, since it looks for one program and says
// nothing about the others.
TEST_F(SearchRun, NameSearchEndsWithStatusOneEvenWhenListedAppsWereNotSeen) {
    d.file("WP51/WP.EXE", 10);
    lists({R"( 1 "Writer" "WP.EXE" "c:" "\WP51\" F 640)",
           R"( 2 "Gone" "GONE.EXE" "c:" "\GONE\" F 640)"},
          {R"( 1 "Applications Menu" "Applications Menu" A 1 A 2)"});
    expect_run({"-n", "Writer", "wp.exe", "c"}, 1,
               std::string(SEARCHING_C) + "Tvfcsrch: no new applications found\n", "");
    // A new copy is added; the unseen application stays, with its menu item.
    d.file("NEW/WP.EXE", 10);
    expect_run({"-n", "Writer", "wp.exe", "c"}, 0, SEARCHING_C, "");
    EXPECT_EQ(d.list("tvfcexec.lst"), app_list({R"( 1 "Writer" "WP.EXE" "c:" "\WP51\" F 640)",
                                                R"( 2 "Gone" "GONE.EXE" "c:" "\GONE\" F 640)",
                                                R"( 3 "Writer" "WP.EXE" "c:" "\NEW\" F 640)"}));
    // The menu is in title order, so Gone, number 2, leads; the two Writer entries keep their list
    // order, 1 before 3.
    EXPECT_EQ(d.list("tvfcmenu.lst"),
              menu_file({R"( 1 "Applications Menu" "Applications Menu" A 2 A 1 A 3)"}));
}

TEST_F(SearchRun, CommandLineErrorsAndDriveArguments) {
    d.file("WP51/WP.EXE", 251 * 1024);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        // Whether this run leaves both list files behind; the cases expect both or neither.
        bool written;
    };
    // Follows the separate message for each bad drive argument when no usable drive is left. In
    // the case "c -q c" one drive is good, so this line is missing and the search goes on.
    const std::string none = "Tvfcsrch: error: no valid search drives given\n";
    // Options take effect from left to right: -s silences an error only if it stands before the
    // bad option. After the first drive argument "-q" is no longer an option but a drive that
    // cannot be read. Numbers count from 1 for A, so 2 is floppy B and 3 is drive C; a number too
    // large for an int is reported as 2147483647. The -t cases find nothing although WP.EXE is
    // there, because the learned file has no records.
    const Case cases[] = {
        {{"-x"}, 245, "", "Tvfcsrch: error: unknown option -x\n", false},
        {{"-s", "-x"}, 245, "", "", false},
        {{"-x", "-s"}, 245, "", "Tvfcsrch: error: unknown option -x\n", false},
        {{"-n", "Title"}, 246, "", "Tvfcsrch: error: not enough options for name search\n", false},
        {{"-sq", "-n"}, 246, "", "", false},
        {{"a:"},
         10,
         "",
         "Tvfcsrch: error: search not valid for floppy a ( \"a:\" )\n" + none,
         false},
        {{"2"}, 10, "", "Tvfcsrch: error: search not valid for floppy b ( \"2\" )\n" + none, false},
        {{"27"}, 10, "", "Tvfcsrch: error: drive number too high: 27 ( \"27\" )\n" + none, false},
        {{"99999999999"},
         10,
         "",
         "Tvfcsrch: error: drive number too high: 2147483647 ( \"99999999999\" )\n" + none,
         false},
        {{"#"}, 10, "", "Tvfcsrch: error: don't know how to search a \"#\"\n" + none, false},
        {{"c", "-q", "c"},
         0,
         SEARCHING_C,
         "Tvfcsrch: error: don't know how to search a \"-q\"\n",
         true},
        {{"0"}, 0, SEARCHING_C, "", true},
        {{"3x"}, 0, SEARCHING_C, "", true},
        {{"cdrive"}, 0, SEARCHING_C, "", true},
        {{}, 0, SEARCHING_C, "", true},
        {{"-s"}, 0, "", "", true},
        {{"-T", "-S", "c"}, 2, "", "", false},
        {{"-t", "c"}, 2, SEARCHING_C, "Tvfcsrch: error: no applications found\n", false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args)
            label += a + " ";
        SCOPED_TRACE(label);
        // The cases share one machine, so the lists of the case before must go, or the checks on
        // written files would see those. Removing a file that does not exist is no error here.
        std::filesystem::remove(d.host("TVFC/tvfcexec.lst"));
        std::filesystem::remove(d.host("TVFC/tvfcmenu.lst"));
        RunResult r = d.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d.exists("TVFC/tvfcexec.lst"), c.written);
        EXPECT_EQ(d.exists("TVFC/tvfcmenu.lst"), c.written);
    }
}

// A missing learned file does not stop the run: the search still takes place and ends with status
// 2. With -s neither of the two messages appears.
TEST_F(SearchRun, NothingFoundQuietlyOnAnEmptyDrive) {
    std::filesystem::remove(d.host("TVFC/tvfctch.lst"));
    expect_run({"-s", "c"}, 2, "", "");
    expect_run({"c"}, 2, SEARCHING_C,
               "Unable to open teach file:\nC:\\TVFC\\tvfctch.lst: No such file or directory\n"
               "Tvfcsrch: error: no applications found\n");
}

// Dropping the one listed application would leave the main menu without items. The run gives up
// the change instead and keeps the old list, without a backup. The status is 1 here, not the 2 of
// a search that starts without lists.
TEST_F(SearchRun, EveryListedApplicationGoneLeavesTheFilesAlone) {
    std::string apps = std::string(app_header) + R"( 1 "Gone" "GONE.EXE" "c:" "\GONE\" F 640)"
                                                 "\n";
    lists({R"( 1 "Gone" "GONE.EXE" "c:" "\GONE\" F 640)"},
          {R"( 1 "Applications Menu" "Applications Menu" A 1)"});
    expect_run({"c"}, 1, SEARCHING_C, "No entries for main applications menu\n");
    EXPECT_EQ(d.list("tvfcexec.lst"), dos_text(apps));
    EXPECT_FALSE(d.exists("TVFC/tvfcexec.bak"));
}

// Status 0 says that both files hold the new lists: a run that could not write them says so.
TEST_F(SearchRun, ListsThatCannotBeWrittenAreReportedAndTheRunFails) {
    // Replaces the fixture's configuration with one whose list folder does not exist. That is
    // "Path not found", unlike the missing file in an existing folder elsewhere. The menu file is
    // tried even after the program file has failed, so both are reported before status 4.
    d.text("tvfc.cfg", "FC_ETC = \"C:\\NOWHERE\\\"\nFC_BIN = \"C:\\\"\n");
    d.file("WP51/WP.EXE", 251 * 1024);
    expect_run({"c"}, 4, SEARCHING_C,
               "Unable to open teach file:\nC:\\NOWHERE\\tvfctch.lst: Path not found\n"
               "Unable to open program file for storing:\n"
               "C:\\NOWHERE\\tvfcexec.lst: Path not found\n"
               "Unable to open menu file for storing:\n"
               "C:\\NOWHERE\\tvfcmenu.lst: Path not found\n"
               "Tvfcsrch: error: lists not written; the old files are kept\n");
}

// "3" is drive C again and "d:" is D again, so each drive is announced once, in the order first
// named. The same program in the same folder on two drives makes two applications, as the drive is
// part of the place.
TEST_F(SearchRun, DriveNamedTwiceIsSearchedOnce) {
    d.use_drive_d();
    d.file("WP51/WP.EXE", 251 * 1024);
    d.file("WP51/WP.EXE", 251 * 1024, 'd');
    expect_run({"c", "D", "3", "d:"}, 0, "searching drive C...\nsearching drive D...\n", "");
    EXPECT_EQ(d.list("tvfcexec.lst"),
              app_list({R"( 1 "WordPerfect 5.1" "WP.EXE" "c:" "\WP51\" F 640)",
                        R"( 2 "WordPerfect 5.1" "WP.EXE" "d:" "\WP51\" F 640)"}));
}

} // namespace
} // namespace search_test
