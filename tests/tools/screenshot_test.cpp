// tvfc-screenshot: the pixels of a screen dump's picture, and its failures. Built where the tool
// is (libpng found).
#ifndef TVFC_NO_SCREENSHOT
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// `rgb` holds three bytes a pixel, row after row from the top without padding, and at() packs them
// as 0xRRGGBB. In a picture 640 wide, pixel (1, 2) starts at byte (2 * 640 + 1) * 3 = 3843.
// Nothing checks the range: x and y must lie inside the picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const std::size_t i = static_cast<std::size_t>(y * width + x) * 3;
        return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 |
               rgb[i + 2];
    }
    // The colours of cell (row, col) of a picture 8 pixels a cell wide (`scale` times that).
    std::set<uint32_t> cell(int row, int col, int scale = 1) const {
        // The set tells which colours occur, not where, so a test of a glyph's position needs
        // at(). `scale` stretches only the width: cell (0, 1) at scale 2 covers x 16 to 31 and y 0
        // to 15.
        std::set<uint32_t> seen;
        for (int y = row * 16; y < row * 16 + 16; ++y)
            for (int x = col * 8 * scale; x < (col + 1) * 8 * scale; ++x)
                seen.insert(at(x, y));
        return seen;
    }
};

// Reads through libpng's simplified interface, whose order matters: the version is set before the
// header is read, and the format before PNG_IMAGE_SIZE, which computes the buffer size from it.
// The row stride of 0 asks for rows without gaps, as at() expects. On false, `out` may be partly
// filled.
bool read_png(const fs::path& p, Picture* out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    out->rgb.resize(PNG_IMAGE_SIZE(img));
    return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

// A dump of `cols` x 25 blanks in 07h with the cells given (glyph as UTF-8, attribute).
struct Cell {
    // `row` must be below 25 and `col` below the `cols` given to dump_of, which indexes its grids
    // with them unchecked.
    std::size_t row, col;
    const char* glyph;
    uint8_t attr;
};
std::string dump_of(std::size_t cols, int mode, const std::vector<Cell>& cells) {
    // Each cell is a string, not a char, because a glyph such as "█" takes several bytes in UTF-8.
    // Where two entries name the same cell, the later one wins.
    std::vector<std::vector<std::string>> g(25, std::vector<std::string>(cols, " "));
    std::vector<std::vector<uint8_t>> a(25, std::vector<uint8_t>(cols, 0x07));
    for (const Cell& c : cells) {
        g[c.row][c.col] = c.glyph;
        a[c.row][c.col] = c.attr;
    }
    std::string out;
    for (const auto& row : g) {
        for (const auto& s : row)
            out += s;
        out += '\n';
    }
    out += "attributes\n";
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const auto& row : a) {
        for (uint8_t v : row) {
            // Two digits a cell, background half first: 0x9E is written as "9E".
            out += HEX[v >> 4];
            out += HEX[v & 15];
        }
        out += '\n';
    }
    char tail[40];
    std::snprintf(tail, sizeof tail, "cursor 0 0 2020 mode %02X\n", mode);
    return out + tail;
}

