// Headless runs: a program fed by TVFC_KEYS ends with status 255 and a screen dump once the
// script is used up.
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "support/golden.h"
#include "support/machine_fixture.h"
#include "support/program_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One finished run of keytest. The defaults stand when no scratch folder could be made: a status
// of -1 fails the tests' first check on the status, so an empty dump is not taken for a blank
// screen.
struct KeytestRun {
    int status = -1;
    std::string dump;
};

// keytest, headless, from `dir` with the test's environment and `env` on top.
test_support::ProgramRun keytest_in(const std::string& dir, std::vector<std::string> args,
                                    std::vector<std::string> env) {
    test_support::ProgramCall c;
    c.program = test_support::built_program("keytest");
    c.args = std::move(args);
    // The scratch folder is also the working directory, so a relative name in `env`, such as
    // screen.png, ends up there.
    c.cwd = dir;
    c.clean_env = false;
    c.env = {"TVFC_SCREEN=none"};
    c.env.insert(c.env.end(), env.begin(), env.end());
    c.keep_out = false;
    c.timeout_seconds = 20;
    c.scratch = dir;
    return test_support::program_run(c);
}

KeytestRun run_keytest(const std::vector<std::string>& args, const std::string& keys) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/tvfc_console_XXXXXX";
    KeytestRun r;
    if (!mkdtemp(dir)) return r;
    std::string dump = std::string(dir) + "/screen.txt";
    r.status =
        keytest_in(dir, args, {"TVFC_MOUSE=3", "TVFC_SCREEN_DUMP=" + dump, "TVFC_KEYS=" + keys})
            .status;
    // If the program wrote no dump, the stream fails to open and r.dump stays empty. The text is
    // read before the file is removed, and the file goes first because rmdir only takes an empty
    // folder.
    std::ifstream in(dump);
    std::stringstream ss;
    ss << in.rdbuf();
    r.dump = ss.str();
    std::remove(dump.c_str());
    rmdir(dir);
    return r;
}

// Rows count from 0 over the whole dump: 0 to 24 are glyphs, 25 is the word "attributes", 26 to 50
// are attributes and 51 is the cursor line. A row past the end of a dump that ends in a newline
// gives an empty string.
std::string dump_row(const std::string& dump, int row) {
    std::istringstream in(dump);
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {}
    return line;
}

TEST(HeadlessTest, UsedUpScriptEndsWith255AndDumpsTheScreen) {
    // Each scripted item leaves a key code on keytest's screen, and the checks look for those
    // codes: F1 as 3B00, Ctrl-Left as 7300 and q as 1071.
    KeytestRun r = run_keytest({}, "F1 C-Left \"q\" move:300,0 click:L");
    ASSERT_EQ(r.status, 255);
    EXPECT_NE(r.dump.find("3B00"), std::string::npos);
    EXPECT_NE(r.dump.find("7300"), std::string::npos);
    EXPECT_NE(r.dump.find("1071"), std::string::npos);
    EXPECT_NE(r.dump.find("4D00"), std::string::npos); // the mouse moved right
    EXPECT_NE(r.dump.find("1C0D"), std::string::npos); // and clicked
    // The dump is UTF-8 and each box character takes three bytes, so six bytes are the first two
    // cells.
    EXPECT_EQ(dump_row(r.dump, 0).substr(0, 6), "\xe2\x95\x94\xe2\x95\x90"); // ╔═
    EXPECT_EQ(dump_row(r.dump, 25), "attributes");
    // An attribute takes two hex digits, so four characters cover the same two cells.
    EXPECT_EQ(dump_row(r.dump, 26).substr(0, 4), "1F1F"); // the frame's attribute
    EXPECT_EQ(dump_row(r.dump, 51), "cursor 0 79 2020 mode 03");
    expect_golden("keytest_after_keys", r.dump);
}

TEST(HeadlessTest, KeytestScreenWithTheEnhancedServices) {
    // F11 is in the script because the standard keyboard service skips it; it needs the enhanced
    // one.
    KeytestRun r = run_keytest({"-e"}, "Up C-Up F11");
    ASSERT_EQ(r.status, 255);
    expect_golden("keytest_enhanced", r.dump);
}

