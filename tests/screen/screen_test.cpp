// Screen start-up and shut-down, the video primitives and the cursor.
#include "support/machine_fixture.h"

#include "platform/heap.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "screen/cursor.h"
#include "screen/screen.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads one text cell as a 16-bit word with the character in the low byte and the attribute in the
// high byte, so 0x0720 is a blank in attribute 0x07. There is no range check: column 80 of a row
// is column 0 of the next.
uint16_t cell(int row, int col) {
    const uint8_t* p = video_memory() + (row * 80 + col) * 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Copies the 4000 bytes of an 80 by 25 page (2000 cells of two bytes), so that later drawing
// cannot change what a test compares with.
std::vector<uint8_t> screen_bytes() {
    return {video_memory(), video_memory() + 4000};
}

// Characters repeat after 26 cells and attributes after 256, so a pair would first come back after
// 3328 cells. Each of the 2000 cells is therefore different, and a cell restored to the wrong
// place shows up.
void paint_pattern() {
    for (int i = 0; i < 2000; ++i) {
        video_memory()[i * 2] = static_cast<uint8_t>('A' + i % 26);
        video_memory()[i * 2 + 1] = static_cast<uint8_t>(i % 256);
    }
}

using ScreenTest = MachineTest;

// Opening keeps modes 7, 3 and 2 but turns mode 0 into 3. Only mode 7 gets segment 0xB000 and no
// snow check.
TEST_F(ScreenTest, AdapterIsChosenFromTheModeFoundAtStart) {
    struct Case {
        const char* mode;
        uint16_t segment;
        bool snow;
        uint8_t mode_after;
    };
    const Case cases[] = {{"7", 0xB000, false, 7},
                          {"3", 0xB800, true, 3},
                          {"2", 0xB800, true, 3},
                          {"0", 0xB800, true, 3}};
    for (const auto& c : cases) {
        boot(c.mode);
        // The segment must be zero again on every pass, so nothing the previous case opened may
        // last through the new boot.
        EXPECT_EQ(screen_segment, 0);
        screen_open(0);
        EXPECT_EQ(screen_segment, c.segment) << c.mode;
        EXPECT_EQ(snow_check, c.snow) << c.mode;
        EXPECT_EQ(bios_get_video_mode() & 0xFF, c.mode_after) << c.mode;
        EXPECT_EQ(con_get_text_info().mode, c.mode_after) << c.mode;
        EXPECT_EQ(cursor_shape(), 0);
        EXPECT_EQ(cursor_get_lines(), 0x2020);
        EXPECT_EQ(cell(10, 10), 0x0720);
        screen_close();
    }
}

TEST_F(ScreenTest, RetraceWaitForEveryCellOnColourAdaptersOnly) {
    struct Case {
        const char* mode;
        bool waits;
    };
    for (const Case c : {Case{"3", true}, Case{"7", false}}) {
        boot(c.mode);
        screen_open(0);
        const char chars[] = "abcdefgh";
        const uint8_t colors[8] = {};
        uint8_t buf[16];
        using Op = void (*)(const char*, const uint8_t*, uint8_t*);
        // The lambdas capture nothing, so they convert to one plain function pointer type and
        // share a signature, each using only the arguments it needs. Their order matters:
        // vid_read_cells fills buf, which has no initial value, before vid_write_raw sends the
        // same 8 cells back.
        const Op ops[] = {
            [](const char* t, const uint8_t*, uint8_t*) { vid_write_string(4, 0, 252, t); },
            [](const char* t, const uint8_t* k, uint8_t*) { vid_write_cells(4, 0, 8, k, t); },
            [](const char*, const uint8_t*, uint8_t*) { vid_fill_attrs(4, 0, 8, 251); },
            [](const char*, const uint8_t*, uint8_t* b) { vid_read_cells(4, 0, b, 8); },
            [](const char*, const uint8_t*, uint8_t* b) { vid_write_raw(4, 0, b, 8); },
        };
        for (Op op : ops) {
            // The count is taken as a difference around the call, so status reads made by opening
            // the screen or by earlier operations do not matter.
            const uint32_t before = port_status_reads();
            op(chars, colors, buf);
            const uint32_t reads = port_status_reads() - before;
            if (c.waits)
                EXPECT_GE(reads, 8u) << c.mode; // at least one status read per cell
            else
                EXPECT_EQ(reads, 0u) << c.mode;
        }
        screen_close();
    }
}

TEST_F(ScreenTest, AttributeTableAndDefaultScheme) {
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(color_attr[i], 0x07) << i;
    screen_open(0);
    EXPECT_EQ(color_attr[0], 0x17);
    EXPECT_EQ(color_attr[1], 0x1E);   // colour role 0, title inactive
    EXPECT_EQ(color_attr[200], 0x3F); // colour role 24, attribute role 3
    EXPECT_EQ(color_attr[201], 0x00);
    EXPECT_EQ(color_attr[250], 0x07);
    EXPECT_EQ(color_attr[251], 0x70);
    EXPECT_EQ(color_attr[252], 0x0F);
    EXPECT_EQ(color_attr[253], 0x7F);
    EXPECT_EQ(color_attr[254], 0x00);
    uint8_t table[256];
    // 0x4E differs from the value that each checked entry has in the default scheme. Entry 250
    // changing from 0x07 to 0x4E shows that a loaded table replaces the high entries too.
    std::memset(table, 0x4E, sizeof table);
    // The palette normally holds i + 1, so entry 5 would be 6. The odd value 99 tells apart a
    // palette left alone from one that was rebuilt.
    color_palette[5] = 99;
    screen_set_scheme(table);
    EXPECT_EQ(color_attr[250], 0x4E);
    EXPECT_EQ(color_palette[5], 99); // a loaded table leaves the palette alone
    // Null selects the default scheme and, unlike a loaded table, also rebuilds the palette: entry
    // 5 goes from 99 back to 6.
    screen_set_scheme(nullptr);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(color_palette[i], i + 1);
    screen_close();
}

TEST_F(ScreenTest, WriteStringStopsAt255AndRunsOnPastColumn79) {
    screen_open(0);
    std::string text(300, 'x');
    // Of the 300 characters 255 are written. The last has offset 254 = 3 * 80 + 14, which is row
    // 3, column 14, and the next cell stays blank.
    vid_write_string(0, 0, 252, text.c_str());
    EXPECT_EQ(cell(0, 79), 0x0F00 | 'x');
    EXPECT_EQ(cell(3, 14), 0x0F00 | 'x'); // the 255th character
    EXPECT_EQ(cell(3, 15), 0x0720);
    vid_write_string(24, 78, 252, "abcd"); // beyond the last cell of the screen: not stored
    EXPECT_EQ(cell(24, 79), 0x0F00 | 'b');
    screen_close();
}

TEST_F(ScreenTest, CellPrimitives) {
    screen_open(0);
    const uint8_t colors[] = {250, 251, 252};
    const char chars[] = {'a', '\0', 'c'};
    // The colours are indexes into color_attr: 250, 251 and 252 give 0x07, 0x70 and 0x0F. Starting
    // in column 79, the second and third cells fall on row 6.
    vid_write_cells(5, 79, 3, colors, chars);
    EXPECT_EQ(cell(5, 79), 0x0700 | 'a');
    EXPECT_EQ(cell(6, 0), 0x7000); // a NUL is a character like any other
    EXPECT_EQ(cell(6, 1), 0x0F00 | 'c');
    // A count of zero must write nothing, so the first cell keeps its blank.
    vid_write_cells(7, 0, 0, colors, chars);
    EXPECT_EQ(cell(7, 0), 0x0720);
    // Only attributes change here: the characters stay, including the NUL, and the third cell
    // keeps 0x0F because the count is two.
    vid_fill_attrs(5, 79, 2, 253);
    EXPECT_EQ(cell(5, 79), 0x7F00 | 'a');
    EXPECT_EQ(cell(6, 0), 0x7F00);
    EXPECT_EQ(cell(6, 1), 0x0F00 | 'c');
    uint8_t buf[6] = {};
    vid_read_cells(5, 79, buf, 3);
    const uint8_t expect[] = {'a', 0x7F, 0, 0x7F, 'c', 0x0F};
    EXPECT_EQ(0, std::memcmp(buf, expect, 6));
    // Raw cells carry finished attribute bytes, not indexes: the 0x0F in the buffer arrives on the
    // screen as 0x0F.
    vid_write_raw(20, 0, expect, 3);
    EXPECT_EQ(cell(20, 2), 0x0F00 | 'c');
    screen_close();
}

TEST_F(ScreenTest, SaveAndRestoreRectIsBitForBit) {
    screen_open(0);
    paint_pattern();
    auto before = screen_bytes();
    // Columns 70 to 84 are saved, so the last five cells of each line are columns 0 to 4 of the
    // row below.
    SavedRect* r = screen_save_rect(3, 70, 15, 4); // runs past column 79 like the primitives
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 15);
    EXPECT_EQ(r->height, 4);
    EXPECT_EQ(r->cells[0], before[(3 * 80 + 70) * 2]);
    // Wipes the whole page first, so the pattern found afterwards can only come from the restore.
    screen_fill_rect(0, 0, 80, 25, ' ', 250);
    screen_restore_rect(r);
    auto after = screen_bytes();
    for (int row = 3; row < 7; ++row)
        for (int c = 70; c < 85; ++c) {
            // The same linear offset as the primitives use: row 3, column 84 is cell 324, which is
            // row 4, column 4.
            const auto off = static_cast<std::size_t>(row * 80 + c) * 2;
            ASSERT_EQ(after[off], before[off]);
            ASSERT_EQ(after[off + 1], before[off + 1]);
        }
    screen_restore_rect(nullptr); // does nothing
    screen_close();
}

