// Ready-made windows: title and status windows, the one-line message, the yes/no question and
// the three gauges.
#include "support/golden.h"
#include "window_fixture.h"
#include "window_model.h"

#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "screen/program_help.h"
#include "screen/windraw.h"
#include "screen/winready.h"

#include <string>
#include <vector>

// The test's help handler: records the topics asked for and, when asked to, the
// screen at that moment.
std::vector<int16_t> g_help_topics;
bool g_capture = false;
std::string g_help_screen;
namespace {

int16_t record_help(int16_t topic) {
    g_help_topics.push_back(topic);
    if (g_capture) g_help_screen = golden_screen();
    return 0;
}

struct ReadyTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        g_help_topics.clear();
        program_help_set_handler(record_help);
    }
    void TearDown() override {
        program_help_set_handler(nullptr);
        WindowTest::TearDown();
    }
};

// Keys are queued before the call under test because that call waits for them. The queue has to
// end with a key that finishes the wait. In a key word the low byte is the character: 0x1559 holds
// 0x59, 'Y'.
void type(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys)
        kbd_host_push(k);
}

// Reads the window's own buffer, not the screen, so columns count from the inside of the frame.
// Rows lie buf_cols apart with no terminator, hence the explicit length.
std::string buf_row(const Window* w, int row) {
    return std::string(w->chars + row * w->buf_cols, w->buf_cols);
}

TEST_F(ReadyTest, BannerLinesAreCentredLeftOrRightAligned) {
    struct Case {
        int16_t which;
        const char* line1;
        const char* line2;
        // The frame takes two rows, so one line of text gives 3 and two lines give 4. The status
        // window ends on the last of 25 rows: 22 + 3 or 21 + 4.
        int rows, top;
        int col1, len1; // where line 1's text lies in buffer row 0
        int col2, len2;
    };
    // The columns fit 78 cells inside the frame. "Centred" has 7 letters: (78 - 7) / 2 = 35. A
    // right-aligned text of 5 starts at 78 - 5 = 73 on the second line, but at 72 on the first,
    // which keeps one more cell free.
    const Case cases[] = {
        {1, "Centred", nullptr, 3, 0, 35, 7, 0, 0},
        {1, "Centred", "", 3, 0, 35, 7, 0, 0},
        {2, "\\Left", "Right\\", 4, 21, 0, 4, 73, 5},
        {2, "Right\\", "\\Left", 4, 21, 72, 5, 0, 4},
        {1, "\\", "\\", 4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Every case needs new banner windows, since an existing one keeps its height: the last
        // case expects 4 rows and would otherwise meet the 3-row title window of the first.
        open();
        win_repaint_all();
        // The banner gets writable copies, so a change made to the caller's text would show in the
        // comparison further down.
        char line1[40], line2[40];
        std::snprintf(line1, sizeof line1, "%s", c.line1);
        std::snprintf(line2, sizeof line2, "%s", c.line2 ? c.line2 : "");
        // A null second line is passed on as null, so that null and the empty string are tried
        // separately; both must give a 3-row window.
        win_banner(c.which, line1, c.line2 ? line2 : nullptr);
        Window* w = c.which == 1 ? title_window : status_window;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->height, c.rows) << c.line1;
        EXPECT_EQ(w->row, c.top) << c.line1;
        EXPECT_EQ(w->col, 0);
        EXPECT_EQ(w->width, 80);
        EXPECT_EQ(w->kind, WIN_KIND_DOUBLE);
        EXPECT_EQ(w->depth, c.which == 1 ? WIN_DEPTH_TITLE : WIN_DEPTH_STATUS);
        const std::string r0 = buf_row(w, 0);
        EXPECT_EQ(r0.find_first_not_of(' '),
                  c.len1 ? static_cast<std::size_t>(c.col1) : std::string::npos)
            << c.line1;
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which equals col1 +
        // len1 for the lone backslash.
        EXPECT_EQ(r0.find_last_not_of(' ') + 1, static_cast<std::size_t>(c.col1 + c.len1))
            << c.line1;
        // A length of 0 skips this check, because a 3-row window has no second text row to read.
        if (c.len2) {
            const std::string r1 = buf_row(w, 1);
            EXPECT_EQ(r1.find_first_not_of(' '), static_cast<std::size_t>(c.col2)) << c.line2;
            EXPECT_EQ(r1.find_last_not_of(' ') + 1, static_cast<std::size_t>(c.col2 + c.len2));
        }
        // The caller's texts are left as they were, backslashes included.
        EXPECT_STREQ(line1, c.line1);
        if (c.line2) {
            EXPECT_STREQ(line2, c.line2);
        }
        EXPECT_EQ(model_mismatch(), "") << c.line1;
    }
}

