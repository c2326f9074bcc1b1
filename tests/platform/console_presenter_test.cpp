// What the presenter sends to an xterm-256color terminal.
#include "platform/host/presenter.h"
#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct PresenterTest : ::testing::Test {
    TermCaps caps;
    std::vector<uint8_t> cells = std::vector<uint8_t>(4000);
    void SetUp() override {
        int fd = open("/dev/null", O_WRONLY);
        ASSERT_TRUE(term_caps_load("xterm-256color", fd, &caps));
        close(fd);
        for (std::size_t i = 0; i < 2000; ++i) {
            cells[i * 2] = ' ';
            cells[i * 2 + 1] = 0x07;
        }
    }
    Frame frame(bool mono = false, uint16_t lines = 0x2020, int row = 0, int col = 79) {
        Frame f;
        f.cells = cells.data();
        f.mono = mono;
        f.cursor_lines = lines;
        f.cursor_row = row;
        f.cursor_col = col;
        return f;
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        const auto at = static_cast<std::size_t>(row * 80 + col) * 2;
        cells[at] = ch;
        cells[at + 1] = attr;
    }
    // What a new presenter sends, after its first frame, for an 'x' in `attr` at row, col (the
    // cell is blank again afterwards).
    std::string one_cell_sent(int row, int col, uint8_t attr) {
        Presenter p(caps);
        std::string out;
        p.render(frame(), 80, 25, out);
        out.clear();
        put(row, col, 'x', attr);
        p.render(frame(), 80, 25, out);
        put(row, col, ' ', 0x07);
        return out;
    }
};

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// What a terminal of cols x rows shows after `out`: the text with cursor moves (CSI row;col H)
// and clears (CSI 2 J or the entry's clear) applied, other sequences skipped. UTF-8 passes as it
// is; each row ends in '|' so that trailing blanks show.
std::string terminal_text(const std::string& out, int cols, int rows) {
    const std::vector<std::string> blank_row(static_cast<std::size_t>(cols), " ");
    std::vector<std::vector<std::string>> grid(static_cast<std::size_t>(rows), blank_row);
    int r = 0, c = 0;
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E))
                ++j;
            const std::string params = out.substr(i + 2, j - i - 2);
            const char fin = j < out.size() ? out[j] : 0;
            if (fin == 'H') {
                int pr = 1, pc = 1;
                std::sscanf(params.c_str(), "%d;%d", &pr, &pc);
                r = pr - 1;
                c = pc - 1;
            } else if (fin == 'J') {
                grid.assign(static_cast<std::size_t>(rows), blank_row);
            }
            i = j + 1;
            continue;
        }
        if (out[i] == '\x1b') { // ESC and one more byte (ESC ( B and the like: skip three)
            i += (i + 1 < out.size() && out[i + 1] == '(') ? 3u : 2u;
            continue;
        }
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        if (r >= 0 && r < rows && c >= 0 && c < cols)
            grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = out.substr(i, len);
        ++c;
        i += len;
    }
    std::string text;
    for (const auto& row : grid) {
        for (const auto& cell : row)
            text += cell;
        text += "|\n";
    }
    return text;
}

TEST_F(PresenterTest, OneChangedCellIsSentAloneAndShort) {
    Presenter p(caps);
    std::string out;
    p.render(frame(), 80, 25, out);
    out.clear();
    put(12, 40, 0xCD, 0x1E); // double line, yellow on blue
    p.render(frame(), 80, 25, out);
    // The move, two colours and the glyph take 8 + 5 + 5 + 3 = 21 bytes. The limit leaves room for
    // a reset, but not for sending the row of 80 cells again.
    EXPECT_LT(out.size(), 40u) << out;
    EXPECT_TRUE(contains(out, "\x1b[13;41H")) << out;
    EXPECT_TRUE(contains(out, "\xe2\x95\x90")) << out; // U+2550
    EXPECT_TRUE(contains(out, "\x1b[93m")) << out;     // PC 14 (yellow) is terminal 11
    EXPECT_TRUE(contains(out, "\x1b[44m")) << out;     // PC blue 1 is terminal blue 4
    out.clear();
    p.render(frame(), 80, 25, out);
    EXPECT_EQ(out, ""); // nothing changed, nothing sent
}