TEST_F(ScreenTest, SaveRectFreesEverythingWhenMemoryRunsOut) {
    screen_open(0);
    // Null is expected whether the first or the second allocation fails, so a save that got only
    // part of its memory must not hand back a half-built rectangle.
    for (long nth : {1L, 2L}) {
        far_fail_at(nth);
        EXPECT_EQ(screen_save_rect(0, 0, 80, 25), nullptr) << nth;
        // Zero switches the forced failure off again, so it cannot hit a later allocation.
        far_fail_at(0);
    }
    screen_close();
}

TEST_F(ScreenTest, CloseWithoutSaveLeavesBlankScreenAndStartCursorLines) {
    paint_pattern();
    // Set before opening, because screen_open records the lines that screen_close puts back.
    bios_set_cursor_lines(0x0507);
    screen_open(0);
    vid_write_string(10, 10, 252, "hello");
    screen_close();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(cell(i / 80, i % 80), 0x0720) << i;
    // Starting from -1 makes sure that the zeros checked below were written by cursor_get_pos.
    int16_t row = -1, col = -1;
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(cursor_get_lines(), 0x0507);
}

TEST_F(ScreenTest, CloseWithSaveBringsBackScreenCursorAndConsoleState) {
    // Screen, cursor, console window and attribute are all set before screen_open(1), which is the
    // moment they are recorded.
    paint_pattern();
    auto before = screen_bytes();
    bios_set_cursor_pos(12, 34);
    con_window(2, 3, 40, 20);
    con_text_attr(0x1E);
    screen_open(1);
    // Saving does not keep the old picture in view: the screen is still cleared, and the console
    // window is widened from column 40 to 80.
    EXPECT_EQ(cell(0, 0), 0x0720);
    EXPECT_EQ(con_get_text_info().win_right, 80);
    vid_write_string(10, 10, 252, "hello");
    screen_close();
    EXPECT_EQ(screen_bytes(), before);
    int16_t row = -1, col = -1;
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 34);
    ConsoleTextInfo ti = con_get_text_info();
    EXPECT_EQ(ti.win_left, 2);
    EXPECT_EQ(ti.win_bottom, 20);
    EXPECT_EQ(ti.attribute, 0x1E);
}