// Runs keytest headless with raw environment values; its standard error.
std::string keytest_errors(const std::string& keys, const std::string& dump) {
    char dir[] = "/tmp/tvfc_console_XXXXXX";
    if (!mkdtemp(dir)) return "no scratch folder";
    std::string err = keytest_in(dir, {}, {"TVFC_KEYS=" + keys, "TVFC_SCREEN_DUMP=" + dump}).err;
    rmdir(dir);
    return err;
}

// Text from the environment reaches the terminal with its control characters escaped; a dump
// that cannot be written is said, not lost without a word.
TEST(HeadlessTest, BadKeyItemIsEscapedAndAnUnwritableDumpIsReported) {
    // The space splits this into two bad items, but the exact comparison below expects a message
    // for the first only: parsing stops there. The failed dump is still reported after it.
    std::string err = keytest_errors("\x1b[2J \x9b", "/nonexistent/dir/screen.txt");
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err, "TVFC_KEYS: bad item \"\\x1B[2J\"\n"
                   "TVFC_SCREEN_DUMP: cannot write /nonexistent/dir/screen.txt: No such file or "
                   "directory\n");
    // The literal is split because \x9b followed directly by 31 would be read as one longer hex
    // escape. The empty dump name leaves the key message as the only output.
    err = keytest_errors("a \xc2\x9b"
                         "31m",
                         "");
    EXPECT_EQ(err, "TVFC_KEYS: bad item \"\\xC2\\x9B31m\"\n") << "a C1 control in UTF-8 too";
}

TEST(HeadlessTest, ProgramThatEndsByItselfExitsNormally) {
    // The script still ends the program by its own exit here, and the dump is written on that way
    // out too, since its first row is read below.
    KeytestRun r = run_keytest({}, "a Esc Esc");
    EXPECT_EQ(r.status, 0);
    // keytest closes the screen, which was saved blank at start.
    EXPECT_EQ(dump_row(r.dump, 0), std::string(80, ' '));
}

// In-process: the scripted keys, then the test's policy instead of the end of the program.
using HeadlessMachine = MachineTest;

uint16_t wait_for_key() {
    return bios_keyboard(0x00);
}

// The two scripted keys come out in order, and the third wait finds the script used up. A key
// pushed into the buffer afterwards is delivered first, so a used-up script only matters when the
// buffer is empty.
TEST_F(HeadlessMachine, UsedUpScriptLeavesTheKeyWaitInsteadOfEndingTheProgram) {
    console_attach();
    profile({{"TVFC_KEYS", "a F1"}});
    EXPECT_EQ(wait_for_key(), 0x1E61);
    EXPECT_EQ(wait_for_key(), 0x3B00);
    EXPECT_TRUE(runs_out_of_keys([] { wait_for_key(); }));
    kbd_host_push(0x011B); // a key in the buffer is still delivered
    EXPECT_FALSE(runs_out_of_keys([] { EXPECT_EQ(wait_for_key(), 0x011B); }));
}

TEST_F(HeadlessMachine, UnexpectedEndOfTheScriptFailsTheTest) {
    console_attach();
    // The wait leaves by an exception even after the failure is recorded. It is caught inside the
    // statement so that it does not pass through the macro that collects the failure.
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                wait_for_key();
            } catch (const KeyScriptEnded&) {}
        },
        "the key script ran out while the program waited for a key");
}

TEST_F(HeadlessMachine, WithoutAPolicyTheProgramEndsWith255) {
    // The threadsafe style starts the test program anew and runs this test from its beginning in
    // the child, so the attach and the removed handler are set up there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    console_attach();
    console_set_script_end_handler(nullptr);
    EXPECT_EXIT(wait_for_key(), ::testing::ExitedWithCode(255), "");
}

// A dump of three glyph rows and three attribute rows, with one cell changed where asked.
std::string small_dump(char glyph_at_1_1, const char* attr_row_2) {
    // `attr_row_2` has to be six hex digits, two for each of the three cells. The changeable glyph
    // is the middle one of the middle row.
    std::string d = "abc\nd";
    d += glyph_at_1_1;
    d += "f\nghi\nattributes\n070707\n070707\n";
    d += attr_row_2;
    d += "\ncursor 0 0 0607 mode 03\n";
    return d;
}