TEST_F(PresenterTest, ColoursAndBrightBackground) {
    struct Case {
        uint8_t attr;
        const char* fg;
        const char* bg;
    };
    const Case cases[] = {
        {0x04, "\x1b[31m", nullptr},     // red; black background already set
        {0x42, "\x1b[32m", "\x1b[41m"},  // green on red
        {0x9F, "\x1b[97m", "\x1b[104m"}, // bit 7: bright blue background
        {0x63, "\x1b[36m", "\x1b[43m"},  // cyan on brown
        {0x08, "\x1b[90m", nullptr},     // dark grey
    };
    for (const auto& c : cases) {
        const std::string out = one_cell_sent(0, 0, c.attr);
        EXPECT_TRUE(contains(out, c.fg)) << std::hex << int(c.attr);
        if (c.bg) {
            EXPECT_TRUE(contains(out, c.bg)) << std::hex << int(c.attr);
        } else {
            EXPECT_FALSE(contains(out, "\x1b[4")) << "background unchanged, not sent again";
        }
    }
}

TEST_F(PresenterTest, MonochromeAttributes) {
    struct Case {
        uint8_t attr;
        std::string expect;
        char glyph;
    };
    const Case cases[] = {
        {0x01, "\x1b[4m", 'u'}, {0x70, "\x1b[7m", 'r'}, {0x0F, "\x1b[1m", 'b'}, {0x00, "", ' '}};
    for (const auto& c : cases) {
        Presenter p(caps);
        std::string out;
        p.render(frame(true), 80, 25, out);
        out.clear();
        put(5, 5, static_cast<uint8_t>(c.glyph == ' ' ? 'h' : c.glyph), c.attr);
        p.render(frame(true), 80, 25, out);
        if (!c.expect.empty()) {
            EXPECT_TRUE(contains(out, c.expect)) << int(c.attr);
        }
        EXPECT_FALSE(contains(out, "\x1b[3")) << "no colours in mode 7";
        EXPECT_EQ(out.back(), c.glyph) << int(c.attr); // 00h shows nothing
        put(5, 5, ' ', 0x07);
    }
}

TEST_F(PresenterTest, CursorPositionAndShape) {
    Presenter p(caps);
    std::string out;
    p.render(frame(false, 0x0607, 3, 4), 80, 25, out);
    EXPECT_TRUE(contains(out, "\x1b[4;5H"));
    EXPECT_TRUE(contains(out, "\x1b[4 q")); // underline
    out.clear();
    p.render(frame(false, 0x0007, 3, 4), 80, 25, out);
    EXPECT_TRUE(contains(out, "\x1b[2 q")); // block
    out.clear();
    p.render(frame(false, 0x2007, 3, 4), 80, 25, out);
    EXPECT_TRUE(contains(out, caps.civis));
}

TEST_F(PresenterTest, SmallTerminalGetsNoticeThenFullRepaint) {
    Presenter p(caps);
    put(0, 0, 'A', 0x07);
    std::string out;
    p.render(frame(), 70, 20, out);
    EXPECT_TRUE(contains(out, "80 x 25")) << out;
    EXPECT_TRUE(contains(out, "70 x")) << out;
    EXPECT_TRUE(contains(out, "enlarge")) << out;
    EXPECT_FALSE(contains(out, "A\x1b")) << "no screen content on a small terminal";
    out.clear();
    p.render(frame(), 70, 20, out);
    EXPECT_EQ(out, "");
    // The notice replaced what the terminal showed, so no cell can be skipped as unchanged. A
    // clear plus 2000 cells of at least one byte each gives more than 2000 bytes.
    p.render(frame(), 80, 25, out);
    EXPECT_TRUE(contains(out, caps.clear));
    EXPECT_TRUE(contains(out, "A"));
    EXPECT_GT(out.size(), 2000u); // every cell again
}

TEST_F(PresenterTest, SmallTerminalNoticeAsTheTerminalShowsIt) {
    struct Case {
        const char* golden;
        int cols, rows;
    };
    for (const Case& c : {Case{"too_small_70x20", 70, 20}, Case{"too_small_24x8", 24, 8}}) {
        Presenter p(caps);
        std::string out;
        p.render(frame(), c.cols, c.rows, out);
        expect_golden(c.golden, terminal_text(out, c.cols, c.rows));
    }
}