// Row and column are checked as one number, row * 100 + col: 0 is the home position and 79 is the
// end of the top row, where a hidden cursor is parked.
TEST_F(ScreenTest, ClearParksOrHomesTheCursorByShape) {
    screen_open(0);
    cursor_underline();
    cursor_set_pos(5, 5);
    screen_clear();
    int16_t row, col;
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row * 100 + col, 0);
    cursor_off();
    // cursor_off has already parked the cursor, so it is moved away again to show that the clear
    // itself parks it.
    cursor_set_pos(5, 5);
    screen_clear();
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row * 100 + col, 79);
    screen_close();
}

using CursorTest = MachineTest;

TEST_F(CursorTest, ShapesByModeAndOutOfRangeNumbers) {
    struct Case {
        const char* mode;
        int16_t shape;
        int16_t answer;
        uint16_t lines;
    };
    const Case cases[] = {
        {"3", 1, 1, 0x0607}, {"3", 2, 2, 0x0407},  {"3", 3, 3, 0x0007}, {"3", 0, 0, 0x2020},
        {"3", 7, 1, 0x0607}, {"3", -5, 1, 0x0607}, {"7", 1, 1, 0x0C0D}, {"7", 2, 2, 0x070D},
        {"7", 3, 3, 0x000D}, {"7", 0, 0, 0x2020},
    };
    for (const auto& c : cases) {
        boot(c.mode);
        EXPECT_EQ(cursor_shape(), -1);
        cursor_set_shape(c.shape);
        EXPECT_EQ(cursor_shape(), c.answer) << c.mode << " " << c.shape;
        EXPECT_EQ(cursor_get_lines(), c.lines) << c.mode << " " << c.shape;
    }
}