TEST_F(ReadyTest, BannerTakesConstantTextsAndAlignsTheSameEveryTime) {
    // The second pass uses the same literals again, so an alignment mark lost in the first would
    // show. The text has 11 letters and ends at the right edge: 78 - 11 = 67.
    for (int i = 0; i < 2; ++i) {
        win_banner(2, "Instructions", "Press a key\\");
        EXPECT_EQ(buf_row(status_window, 1).substr(67, 11), "Press a key");
    }
}

TEST_F(ReadyTest, BannerWindowsAreCreatedOnceAndKeepTheirSize) {
    win_banner(2, "one line", nullptr);
    Window* first = status_window;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->height, 3);
    EXPECT_EQ(first->row, 22);
    // Two lines are asked for, yet the window made for one line stays 3 rows high.
    win_banner(2, "now", "two lines");
    EXPECT_EQ(status_window, first);
    EXPECT_EQ(first->height, 3);
    EXPECT_EQ(buf_row(first, 0).find("now"), 37u); // cleared and rewritten
}

TEST_F(ReadyTest, ADestroyedBannerWindowIsForgottenAndMadeAgain) {
    win_banner(2, "first", nullptr);
    win_destroy(status_window);
    // Destroying the window has to clear the global pointer too, or the next banner would write to
    // a window that is gone.
    EXPECT_EQ(status_window, nullptr);
    win_banner(2, "again", nullptr);
    ASSERT_NE(status_window, nullptr);
    EXPECT_EQ(buf_row(status_window, 0).find("again"), 36u);
    EXPECT_EQ(status_window->depth, WIN_DEPTH_STATUS);
}

TEST_F(ReadyTest, TheTitleWindowPaintsTheDesktopAroundOtherWindows) {
    // The dialog exists before the title window, so painting the desktop has to go around it. 0xC9
    // is the corner of its double frame and 0xB1 the desktop pattern.
    Window* dialog = win_create("Dialog", 8, 20, 40, 8, 0, 0, 1, 1);
    win_banner(1, "The title", "\\a second line");
    EXPECT_EQ(model_mismatch(), ""); // the dialog is still on the screen
    EXPECT_EQ(ch_at(8, 20), 0xC9);
    EXPECT_EQ(ch_at(5, 0), 0xB1);
    EXPECT_EQ(dialog->depth, 1);
    win_banner(2, "Status", nullptr);
    expect_golden("banner", golden_screen());
}

TEST_F(ReadyTest, MessageWaitsForAKeyOtherThanF1) {
    // Each F1 asks for help and the wait goes on; the 'a' (0x61) ends it.
    type({KEY_F1, KEY_F1, 0x1E61});
    EXPECT_EQ(win_message("Insert the disk", 10, 20, 42), 1);
    EXPECT_EQ(g_help_topics, (std::vector<int16_t>{42, 42}));
    EXPECT_EQ(kbd_ready(), 0); // the key that ended it was taken
    for (int s = 1; s < WIN_SLOTS; ++s)
        EXPECT_EQ(window_slots[s], nullptr);
    EXPECT_EQ(ch_at(10, 20), 0xB1); // the window is gone from the screen
}

TEST_F(ReadyTest, ConfirmAnswersYesWithTheCharacterAndNoWithZero) {
    struct Case {
        std::vector<uint16_t> keys;
        int16_t result;
        std::vector<int16_t> help;
    };
    // The result is the typed character itself, so 'Y' and 'y' stay distinct and Enter gives 0x0D.
    // Escape, N, n and '-' (0x2D) give 0. Other keys are passed over, and F1 asks for help on
    // topic 7 without ending the question.
    const Case cases[] = {
        {{0x2D78, KEY_F2, 0x1559}, 'Y', {}}, // x and F2 are ignored
        {{0x1579}, 'y', {}},
        {{KEY_ENTER}, 0x0D, {}},
        {{0x0D2B}, '+', {}},
        {{KEY_ESCAPE}, 0, {}},
        {{KEY_F1, 0x314E}, 0, {7}},
        {{0x316E}, 0, {}},
        {{0x0C2D}, 0, {}},
        {{KEY_UP, 0x2D78, KEY_F1, KEY_F1, 0x1559}, 'Y', {7, 7}},
    };
    for (const Case& c : cases) {
        g_help_topics.clear();
        for (uint16_t k : c.keys)
            kbd_host_push(k);
        EXPECT_EQ(win_confirm("Continue?", 12, 30, 7), c.result);
        EXPECT_EQ(g_help_topics, c.help);
        // A key left in the queue would answer the next case's question.
        EXPECT_EQ(kbd_ready(), 0);
    }
    for (int s = 1; s < WIN_SLOTS; ++s)
        EXPECT_EQ(window_slots[s], nullptr);
}