TEST_F(PresenterTest, EveryCellValueIsDrawnOnAFullRepaint) {
    // FFh on attribute FFh (bright white background) is a cell like any other.
    put(0, 0, 0xFF, 0xFF);
    // A first render has no earlier frame to compare with. Were FFFFh used as the mark of a cell
    // not yet drawn, this cell would look unchanged and be left out.
    Presenter p(caps);
    std::string out;
    p.render(frame(), 80, 25, out);
    EXPECT_TRUE(contains(out, "\x1b[107m")) << out;
    EXPECT_TRUE(contains(out, "\xc2\xa0")) << out; // U+00A0
}

TEST_F(PresenterTest, AFrameTakenBeforeTheLastShownIsDropped) {
    // The timer thread and the program each take a frame and present it; the older one must not
    // overwrite the newer.
    Presenter p(caps);
    std::string out;
    Frame f = frame();
    f.serial = 1;
    p.render(f, 80, 25, out);
    put(0, 0, 'N', 0x07);
    f.serial = 3;
    out.clear();
    p.render(f, 80, 25, out);
    EXPECT_TRUE(contains(out, "N")) << out;
    // The cell changes again, so an empty output can come only from serial 2 being older than 3,
    // not from equal content.
    put(0, 0, 'O', 0x07);
    f.serial = 2;
    out.clear();
    p.render(f, 80, 25, out);
    EXPECT_EQ(out, "");
}

TEST_F(PresenterTest, ShortGapsAreRewrittenLongOnesJumped) {
    Presenter p(caps);
    std::string out;
    p.render(frame(), 80, 25, out);
    out.clear();
    put(2, 10, 'a', 0x07);
    put(2, 12, 'b', 0x07);
    put(2, 60, 'c', 0x07);
    p.render(frame(), 80, 25, out);
    // The blank in column 11 is cheaper to send than a move: one byte against seven for CSI 3;13
    // H. Between columns 12 and 60 lie 47 unchanged cells, so there the move wins.
    EXPECT_TRUE(contains(out, "a b")) << out;
    EXPECT_TRUE(contains(out, "\x1b[3;61Hc")) << out;
}

TEST_F(PresenterTest, ExactPalettesSendThePcColoursByValueOrAsCubeEntries) {
    struct Case {
        TermPalette palette;
        uint8_t attr;
        const char* sgr; // the one colour sequence after a cell of 07h
    };
    const Case cases[] = {
        {PALETTE_VGA, 0x06, "\x1b[38;2;170;85;0m"},                     // brown, not yellow
        {PALETTE_VGA, 0x7F, "\x1b[38;2;255;255;255;48;2;170;170;170m"}, // bright white on grey
        {PALETTE_VGA, 0x9E, "\x1b[38;2;255;255;85;48;2;85;85;255m"},    // bit 7: bright blue
        {PALETTE_VGA, 0x08, "\x1b[38;2;85;85;85m"},                     // dark grey
        {PALETTE_CUBE, 0x06, "\x1b[38;5;130m"},                         // brown: 175,95,0
        {PALETTE_CUBE, 0x7F, "\x1b[38;5;231;48;5;248m"}, // white; grey from the ramp (168)
        {PALETTE_CUBE, 0x18, "\x1b[38;5;240;48;5;19m"},  // dark grey (88) on blue (0,0,175)
    };
    for (const auto& c : cases) {
        caps.palette = c.palette;
        Presenter p(caps);
        std::string out;
        put(0, 0, 'a', 0x07);
        p.render(frame(), 80, 25, out);
        put(0, 1, 'x', c.attr);
        out.clear();
        p.render(frame(), 80, 25, out);
        EXPECT_EQ(out, "\x1b[1;2H" + std::string(c.sgr) + "x") << std::hex << int(c.attr);
        put(0, 0, ' ', 0x07);
        put(0, 1, ' ', 0x07);
    }
}