TEST(GoldenTest, DiffNamesGlyphAndAttributeRowsApart) {
    struct Case {
        std::string expected, actual, diff;
    };
    // Cells are counted by what is on the screen, not by bytes. In 07071F the last two digits
    // differ, which is cell 2; in the box row each three-byte character is one cell, and the
    // neighbours 3 and 4 are joined as 3-4. A row that one side lacks is shown as (none).
    const Case cases[] = {
        {small_dump('e', "070707"), small_dump('e', "070707"), ""},
        {small_dump('e', "070707"), small_dump('E', "070707"),
         "row 1:\n  expected: |def|\n  actual:   |dEf|\n  cells 1\n"},
        {small_dump('e', "070707"), small_dump('e', "07071F"),
         "attribute row 2:\n  expected: |070707|\n  actual:   |07071F|\n  cells 2\n"},
        {"\xe2\x95\x90"
         "ab\xe2\x95\x90"
         "c\n",
         "\xe2\x95\x91"
         "ab\xe2\x95\x91"
         "d\n",
         "row 0:\n  expected: |\xe2\x95\x90"
         "ab\xe2\x95\x90"
         "c|\n"
         "  actual:   |\xe2\x95\x91"
         "ab\xe2\x95\x91"
         "d|\n  cells 0, 3-4\n"},
        {"a\nb\n", "a\n", "row 1:\n  expected: |b|\n  actual:   (none)\n"},
        {"a\n", "a", "the texts differ in their last newline\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(golden_diff(c.expected, c.actual), c.diff) << c.actual;
}

std::string g_changed_dump;

TEST(GoldenTest, MismatchWithTheStoredScreenFailsWithTheRow) {
    // With this variable set the stored screens would be rewritten instead of compared, and the
    // altered dump below must not replace a good one.
    unsetenv("TVFC_UPDATE_GOLDEN");
    KeytestRun r = run_keytest({}, "F1 C-Left \"q\" move:300,0 click:L");
    ASSERT_EQ(r.status, 255);
    g_changed_dump = r.dump;
    const std::size_t at = g_changed_dump.find("3B00");
    ASSERT_NE(at, std::string::npos);
    // Same length as the text it replaces, so only this one code differs and no later cell moves.
    g_changed_dump.replace(at, 4, "3B01");
    EXPECT_NONFATAL_FAILURE(expect_golden("keytest_after_keys", g_changed_dump),
                            "  actual:   |3B01");
    EXPECT_NONFATAL_FAILURE(expect_golden("no_such_screen", g_changed_dump),
                            "TVFC_UPDATE_GOLDEN=1");
}

} // namespace

namespace {

// Every glyph in a colour of its own, as the dump reader and the pictures must take them.
struct DumpReadTest : MachineTest {
    void SetUp() override {
        MachineTest::SetUp();
        console_screen_dump(); // video memory powered on
        uint8_t* v = video_memory();
        // 2000 cells of 80 x 25, each a glyph byte followed by its attribute byte. The first 256
        // show every glyph in 1Fh; after that i * 7 runs through all 256 attributes, since 7 is
        // odd. Cell 300, for example, holds glyph 2Ch with attribute 34h (2100 modulo 256).
        for (int i = 0; i < 2000; ++i) {
            v[i * 2] = static_cast<uint8_t>(i & 0xFF);
            v[i * 2 + 1] = static_cast<uint8_t>(i < 256 ? 0x1F : (i * 7) & 0xFF);
        }
    }
};

TEST_F(DumpReadTest, ADumpReadsBackAsTheCellsItWasMadeOf) {
    const std::string dump = console_screen_dump();
    DumpScreen d;
    std::string why;
    ASSERT_TRUE(console_dump_parse(dump, &d, &why)) << why;
    ASSERT_EQ(d.cols, 80);
    ASSERT_EQ(d.rows, 25);
    const uint8_t* v = video_memory();
    for (std::size_t i = 0; i < 2000; ++i) {
        const uint8_t ch = v[i * 2] == 0 ? 0x20 : v[i * 2]; // 00h is shown as a blank
        ASSERT_EQ(d.cells[i * 2], ch) << "cell " << i;
        ASSERT_EQ(d.cells[i * 2 + 1], v[i * 2 + 1]) << "cell " << i;
    }
    EXPECT_EQ(d.mode, 3);
    expect_golden("every_glyph", dump);
}

TEST_F(DumpReadTest, TextThatIsNoDumpIsRefusedWithTheLine) {
    const std::string dump = console_screen_dump();
    const std::size_t attrs = dump.find("attributes\n");
    struct Case {
        std::string text;
        const char* says;
    };
    std::string short_row = dump;
    // Cell 0 holds 00h, which is dumped as a one-byte blank, so erasing one byte removes exactly
    // one cell.
    short_row.erase(0, 1); // the first row one cell short
    std::string bad_hex = dump;
    bad_hex[attrs + 11] = 'g';
    std::string no_cursor = dump.substr(0, dump.rfind("cursor"));
    const Case cases[] = {
        {"", "no \"attributes\" line"},
        {dump.substr(0, attrs), "no \"attributes\" line"},
        {short_row, "line 1: row too short"},
        {bad_hex, "line 27: not upper-case hex"},
        {no_cursor, "missing"},
        {no_cursor + "cursor 0 0 20 20\n", "line 52: not a cursor line"},
    };
    for (const auto& c : cases) {
        DumpScreen d;
        std::string why;
        EXPECT_FALSE(console_dump_parse(c.text, &d, &why)) << c.says;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// A golden screen that differs is drawn twice, as it should be and as it is.
TEST_F(DumpReadTest, AMismatchedGoldenScreenLeavesBothPictures) {
    std::string changed = console_screen_dump();
    changed.replace(0, 1, "X");
    const std::filesystem::path dir = golden_picture_dir();
    std::error_code ec;
    // Pictures from an earlier run would let the checks below pass without anything being drawn.
    // The error code is there so that a missing file does not throw.
    std::filesystem::remove(dir / "every_glyph.expected.png", ec);
    std::filesystem::remove(dir / "every_glyph.actual.png", ec);
    // Compared, not rewritten, even in a run that rewrites the golden files.
    const char* update = std::getenv("TVFC_UPDATE_GOLDEN");
    // The value is copied before unsetenv, which may invalidate the text getenv returned.
    // Afterwards `update` only tells whether the variable was set.
    const std::string keep = update ? update : "";
    unsetenv("TVFC_UPDATE_GOLDEN");
    EXPECT_NONFATAL_FAILURE(expect_golden("every_glyph", changed), "actual picture: ");
    if (update) setenv("TVFC_UPDATE_GOLDEN", keep.c_str(), 1);
    for (const char* kind : {"expected", "actual"}) {
        std::ifstream in(dir / (std::string("every_glyph.") + kind + ".png"), std::ios::binary);
        // A PNG starts with 8 signature bytes, the chunk length and the name IHDR, 4 bytes each.
        // Width and height follow at offsets 16 and 20: 0280h is 640 and 0190h is 400, or 8 x 16
        // pixels for each of the 80 x 25 cells.
        std::string head(24, '\0');
        in.read(head.data(), 24);
        ASSERT_TRUE(in) << kind << " picture missing in " << dir;
        EXPECT_EQ(head.substr(1, 3), "PNG") << kind;
        // IHDR: width and height, big-endian, 640 x 400.
        EXPECT_EQ(head.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8)) << kind;
    }
}

} // namespace

TEST(HeadlessTest, TheLastScreenAsAPictureOrWhyNot) {
    char dir[] = "/tmp/tvfc_png_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string png = std::string(dir) + "/screen.png";
    // An empty script is used up at the first wait for a key, hence 255. The picture's relative
    // name is resolved in the scratch folder, the program's working directory.
    EXPECT_EQ(keytest_in(dir, {}, {"TVFC_KEYS=", "TVFC_SCREEN_PNG=screen.png"}).status, 255);
    std::ifstream in(png, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "\x89PNG") << "no picture written in " << dir;
    std::remove(png.c_str());
    const std::string err =
        keytest_in(dir, {}, {"TVFC_KEYS=", "TVFC_SCREEN_PNG=/nonexistent/dir/s.png"}).err;
    rmdir(dir);
    EXPECT_NE(err.find("TVFC_SCREEN_PNG: cannot write /nonexistent/dir/s.png: tvfc-screenshot "
                       "failed (status 3)"),
              std::string::npos)
        << err;
}
