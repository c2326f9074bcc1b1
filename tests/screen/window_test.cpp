// The window manager: creation, the table of windows, buffers, scrolling, moving, and running
// out of slots and memory.
#include "window_fixture.h"

#include "platform/heap.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include <cstring>
#include <string>

namespace {

using WindowManagerTest = WindowTest;

// The buffer is one flat block, row after row, with no terminator between rows, so the length is
// passed explicitly: row 2 of a 15-column buffer is cells 30 to 44. The caller must pass a row
// below buf_rows.
std::string buf_row(const Window* w, int row) {
    return std::string(w->chars + row * w->buf_cols, w->buf_cols);
}

// The windows are created at depth 0, so only the record and its buffers are checked. The frame
// takes two columns and two rows, the text area is what remains, and the buffer is at least as
// large as that area. A title of 30 characters needs a width of 36. A row and column of -1 centre
// the window: height 7 gives (25 - 7) / 2 = 9 and width 44 gives (80 - 44) / 2 = 18.
TEST_F(WindowManagerTest, CreateSizesPlacesAndClears) {
    static const char kTitle30[] = "A title of exactly thirty ch.."; // 30 characters
    // sizeof counts the closing zero, so 31 means 30 visible characters; the expected width of 36
    // rests on this length.
    static_assert(sizeof kTitle30 == 31);
    struct Case {
        const char* title;
        int16_t row, col, width, height, buf_cols, buf_rows;
        int16_t want_row, want_col, want_width, want_view_cols, want_view_rows, want_buf_cols,
            want_buf_rows;
    };
    const Case cases[] = {
        {kTitle30, 2, 3, 20, 5, 0, 0, 2, 3, 36, 34, 3, 34, 3},       // widened by the title
        {nullptr, -1, -1, 44, 7, 0, 0, 9, 18, 44, 42, 5, 42, 5},     // centred
        {"", -1, -1, 45, 8, 0, 0, 8, 17, 45, 43, 6, 43, 6},          // centring rounds down
        {"Ab", 0, 0, 10, 6, 30, 50, 0, 0, 10, 8, 4, 30, 50},         // a larger buffer
        {"Ab", 0, 0, 10, 6, 3, 2, 0, 0, 10, 8, 4, 8, 4},             // raised to the text area
        {nullptr, -1, -1, 90, 31, 0, 0, -3, -5, 90, 88, 29, 88, 29}, // bigger than the screen
        {nullptr, 4, 4, 1, 1, 0, 0, 4, 4, 6, 4, 0, 4, 0}, // at least 6 wide, no text rows
    };
    for (const Case& c : cases) {
        Window* w =
            win_create(c.title, c.row, c.col, c.width, c.height, c.buf_cols, c.buf_rows, 3, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->row, c.want_row);
        EXPECT_EQ(w->col, c.want_col);
        EXPECT_EQ(w->width, c.want_width);
        EXPECT_EQ(w->height, c.height);
        EXPECT_EQ(w->view_cols, c.want_view_cols);
        EXPECT_EQ(w->view_rows, c.want_view_rows);
        EXPECT_EQ(w->buf_cols, c.want_buf_cols);
        EXPECT_EQ(w->buf_rows, c.want_buf_rows);
        EXPECT_EQ(w->title, c.title); // the caller's text, not a copy
        EXPECT_EQ(w->footer, nullptr);
        EXPECT_EQ(w->kind, WIN_KIND_NORMAL);
        EXPECT_EQ(w->markers, 0);
        EXPECT_EQ(w->depth, 0);
        EXPECT_EQ(w->scroll_row + w->scroll_col, 0);
        EXPECT_EQ(w->color_role, 3);
        EXPECT_EQ(window_slots[w->slot], w);
        // A window without text rows has a size of 0 and skips the loop, so the last case is
        // checked by its sizes alone.
        const std::size_t size = static_cast<std::size_t>(w->buf_cols) * w->buf_rows;
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_EQ(w->chars[i], ' ');
            // The attribute buffer holds colour indexes taken from the palette, not video
            // attributes. Entry 3 * 8 + 4 = 28 holds index 29, one more than its own position.
            ASSERT_EQ(w->attrs[i], 3 * 8 + 4 + 1); // attribute role 0 of colour role 3
        }
        win_destroy(w);
    }
}