TEST_F(PresenterTest, ExactColoursAreSentOnlyWhenTheyChange) {
    caps.palette = PALETTE_VGA;
    Presenter p(caps);
    std::string out;
    p.render(frame(), 80, 25, out);
    // The first repaint of 07h blanks sends light grey on black once.
    EXPECT_EQ(out.find("38;2;170;170;170"), out.rfind("38;2;170;170;170")) << out;
    put(3, 0, 'a', 0x1E);
    put(3, 1, 'b', 0x1E); // same colours: nothing between the two
    put(3, 2, 'c', 0x1F); // the text only
    put(3, 3, 'd', 0x4F); // the background only
    out.clear();
    p.render(frame(), 80, 25, out);
    EXPECT_EQ(out, "\x1b[4;1H\x1b[38;2;255;255;85;48;2;0;0;170mab\x1b[38;2;255;255;255mc"
                   "\x1b[48;2;170;0;0md");
    // The look is remembered across frames: another yellow-on-blue cell sends no colour.
    put(10, 10, 'e', 0x4F);
    out.clear();
    p.render(frame(), 80, 25, out);
    EXPECT_EQ(out, "\x1b[11;11He");
}

TEST_F(PresenterTest, MonochromeStaysMonochromeInEveryPalette) {
    caps.palette = PALETTE_VGA;
    Presenter p(caps);
    std::string out;
    put(5, 5, 'r', 0x70);
    p.render(frame(true), 80, 25, out);
    EXPECT_TRUE(contains(out, "\x1b[7m")) << out;
    EXPECT_FALSE(contains(out, "38;2")) << out;
}