TEST(ScreenshotTest, CellsInTheVgaColoursBlinkAsBrightBackground) {
    Scratch s;
    // The low half of an attribute is the foreground and the high half the background. In 0xC0 the
    // background is Ch, expected below as bright red FF5555 rather than dark red with blinking
    // text.
    s.put("screen.txt", dump_of(80, 3,
                                {{0, 0, "█", 0x9E},      // full block: all yellow
                                 {0, 1, " ", 0xC0},      // blink bit: bright red background
                                 {0, 2, "A", 0x06},      // brown on black, not yellow
                                 {0, 3, "►", 0x07},      // a glyph found by its near form
                                 {24, 79, "▀", 0x7F}})); // bright white on light grey
    ProgramRun r = s.run("tvfc-screenshot", {"screen.txt", "screen.png"}, {}, s.root());
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p;
    ASSERT_TRUE(read_png(s / "screen.png", &p));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 400);
    EXPECT_EQ(p.cell(0, 0), (std::set<uint32_t>{0xFFFF55}));
    EXPECT_EQ(p.cell(0, 1), (std::set<uint32_t>{0xFF5555}));
    EXPECT_EQ(p.cell(0, 2), (std::set<uint32_t>{0x000000, 0xAA5500}));
    EXPECT_EQ(p.cell(0, 3), (std::set<uint32_t>{0x000000, 0xAAAAAA}));
    EXPECT_EQ(p.cell(24, 79), (std::set<uint32_t>{0xFFFFFF, 0xAAAAAA}));
    EXPECT_EQ(p.at(0, 399 - 15), 0x000000u) << "the upper half block: the top row text";
    // Row 24 covers y 384 to 399. The half block in its last cell must therefore show the
    // foreground Fh on the first line and the background 7h on the last, an order that the colour
    // set above cannot tell.
    EXPECT_EQ(p.at(639, 384), 0xFFFFFFu);
    EXPECT_EQ(p.at(639, 399), 0xAAAAAAu);
    EXPECT_EQ(p.cell(12, 40), (std::set<uint32_t>{0x000000})) << "a blank in 07h";
    EXPECT_FALSE(fs::exists(s / "screen.png.new"));
}

TEST(ScreenshotTest, FortyColumnsAndMonochromeKeepTheScreenSize) {
    Scratch s;
    s.put("forty.txt", dump_of(40, 1, {{0, 0, "█", 0x1C}}));
    // A full block covers its cell with the foreground alone, so one colour is expected for it,
    // while "A" leaves both colours visible.
    s.put("mono.txt", dump_of(80, 7, {{0, 0, "A", 0x70}, {0, 1, "█", 0x00}, {0, 2, "█", 0x0F}}));
    ASSERT_EQ(s.run("tvfc-screenshot", {"forty.txt", "forty.png"}, {}, s.root()).status, 0);
    ASSERT_EQ(s.run("tvfc-screenshot", {"mono.txt", "mono.png"}, {}, s.root()).status, 0);
    Picture p;
    ASSERT_TRUE(read_png(s / "forty.png", &p));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 400);
    EXPECT_EQ(p.cell(0, 0, 2), (std::set<uint32_t>{0xFF5555})) << "a cell 16 pixels wide";
    // This cell starts at x 16, so it stays black only if the block beside it is not drawn wider
    // than its 16 pixels.
    EXPECT_EQ(p.cell(0, 1, 2), (std::set<uint32_t>{0x000000}));
    ASSERT_TRUE(read_png(s / "mono.png", &p));
    EXPECT_EQ(p.cell(0, 0), (std::set<uint32_t>{0x000000, 0xAAAAAA})) << "70h: reverse";
    EXPECT_EQ(p.cell(0, 1), (std::set<uint32_t>{0x000000})) << "00h: nothing shows";
    EXPECT_EQ(p.cell(0, 2), (std::set<uint32_t>{0xFFFFFF})) << "0Fh: bright";
}

TEST(ScreenshotTest, FailuresAreSaidAndLeaveNoPicture) {
    Scratch s;
    s.put("bad.txt", "not a dump\n");
    s.put("good.txt", dump_of(80, 3, {}));
    s.put("font.psf", "not a font");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The status tells the kind of failure: 1 for the dump, 2 for the font, 3 for the output and
    // 245 for the command line.
    const Case cases[] = {
        {{"bad.txt", "out.png"}, 1, "bad.txt is not a screen dump: line 2: no \"attributes\" line"},
        {{"missing.txt", "out.png"}, 1, "cannot read missing.txt"},
        {{"--font", "font.psf", "good.txt", "out.png"}, 2, "font font.psf is not a PSF font"},
        {{"good.txt", "no/such/dir/out.png"}, 3, "cannot write no/such/dir/out.png"},
        {{"good.txt"}, 245, "Usage: tvfc-screenshot"},
        {{"--frobnicate", "good.txt", "out.png"}, 245, "unknown option --frobnicate"},
    };
    // The cases share one folder, so an out.png left by one of them would fail the later ones too.
    for (const auto& c : cases) {
        ProgramRun r = s.run("tvfc-screenshot", c.args, {}, s.root());
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(s / "out.png")) << c.says;
    }
}

} // namespace
#endif