// Hiding moves the cursor to row 0, column 79 and forgets where it was. Code that needs the
// position back has to use cursor_save and cursor_restore.
TEST_F(CursorTest, HidingParksAndShowingDoesNotMoveBack) {
    cursor_set_pos(10, 20);
    cursor_off();
    int16_t row, col;
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 79);
    cursor_underline();
    cursor_get_pos(&row, &col);
    EXPECT_EQ(col, 79);
}

TEST_F(CursorTest, RestoreProgramsSavedShapeButKeepsShapeNumber) {
    cursor_half_block();
    cursor_set_pos(7, 8);
    cursor_save();
    cursor_off();
    cursor_restore();
    int16_t row, col;
    cursor_get_pos(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 8);
    EXPECT_EQ(cursor_get_lines(), 0x0407);
    EXPECT_EQ(cursor_shape(), 0);
}

TEST_F(CursorTest, RestoreInitialUsesLinesRecordedByOpen) {
    bios_set_cursor_lines(0x0105);
    screen_open(0);
    // Programs other lines first, so that 0x0105 can only come from the value recorded at opening.
    cursor_underline();
    cursor_restore_initial();
    EXPECT_EQ(cursor_get_lines(), 0x0105);
    screen_close();
}

TEST_F(CursorTest, TextHelpers) {
    screen_open(0);
    // Four characters on 80 columns start at (80 - 4) / 2 = 38.
    screen_center_text(3, 252, "abcd");
    EXPECT_EQ(cell(3, 38), 0x0F00 | 'a');
    screen_center_text(4, 252, nullptr);
    EXPECT_EQ(screen_char_at(3, 39), 'b');
    int16_t row, col;
    cursor_get_pos(&row, &col);
    // 339 is row 3, column 39, the cell just read: screen_char_at leaves the cursor there.
    EXPECT_EQ(row * 100 + col, 339);
    // The arguments are row, column, width and height, so this covers columns 5 to 7 of rows 10
    // and 11, and the checks look just outside it as well.
    screen_fill_rect(10, 5, 3, 2, '#', 251);
    EXPECT_EQ(cell(10, 5), 0x7000 | '#');
    EXPECT_EQ(cell(11, 7), 0x7000 | '#');
    EXPECT_EQ(cell(11, 8), 0x0720);
    EXPECT_EQ(cell(12, 5), 0x0720);
    screen_fill_rect(15, 0, 10, 2, '\0', 251); // NUL makes the row text empty
    EXPECT_EQ(cell(15, 0), 0x0720);
    screen_close();
}

} // namespace
