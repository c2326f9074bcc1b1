// Writers of the lists side by side, round after round: two menu shells renaming at once, and a
// menu shell renaming while the search tool adds an application. Every round ends with a
// consistent pair on the disk, and what each program said it saved is there.
//
// Long: run by the labelled set "loops" (ctest -L loops), which make test runs too.
#include "support/program_run.h"
#include "support/text_lines.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::Scratch;

namespace {

int rounds() {
    const char* v = std::getenv("TVFC_LOOP_ROUNDS");
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 300;
}

// A program started with only the given environment, standard input /dev/null; finish() waits
// for it and gives its exit status (-1 for a signal) and its error text.
struct Started {
    test_support::StartedProgram run;
    std::string err;
    int finish() {
        const test_support::ProgramRun r = test_support::program_finish(run);
        err = r.err;
        return r.status;
    }
};
Started start(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const fs::path& cwd, const fs::path& scratch) {
    test_support::ProgramCall call;
    call.program = test_support::built_program(program);
    call.args = args;
    call.env = env;
    call.cwd = cwd;
    call.scratch = scratch;
    return {test_support::program_start(call), ""};
}

// The lines of a DOS text file, without their CR LF.
std::vector<std::string> lines_of(const std::string& text) {
    return text_lines(text, "\r\n");
}

// What the pair holds: the applications by identifier (their lines), and a description of what
// is wrong with it, "" for a consistent pair.
struct Pair {
    std::map<int, std::string> apps;
    std::string problem;
};
Pair read_pair(const fs::path& etc) {
    Pair p;
    const std::vector<std::string> apps = lines_of(read_bytes(etc / "tvfcexec.lst"));
    const std::vector<std::string> menus = lines_of(read_bytes(etc / "tvfcmenu.lst"));
    if (apps.empty() || apps[0] != "Ferncast DOS Tovanel Application File, Version 1")
        p.problem += "application list header; ";
    if (menus.empty() || menus[0] != "Ferncast DOS Tovanel Menu File, Version 1")
        p.problem += "menu file header; ";
    for (std::size_t i = 1; i < apps.size(); ++i) {
        std::istringstream in(apps[i]);
        int id = 0;
        in >> id;
        if (id == 0) continue; // an empty slot
        if (id != static_cast<int>(i))
            p.problem += "entry " + std::to_string(i) + " out of place; ";
        p.apps[id] = apps[i];
    }
    // Every application is on exactly one menu, and every item is an application of the list.
    std::map<int, int> seen;
    for (std::size_t i = 1; i < menus.size(); ++i) {
        const std::string& l = menus[i];
        // The items follow the two quoted texts.
        std::size_t q = 0;
        for (int k = 0; k < 4 && q != std::string::npos; ++k)
            q = l.find('"', q == 0 && k == 0 ? 0 : q + 1);
        if (q == std::string::npos) {
            p.problem += "menu line " + std::to_string(i) + "; ";
            continue;
        }
        std::istringstream in(l.substr(q + 1));
        std::string kind;
        int n = 0;
        while (in >> kind >> n)
            if (kind == "A") ++seen[n];
    }
    for (const auto& [id, count] : seen)
        if (!p.apps.count(id) || count != 1)
            p.problem += "item A " + std::to_string(id) + " x" + std::to_string(count) + "; ";
    for (const auto& [id, line] : p.apps)
        if (!seen.count(id)) p.problem += "application " + std::to_string(id) + " on no menu; ";
    return p;
}

bool holds(const Pair& p, const std::string& text) {
    for (const auto& [id, line] : p.apps)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class ShellLoops : public ::testing::Test {
  protected:
    Scratch scratch;
    fs::path c, lists; // drive C:, and the lists as the search tool first made them

    void SetUp() override {
        c = scratch / "c";
        fs::copy(fs::path(TVFC_SOURCE_DIR) / "examples" / "drive_c", c,
                 fs::copy_options::recursive);
        Started s = start("Tvfcsrch", {"-s", "C"}, env(), c, scratch.root());
        ASSERT_EQ(s.finish(), 0) << s.err;
        fs::copy_file(fs::path(TVFC_BIN_DIR) / "Tvfchelp.msg", etc() / "Tvfchelp.msg");
        lists = scratch / "lists";
        fs::create_directories(lists);
        for (const char* n : {"tvfcexec.lst", "tvfcmenu.lst", "tvfctch.lst"})
            fs::copy_file(etc() / n, lists / n);
        // A copy of a known program the lists do not hold: every search run finds it.
        fs::create_directories(c / "NEWCOPY");
        fs::copy_file(c / "WP51" / "WP.EXE", c / "NEWCOPY" / "WP.EXE");
    }
    fs::path etc() const { return c / "FERNCAST"; }
    std::vector<std::string> env(const std::string& keys = "", int n = 0) const {
        std::vector<std::string> e = {"TVFC_DRIVE_C=" + c.string(),
                                      "TVFC_FLOPPIES=", "TVFC_SCREEN=none",
                                      "HOME=" + scratch.root().string(),
                                      // A key that went astray starts no program.
                                      "TVFC_DOS_EMULATOR=" + (scratch / "none").string()};
        if (!keys.empty()) {
            e.push_back("TVFC_KEYS=" + keys);
            e.push_back("TVFC_SCREEN_DUMP=" + dump(n).string());
        }
        return e;
    }
    fs::path dump(int n) const { return scratch / ("dump" + std::to_string(n) + ".txt"); }
    void restore() const {
        for (const auto& e : fs::directory_iterator(etc())) {
            const std::string name = e.path().filename().string();
            if (name != "tvfc.cfg" && name != "Tvfchelp.msg") fs::remove(e.path());
        }
        for (const char* n : {"tvfcexec.lst", "tvfcmenu.lst", "tvfctch.lst"})
            fs::copy_file(lists / n, etc() / n);
    }
    // Whether a shell's last screen says its change was not saved.
    bool said_not_saved(int n) const {
        const std::string d = read_bytes(dump(n));
        return d.find("not saved") != std::string::npos ||
               d.find("could not be") != std::string::npos ||
               d.find("Another program") != std::string::npos;
    }
};

// Two users rename an application each at the same moment: neither rename is lost unsaid.
TEST_F(ShellLoops, DISABLED_TwoShellsRenamingAtOnce) {
    int both = 0, told = 0;
    for (int r = 0; r < rounds(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        restore();
        Started a =
            start("Tovanel", {}, env("F2 Enter \"Renamed First\" Enter", 1), c, scratch.root());
        Started b = start("Tovanel", {}, env("Down F2 Enter \"Renamed Second\" Enter", 2), c,
                          scratch.root());
        EXPECT_EQ(a.finish(), 255) << a.err;
        EXPECT_EQ(b.finish(), 255) << b.err;
        const Pair p = read_pair(etc());
        ASSERT_EQ(p.problem, "");
        const bool first = holds(p, "\"Renamed First\""), second = holds(p, "\"Renamed Second\"");
        EXPECT_TRUE(first || said_not_saved(1)) << "the first rename lost unsaid";
        EXPECT_TRUE(second || said_not_saved(2)) << "the second rename lost unsaid";
        EXPECT_FALSE(first && said_not_saved(1));
        EXPECT_FALSE(second && said_not_saved(2));
        both += first && second;
        told += said_not_saved(1) || said_not_saved(2);
        if (HasFailure()) break;
    }
    std::printf("rounds %d: both renames saved in %d, one refused and said in %d\n", rounds(), both,
                told);
}

// A rename in the shell while the search tool adds an application: both are kept when both say
// so, and the pair never mixes the two.
TEST_F(ShellLoops, DISABLED_ShellAndSearchAtOnce) {
    int both = 0, told = 0;
    for (int r = 0; r < rounds(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        restore();
        // Every other round the search starts first.
        Started s, t;
        if (r % 2) s = start("Tvfcsrch", {"-s", "C"}, env(), c, scratch.root());
        t = start("Tovanel", {}, env("F2 Enter \"Renamed First\" Enter", 1), c, scratch.root());
        if (!(r % 2)) s = start("Tvfcsrch", {"-s", "C"}, env(), c, scratch.root());
        const int shell_status = t.finish();
        const int search_status = s.finish();
        EXPECT_EQ(shell_status, 255) << t.err;
        EXPECT_TRUE(search_status == 0 || search_status == 6) << search_status;
        const Pair p = read_pair(etc());
        ASSERT_EQ(p.problem, "");
        const bool renamed = holds(p, "\"Renamed First\"");
        const bool found = holds(p, "\"\\NEWCOPY\\\"");
        EXPECT_EQ(found, search_status == 0) << "the search's status says what it wrote";
        EXPECT_TRUE(renamed || said_not_saved(1)) << "the rename lost unsaid";
        EXPECT_FALSE(renamed && said_not_saved(1));
        both += renamed && found;
        told += said_not_saved(1);
        if (HasFailure()) break;
    }
    std::printf("rounds %d: rename and search both saved in %d, the rename refused and said in "
                "%d\n",
                rounds(), both, told);
}

} // namespace