TEST_F(ReadyTest, MessageAndConfirmFailWithoutAWindow) {
    // These 127 windows use up the room, so every later call that needs a new window has to report
    // failure.
    for (int i = 1; i <= 127; ++i)
        ASSERT_NE(win_create(nullptr, 0, 0, 3, 3, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(win_message("no room", 5, 5, 1), -1);
    EXPECT_EQ(win_confirm("no room", 5, 5, 1), -1);
    EXPECT_EQ(progress_open(5), nullptr);
    EXPECT_EQ(progress_ticks(PROGRESS_OPEN, 5, 20), -1);
    // After a failed open no gauge exists, so stepping fails as well.
    EXPECT_EQ(progress_ticks(PROGRESS_STEP, 5, 0), -1);
    EXPECT_EQ(progress_value(PROGRESS_OPEN, 5, 100), -1);
    EXPECT_EQ(progress_value(PROGRESS_STEP, 5, 50), -1);
    EXPECT_EQ(progress_add(PROGRESS_OPEN, 5, 100), -1);
    EXPECT_EQ(progress_add(PROGRESS_STEP, 5, 10), -1);
    EXPECT_EQ(progress_add(PROGRESS_CLOSE, 5, 0), -1);
}

// F1 asks for help while the window is up: the help function keeps the screen it sees.
TEST_F(ReadyTest, MessageAndConfirmScreens) {
    win_banner(1, "Installation", nullptr);
    g_capture = true;
    // F1 makes the help function take the picture while the window is still up; the second key
    // then ends the wait.
    type({KEY_F1, KEY_ESCAPE});
    EXPECT_EQ(win_message("Please insert the disk in drive A:", 10, 20, 3), 1);
    expect_golden("message", g_help_screen);
    type({KEY_F1, 0x1559});
    EXPECT_EQ(win_confirm("Replace it (Y/N)?", -1, -1, 4), 'Y');
    expect_golden("confirm", g_help_screen);
    g_capture = false;
    EXPECT_EQ(g_help_topics, (std::vector<int16_t>{3, 4}));
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(ReadyTest, GaugeWindowAndBar) {
    win_repaint_all();
    Window* g = progress_open(12);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, WIN_KIND_PLAIN);
    EXPECT_EQ(g->row, 12);
    EXPECT_EQ(g->col, 8);
    EXPECT_EQ(g->width, 65);
    EXPECT_EQ(g->height, 1);
    EXPECT_EQ(g->view_cols, 65);
    EXPECT_EQ(g->depth, 1);
    // The 65 columns are 7 for the left label, 50 for the bar and 8 for the right label. The bar
    // therefore starts at screen column 8 + 7 = 15.
    EXPECT_EQ(text_at(12, 8, 65), " START " + std::string(50, ' ') + " FINISH ");
    // A bar length must lie between 1 and 50; 0 and 51 are refused.
    EXPECT_EQ(progress_bar(g, 0), -1);
    EXPECT_EQ(progress_bar(g, 51), -1);
    EXPECT_EQ(progress_bar(nullptr, 5), -1);
    EXPECT_EQ(progress_bar(g, 20), 0);
    EXPECT_EQ(progress_bar(g, 10), 0); // a bar never shrinks
    // 21 cells are read to show that the bar stops after 20, the shorter request having changed
    // nothing.
    EXPECT_EQ(text_at(12, 15, 21), std::string(20, '\xDB') + " ");
    EXPECT_EQ(attr_at(12, 15), color_attr[color_palette[8 * COLOR_ROLE_GAUGE + 4]]);
    EXPECT_EQ(attr_at(12, 8), color_attr[color_palette[8 * COLOR_ROLE_GAUGE + 6]]);
    EXPECT_EQ(model_mismatch(), "");
}

// Counts filled cells in columns 15 to 64, the 50 cells of the bar. It takes the row only, so the
// gauge must stand at its usual column.
int bar_cells(int row) {
    int n = 0;
    for (int c = 15; c < 65; ++c)
        n += ch_at(row, c) == 0xDB;
    return n;
}

TEST_F(ReadyTest, TicksGaugeStepsTheBar) {
    struct Case {
        int32_t total;
        int steps;
        int want;
    };
    // With a total of 100 a cell stands for 2 steps and appears at the first of them: steps 1 and
    // 2 give 1 cell, step 3 gives 2. With 1000 it stands for 20, so step 41 starts the third. With
    // 20 a step adds one cell, not more, so 20 steps fill only 20 of 50.
    const Case cases[] = {{20, 1, 1},  {20, 20, 20}, {20, 60, 50},   {100, 1, 1},
                          {100, 2, 1}, {100, 3, 2},  {100, 100, 50}, {1000, 41, 3}};
    for (const Case& c : cases) {
        // Opening again without a close starts the count afresh.
        ASSERT_EQ(progress_ticks(PROGRESS_OPEN, 9, c.total), 0);
        for (int i = 0; i < c.steps; ++i)
            progress_ticks(PROGRESS_STEP, 9, 0);
        EXPECT_EQ(bar_cells(9), c.want) << c.total << " x " << c.steps;
    }
    // With a total of 20 every step adds a cell until 50.
    progress_ticks(PROGRESS_OPEN, 9, 20);
    for (int i = 1; i <= 55; ++i) {
        progress_ticks(PROGRESS_STEP, 9, 0);
        ASSERT_EQ(bar_cells(9), std::min(i, 50)) << i;
    }
    EXPECT_EQ(progress_ticks(PROGRESS_CLOSE, 9, 0), 0);
    // One close follows nine opens, so empty slots also show that each replaced gauge was
    // destroyed.
    for (int s = 1; s < WIN_SLOTS; ++s)
        EXPECT_EQ(window_slots[s], nullptr);
}

TEST_F(ReadyTest, ValueAndAddGaugesScaleToTheirTotals) {
    win_repaint_all();
    ASSERT_EQ(progress_value(PROGRESS_OPEN, 5, 200), 0);
    EXPECT_EQ(progress_value(PROGRESS_STEP, 5, 1), -1); // 0.25 + 0.5: a bar of 0 cells
    EXPECT_EQ(progress_value(PROGRESS_STEP, 5, 2), 0);  // 1 cell
    EXPECT_EQ(bar_cells(5), 1);
    // 50 * 101 / 200 + 0.5 is 25.75, cut to 25 cells.
    EXPECT_EQ(progress_value(PROGRESS_STEP, 5, 101), 0);
    EXPECT_EQ(bar_cells(5), 25);
    EXPECT_EQ(progress_value(PROGRESS_STEP, 5, 5000), 0);
    EXPECT_EQ(bar_cells(5), 50);
    // A second open replaces the first gauge.
    ASSERT_EQ(progress_value(PROGRESS_OPEN, 6, 0), 0); // a total of 0 counts as 1
    // The desktop shows again where the replaced gauge stood.
    EXPECT_EQ(ch_at(5, 8), 0xB1);
    EXPECT_EQ(progress_value(PROGRESS_STEP, 6, 1), 0);
    EXPECT_EQ(bar_cells(6), 50);
    progress_value(PROGRESS_CLOSE, 6, 0);

    EXPECT_EQ(progress_add(PROGRESS_STEP, 7, 5), -1); // none open
    ASSERT_EQ(progress_add(PROGRESS_OPEN, 7, 1000), 0);
    // Amounts add up between calls: 100 of 1000 is 5 cells, and 300 more makes 400, which is 20
    // cells.
    EXPECT_EQ(progress_add(PROGRESS_STEP, 7, 100), 0);
    EXPECT_EQ(bar_cells(7), 5);
    EXPECT_EQ(progress_add(PROGRESS_STEP, 7, 300), 0);
    EXPECT_EQ(bar_cells(7), 20);
    EXPECT_EQ(progress_add(PROGRESS_STEP, 7, 0x7FFFFFFF), 0); // no wrap to "none open"
    EXPECT_EQ(bar_cells(7), 50);
    EXPECT_EQ(progress_add(PROGRESS_CLOSE, 7, 0), 0);
    EXPECT_EQ(progress_add(PROGRESS_CLOSE, 7, 0), -1);
    EXPECT_EQ(ch_at(7, 8), 0xB1);
    // The three gauges are independent.
    progress_ticks(PROGRESS_OPEN, 2, 20);
    progress_value(PROGRESS_OPEN, 4, 10);
    progress_add(PROGRESS_OPEN, 6, 10);
    // All three are open before any is stepped, so shared state would give wrong lengths.
    progress_ticks(PROGRESS_STEP, 2, 0);
    progress_value(PROGRESS_STEP, 4, 5);
    progress_add(PROGRESS_STEP, 6, 10);
    EXPECT_EQ(bar_cells(2), 1);
    EXPECT_EQ(bar_cells(4), 25);
    EXPECT_EQ(bar_cells(6), 50);
    expect_golden("gauges", golden_screen());
}

} // namespace