TEST(TerminalPaletteTest, ChosenFromTheTerminalUnlessAskedFor) {
    struct Case {
        const char* term;
        const char* colorterm;
        int asked;
        TermPalette expect;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, -1, PALETTE_CUBE},
        {"xterm-256color", "truecolor", -1, PALETTE_VGA},
        {"xterm-256color", "24bit", -1, PALETTE_VGA},
        {"xterm-256color", "yes", -1, PALETTE_CUBE},
        {"xterm", "truecolor", -1, PALETTE_VGA}, // 8 colours in terminfo, 24-bit by COLORTERM
        {"xterm", nullptr, -1, PALETTE_ANSI},
        {"tvfc-rgb", nullptr, -1, PALETTE_VGA},   // terminfo's RGB
        {"tvfc-tc", nullptr, -1, PALETTE_VGA},    // tmux's Tc
        {"vt100", "truecolor", -1, PALETTE_ANSI}, // no colours at all: reverse and bold
        {"xterm-256color", "truecolor", PALETTE_ANSI, PALETTE_ANSI},
        {"xterm-256color", nullptr, PALETTE_VGA, PALETTE_VGA},
        {"xterm", nullptr, PALETTE_CUBE, PALETTE_CUBE},
    };
    // Entries that say 24-bit colour as xterm-direct and tmux do, compiled into a scratch
    // terminfo folder.
    char dir[] = "/tmp/tvfc-terminfo.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string src = std::string(dir) + "/rgb.src";
    FILE* f = std::fopen(src.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("tvfc-rgb|24-bit by RGB,\n\tRGB, use=xterm-256color,\n"
               "tvfc-tc|24-bit by Tc,\n\tTc, use=xterm-256color,\n",
               f);
    std::fclose(f);
    const std::string tic = "tic -x -o '" + std::string(dir) + "' '" + src + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    const char* old_terminfo = std::getenv("TERMINFO");
    const std::string keep = old_terminfo ? old_terminfo : "";
    setenv("TERMINFO", dir, 1);
    for (const auto& c : cases) {
        TermCaps caps;
        int fd = open("/dev/null", O_WRONLY);
        if (!term_caps_load(c.term, fd, &caps)) {
            close(fd);
            ADD_FAILURE() << "no terminfo entry " << c.term;
            continue;
        }
        close(fd);
        EXPECT_EQ(term_palette_choose(caps, c.colorterm, c.asked), c.expect)
            << c.term << " COLORTERM=" << (c.colorterm ? c.colorterm : "") << " asked " << c.asked;
    }
    if (old_terminfo)
        setenv("TERMINFO", keep.c_str(), 1);
    else
        unsetenv("TERMINFO");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(TerminalPaletteTest, CubeEntriesAreTheNearestToEachVgaColour) {
    // 16-231: r*36 + g*6 + b + 16 over the levels 0 95 135 175 215 255; 232-255 grey 8 + 10n.
    const int expect[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(term_cube_index(pc), expect[pc]) << pc;
}

} // namespace

// A vt100: its entry pads cursor moves and attribute changes ($<5>, $<2>) and has no colours.
struct Vt100PresenterTest : PresenterTest {
    void SetUp() override {
        PresenterTest::SetUp();
        int fd = open("/dev/null", O_WRONLY);
        ASSERT_TRUE(term_caps_load("vt100", fd, &caps));
        close(fd);
    }
};

TEST_F(Vt100PresenterTest, PaddingIsHonouredNeverSentAsText) {
    Presenter p(caps);
    std::string out;
    put(0, 0, 'A', 0x70);
    p.render(frame(false, 0x0607, 3, 4), 80, 25, out);
    put(10, 20, 'B', 0x0F);
    put(24, 78, 'C', 0x07);
    p.render(frame(false, 0x0607, 20, 30), 80, 25, out);
    // A terminal would print padding such as $<5> as plain text, so it must be taken out before
    // sending.
    EXPECT_FALSE(contains(out, "$<")) << out;
    EXPECT_TRUE(contains(out, "\x1b[11;21H")) << "cursor moves still sent";
    EXPECT_TRUE(contains(out, "\x1b[21;31H"));
    EXPECT_FALSE(contains(term_cup(caps, 2, 3), "$<"));
}

TEST_F(Vt100PresenterTest, WithoutColoursLightBackgroundsAreReverseAndBrightIsBold) {
    struct Case {
        uint8_t attr;
        bool reverse, bold;
    };
    const Case cases[] = {
        {0x70, true, false},  // black on light grey: a menu bar
        {0x30, true, false},  // black on cyan
        {0x7F, false, true},  // white on light grey: the text is the lighter
        {0x1F, false, true},  // white on blue
        {0x17, false, false}, // light grey on blue
        {0x4E, false, true},  // yellow on red
        {0xF0, true, false},  // black on bright white (bit 7)
    };
    for (const auto& c : cases) {
        const std::string out = one_cell_sent(5, 5, c.attr);
        EXPECT_EQ(contains(out, "\x1b[7m"), c.reverse) << std::hex << int(c.attr) << " " << out;
        EXPECT_EQ(contains(out, "\x1b[1m"), c.bold) << std::hex << int(c.attr) << " " << out;
        EXPECT_FALSE(contains(out, "\x1b[3")) << "no colour sequences";
    }
}

TEST(TerminalTypeTest, BackspaceFollowsTheEraseCharacterFirst) {
    TermCaps caps;
    int fd = open("/dev/null", O_WRONLY);
    ASSERT_TRUE(term_caps_load("vt100", fd, &caps)); // its kbs is ^H
    close(fd);
    EXPECT_FALSE(caps.backspace_is_del);
    // The one case here that contradicts the entry, so it shows that the terminal's own setting
    // wins.
    EXPECT_TRUE(term_backspace_is_del(0x7F, caps));  // the terminal's erase is DEL
    EXPECT_FALSE(term_backspace_is_del(0x08, caps)); // erase ^H
    EXPECT_FALSE(term_backspace_is_del(0, caps));    // no erase character: the entry decides
}

TEST(TerminalTypeTest, UnusableTypesAreNamedWithWhatToDo) {
    const char* saved = std::getenv("TERM");
    // A copy is kept because setenv may make the pointer from getenv invalid; saved itself later
    // only tells whether TERM was set.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* term; // null: unset
        const char* says;
    };
    const Case cases[] = {
        {"dumb", "\"dumb\" (TERM) cannot place the cursor"},
        {"no-such-terminal-xyz", "\"no-such-terminal-xyz\" (TERM) has no terminfo entry"},
        {nullptr, "TERM is not set"},
    };
    TermCaps caps;
    for (const auto& c : cases) {
        if (c.term)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        int fd = open("/dev/null", O_WRONLY);
        // A null name makes the loader take TERM. EXPECT goes on after a failure, so the code that
        // puts TERM back is still reached; ASSERT would return and leave the changed value to
        // later tests.
        EXPECT_FALSE(term_caps_load(nullptr, fd, &caps)) << (c.term ? c.term : "unset");
        close(fd);
        const std::string why = term_type_problem();
        EXPECT_TRUE(contains(why, c.says)) << why;
        EXPECT_TRUE(contains(why, "TVFC_SCREEN=none")) << why;
    }
    if (saved)
        setenv("TERM", keep.c_str(), 1);
    else
        unsetenv("TERM");
}