// Both windows have the same place and size, so the unchanged screen must be compared before the
// second one is created. The depth of -5 is stored as 0, not kept as a negative number.
TEST_F(WindowManagerTest, NegativeDepthLeavesTheWindowHiddenAndOtherDepthsShowIt) {
    const auto before = screen_bytes();
    Window* hidden = win_create("x", 2, 2, 10, 4, 0, 0, 1, -5);
    EXPECT_EQ(hidden->depth, 0);
    EXPECT_EQ(screen_bytes(), before);
    Window* shown = win_create("y", 2, 2, 10, 4, 0, 0, 1, 1);
    EXPECT_EQ(shown->depth, 1);
    EXPECT_EQ(stacking[1], shown);
    EXPECT_EQ(ch_at(2, 2), 0xC9);
}

TEST_F(WindowManagerTest, AtMost127WindowsAndTheLowestFreeSlot) {
    // Entry 0 stays unused so that the index of a window here equals its slot number.
    Window* all[128] = {};
    for (int i = 1; i <= 127; ++i) {
        all[i] = win_create(nullptr, 0, 0, 4, 3, 0, 0, 1, 0);
        ASSERT_NE(all[i], nullptr) << i;
        EXPECT_EQ(all[i]->slot, i);
    }
    // One window is shown so that the refused creation is compared against a screen with something
    // on it. The refused window asks for depth 1 at the same corner and would cover it.
    win_show(all[7], 1);
    const auto screen = screen_bytes();
    // An argument of 0 arms no failure and restarts the count, so the count below speaks only for
    // the refused call and not for the 127 creations before it.
    far_fail_at(0);
    EXPECT_EQ(win_create("one too many", 0, 0, 20, 5, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(far_alloc_count(), 0); // refused before anything is allocated
    EXPECT_EQ(screen_bytes(), screen);
    // With the table full, this leaves a single slot to hand out. Slot 0 must stay empty even
    // then.
    win_destroy(all[50]);
    EXPECT_EQ(window_slots[50], nullptr);
    Window* again = win_create(nullptr, 0, 0, 4, 3, 0, 0, 1, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->slot, 50);
    EXPECT_EQ(window_slots[0], nullptr);
}

// win_create allocates the record, the characters and the colours; a failure at any of them
// leaves no window, no slot taken and the screen as it was.
TEST_F(WindowManagerTest, CreateOutOfMemoryAtEachAllocation) {
    // This window takes slot 1, hence the search for leftovers below begins at slot 2. It spans
    // rows 3 to 10 and columns 3 to 32 and the probe lies inside it, so any trace of a failed
    // probe would show in the screen comparison.
    Window* other = win_create("other", 3, 3, 30, 8, 0, 0, 1, 1);
    ASSERT_NE(other, nullptr);
    const auto screen = screen_bytes();
    far_fail_at(0);
    Window* probe = win_create("probe", 5, 5, 20, 6, 40, 10, 2, 1);
    // The number is measured on a creation that succeeds and then drives the loop, so each of the
    // three requests fails once in its turn.
    const long allocations = far_alloc_count();
    EXPECT_EQ(allocations, 3);
    win_destroy(probe);
    ASSERT_EQ(screen_bytes(), screen);
    for (long nth = 1; nth <= allocations; ++nth) {
        far_fail_at(nth);
        EXPECT_EQ(win_create("probe", 5, 5, 20, 6, 40, 10, 2, 1), nullptr) << nth;
        far_fail_at(0);
        EXPECT_EQ(screen_bytes(), screen) << nth;
        for (int s = 2; s < WIN_SLOTS; ++s)
            ASSERT_EQ(window_slots[s], nullptr) << nth;
        EXPECT_EQ(stacking[1], other);
    }
    // The sanitizer build's leak check at exit finds any block left behind.
}

TEST_F(WindowManagerTest, PutsAndSetColorCoordinatesAndResults) {
    struct Case {
        int16_t row, col, attr_role;
        const char* text;
        int16_t result;
        int want_row;     // buffer row written
        const char* want; // that row afterwards
    };
    // A 15 x 5 buffer (window 17 x 7), colour role 3.
    const Case cases[] = {
        {0, -1, 0, "0123456789ABCDEFGHIJ", WIN_OK, 0, "0123456789ABCDE"}, // longer than the row
        {1, 10, 0, "abcdefghij", WIN_OK, 1, "          abcde"},           // cut at the edge
        {1, 20, 0, "abcdefghij", WIN_ERR_ROOM, 1, "               "},
        {1, 15, 0, "abc", WIN_OK, 1, "               "},  // no room, nothing written
        {-1, -1, 1, "mid", WIN_OK, 2, "      mid      "}, // the middle row, centred
        {-7, -3, 2, "neg", WIN_OK, 0, "neg            "}, // other negatives count as 0
        {4, 0, 3, "last", WIN_OK, 4, "last           "},
        {5, 0, 0, "below", WIN_ERR_ROW, 4, "               "},
        {0, 0, 4, "wide", WIN_ERR_ATTR, 0, "               "},
        {0, 0, 12, "wide", WIN_ERR_ATTR, 0, "               "},
        {0, 0, -1, "neg", WIN_ERR_ATTR, 0, "               "},
    };
    for (const Case& c : cases) {
        // A new window for each case supplies the blank buffer that the rows of spaces in the
        // table depend on.
        Window* w = win_create(nullptr, 0, 0, 17, 7, 0, 0, 3, 0);
        EXPECT_EQ(win_puts(w, c.row, c.col, c.attr_role, c.text), c.result) << c.text;
        EXPECT_EQ(buf_row(w, c.want_row), c.want) << c.text << " " << c.row << "," << c.col;
        if (c.result == WIN_OK) {
            const std::string row = buf_row(w, c.want_row);
            // The colour is checked at the first written cell. For "mid" that is cell 2 * 15 + 6 =
            // 36, which must hold palette entry 29. Text that started at the edge wrote nothing,
            // so there is no cell to check.
            const std::size_t at = row.find_first_not_of(' ');
            if (at != std::string::npos) {
                EXPECT_EQ(w->attrs[static_cast<std::size_t>(c.want_row * 15) + at],
                          color_palette[3 * 8 + 4 + c.attr_role]);
            }
        }
        win_destroy(w);
    }
    EXPECT_EQ(win_puts(nullptr, 0, 0, 0, "x"), WIN_ERR_NULL);
    EXPECT_EQ(win_set_color(nullptr, 0, 0, 1, 0), WIN_ERR_NULL);
}

// A window one row high has a buffer of no rows: nothing can be written, not even its middle row.
TEST_F(WindowManagerTest, ABufferWithoutRowsTakesNoText) {
    // The middle of 0 rows would be row 0, which is not below a row count of 0, so even -1 must
    // end in WIN_ERR_ROW rather than a write outside the buffer.
    Window* w = win_create(nullptr, 3, 3, 20, 1, 0, 0, 1, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->buf_rows, 0);
    EXPECT_EQ(win_puts(w, -1, 0, 0, "text"), WIN_ERR_ROW);
    EXPECT_EQ(win_puts(w, 0, 0, 0, "text"), WIN_ERR_ROW);
    EXPECT_EQ(win_set_color(w, -1, 0, 3, 0), WIN_ERR_ROW);
}

TEST_F(WindowManagerTest, WideAttributeRolesOnlyForColourRole15) {
    // The entries of role 15 start at 15 * 8 + 4 = 124, and twelve of them reach 135, running
    // through the eight entries of role 16. A width of 14 leaves 12 text columns, one for each
    // attribute role.
    Window* wide = win_create(nullptr, 0, 0, 14, 3, 0, 0, COLOR_ROLE_WIDE, 0);
    for (int16_t a = 0; a < 12; ++a) {
        ASSERT_EQ(win_puts(wide, 0, a, a, "x"), WIN_OK);
        EXPECT_EQ(wide->attrs[a], 124 + a + 1) << a; // entry 124 + a of the palette
    }
    EXPECT_EQ(win_puts(wide, 0, 0, 12, "x"), WIN_ERR_ATTR);
    Window* narrow = win_create(nullptr, 0, 0, 12, 3, 0, 0, 14, 0);
    EXPECT_EQ(win_puts(narrow, 0, 0, 5, "x"), WIN_ERR_ATTR);
    EXPECT_EQ(win_set_color(narrow, 0, 0, 3, 5), WIN_ERR_ATTR);
}

TEST_F(WindowManagerTest, SetColorRecoloursARunOnly) {
    Window* w = win_create(nullptr, 0, 0, 17, 7, 0, 0, 3, 0);
    // The text has 16 characters and the row 15, so the last one is cut. The copy to compare with
    // is therefore read back from the buffer, not taken from the literal.
    win_puts(w, 2, 0, 0, "keep these chars");
    const std::string chars = buf_row(w, 2);
    const uint8_t role0 = color_palette[3 * 8 + 4], role2 = color_palette[3 * 8 + 6];
    struct Case {
        int16_t row, col, length;
        int16_t result;
        int first, count; // recoloured cells of row 2
    };
    // A run of 5 at column -1 is centred at (15 - 5) / 2 = 5, and a run of 10 from column 12 is
    // cut to 3 cells. A negative length succeeds and recolours nothing.
    const Case cases[] = {
        {2, 3, 4, WIN_OK, 3, 4},        {2, -1, 5, WIN_OK, 5, 5},     {2, 12, 10, WIN_OK, 12, 3},
        {2, 16, 1, WIN_ERR_ROOM, 0, 0}, {9, 0, 1, WIN_ERR_ROW, 0, 0}, {2, 0, -4, WIN_OK, 0, 0},
    };
    for (const Case& c : cases) {
        // Resetting the row keeps the colours of one case from counting in the next.
        std::memset(w->attrs + 2 * 15, role0, 15);
        EXPECT_EQ(win_set_color(w, c.row, c.col, c.length, 2), c.result);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(w->attrs[2 * 15 + i], i >= c.first && i < c.first + c.count ? role2 : role0)
                << c.col << " cell " << i;
        EXPECT_EQ(buf_row(w, 2), chars);
    }
}

TEST_F(WindowManagerTest, ScrollStopsAtTheBufferEdges) {
    struct Case {
        int16_t command, amount;
        int start_row, start_col, want_row, want_col;
    };
    // A buffer of 50 x 30 shown 20 x 10 at a time.
    const Case cases[] = {
        {WIN_SCROLL_DOWN, 100, 0, 0, 20, 0},
        {WIN_SCROLL_DOWN, 5, 3, 0, 8, 0},
        {WIN_SCROLL_DOWN, 17, 3, 0, 20, 0},
        {WIN_SCROLL_UP, 5, 20, 0, 15, 0},
        {WIN_SCROLL_UP, 100, 20, 0, 0, 0},
        {WIN_SCROLL_RIGHT, 100, 0, 0, 0, 30},
        {WIN_SCROLL_RIGHT, 4, 0, 6, 0, 10},
        {WIN_SCROLL_LEFT, 4, 0, 2, 0, 0},
        {WIN_SCROLL_HOME, 1, 9, 9, 0, 0},
        {WIN_SCROLL_END, 1, 0, 0, 20, 30},
        {WIN_SCROLL_DOWN, 0, 4, 4, 4, 4},
        {WIN_SCROLL_UP, -3, 4, 4, 4, 4},
        {9, 1, 4, 4, 4, 4},
    };
    Window* w = win_create(nullptr, 0, 0, 22, 12, 50, 30, 1, 0);
    for (const Case& c : cases) {
        // Setting the offsets directly lets each case start from its own position instead of where
        // the last one ended.
        w->scroll_row = static_cast<uint16_t>(c.start_row);
        w->scroll_col = static_cast<uint16_t>(c.start_col);
        win_scroll(w, c.command, c.amount);
        EXPECT_EQ(w->scroll_row, c.want_row) << c.command << " by " << c.amount;
        EXPECT_EQ(w->scroll_col, c.want_col) << c.command << " by " << c.amount;
    }
    EXPECT_EQ(win_scroll(nullptr, WIN_SCROLL_DOWN, 1), WIN_ERR_NULL);
}

TEST_F(WindowManagerTest, ScrollRedrawsUnlessTheAmountIsBelowOne) {
    Window* w = win_create(nullptr, 2, 2, 22, 12, 50, 30, 1, 1);
    // The counter reveals a redraw even when the cells written look the same as before.
    const uint32_t drawn = win_cells_drawn();
    win_scroll(w, WIN_SCROLL_DOWN, 0);
    EXPECT_EQ(win_cells_drawn(), drawn); // nothing happens at all
    win_scroll(w, 0x20, 1);              // another command only redraws
    EXPECT_GT(win_cells_drawn(), drawn);
}

TEST_F(WindowManagerTest, MoveKeepsTheWholeWindowOnTheScreen) {
    struct Case {
        int16_t direction, distance;
        int16_t result;
        int want_row, want_col;
    };
    // A 20 x 8 window at row 5, column 10.
    const Case cases[] = {
        {WIN_MOVE_UP, 5, WIN_OK, 0, 10},     {WIN_MOVE_UP, 6, WIN_ERR_ROW, 5, 10},
        {WIN_MOVE_DOWN, 12, WIN_OK, 17, 10}, {WIN_MOVE_DOWN, 13, WIN_ERR_ROW, 5, 10},
        {WIN_MOVE_LEFT, 10, WIN_OK, 5, 0},   {WIN_MOVE_LEFT, 11, WIN_ERR_ROW, 5, 10},
        {WIN_MOVE_RIGHT, 50, WIN_OK, 5, 60}, {WIN_MOVE_RIGHT, 51, WIN_ERR_ROW, 5, 10},
        {WIN_MOVE_RIGHT, 0, WIN_OK, 5, 10},  {WIN_MOVE_UP, -1, WIN_ERR_ROW, 5, 10},
        {5, 1, WIN_ERR_ROW, 5, 10},
    };
    for (const Case& c : cases) {
        // Each case runs once hidden and once shown; a hidden window takes its new position
        // without any change to the screen.
        for (int16_t depth : std::initializer_list<int16_t>{0, 1}) {
            Window* w = win_create("m", 5, 10, 20, 8, 0, 0, 1, depth);
            const auto before = screen_bytes();
            EXPECT_EQ(win_move(w, c.direction, c.distance), c.result) << c.direction;
            EXPECT_EQ(w->row, c.want_row) << c.direction << " " << c.distance;
            EXPECT_EQ(w->col, c.want_col) << c.direction << " " << c.distance;
            if (c.result != WIN_OK || c.distance == 0 || depth == 0)
                EXPECT_EQ(screen_bytes(), before);
            else
                EXPECT_EQ(ch_at(c.want_row, c.want_col), 0xC9);
            win_destroy(w);
        }
    }
    EXPECT_EQ(win_move(nullptr, WIN_MOVE_UP, 1), WIN_ERR_NULL);
}

// Moving needs no memory and no free slot: it works with the far heap failing every request
// and with all 127 slots taken.
TEST_F(WindowManagerTest, MoveNeedsNoMemoryAndNoSlot) {
    // The comparison at the end covers the whole screen, so the desktop must be painted before the
    // window appears.
    win_repaint_all();
    Window* w = win_create("moving", 4, 4, 20, 6, 0, 0, 1, 1);
    for (int i = 2; i <= 127; ++i)
        ASSERT_NE(win_create(nullptr, 0, 0, 3, 3, 0, 0, 1, 0), nullptr);
    // This is armed only after the creations, which do need memory. The count of 0 then shows that
    // the move did not even ask for any.
    far_fail_at(1, true);
    EXPECT_EQ(win_move(w, WIN_MOVE_RIGHT, 3), WIN_OK);
    EXPECT_EQ(far_alloc_count(), 0);
    far_fail_at(0);
    EXPECT_EQ(w->col, 7);
    EXPECT_EQ(ch_at(4, 7), 0xC9);
    EXPECT_EQ(ch_at(4, 4), 0xB1); // the place it left shows the desktop again
    // The same window drawn at its new place from scratch looks the same.
    const auto moved = screen_bytes();
    win_repaint_all();
    EXPECT_EQ(screen_bytes(), moved);
}

TEST_F(WindowManagerTest, DestroyHidesFreesTheSlotAndForgetsTheActiveWindow) {
    Window* back = win_create("back", 2, 2, 30, 10, 0, 0, 1, 1);
    // Both windows ask for depth 1, so this one pushes the first to depth 2. Destroying it must
    // bring the first back to depth 1.
    Window* front = win_create("front", 4, 6, 30, 10, 0, 0, 1, 1);
    EXPECT_EQ(active_window, front);
    // The slot number is saved because the record must not be read after win_destroy.
    const int slot = front->slot;
    win_destroy(front);
    EXPECT_EQ(window_slots[slot], nullptr);
    EXPECT_EQ(stacking[1], back);
    EXPECT_EQ(active_window, back);
    EXPECT_EQ(ch_at(2, 2), 0xC9); // the window behind is active again: double frame
    // This was the front window's lower right corner, row 4 + 9 and column 6 + 29. It lies outside
    // the other window and its shadow, so the desktop returns.
    EXPECT_EQ(ch_at(13, 35), 0xB1);
    // There is no result to check here: both calls must simply return when given null.
    win_destroy(nullptr);
    win_clear(nullptr);
}

} // namespace
