// Golden screens of windows: the kinds, titles, footers and markers, shadows, stacking, moving,
// scrolling, the six colour schemes and the monochrome mode.
#include "support/golden.h"
#include "window_fixture.h"
#include "window_model.h"

#include "screen/window.h"
#include "screen/windraw.h"

#include <string>

namespace {

using GoldenTest = WindowTest;

// Writes the text to every row of the buffer, not only to the rows in view, from column 0 in
// attribute role 0.
void fill(Window* w, const char* text) {
    for (int r = 0; r < w->buf_rows; ++r)
        win_puts(w, static_cast<int16_t>(r), 0, 0, text);
}

// Compares the screen with the window model first and then with the stored picture. Both are
// non-fatal, so a mismatch with the model still lets the golden comparison run and report.
void check(const char* name) {
    EXPECT_EQ(model_mismatch(), "") << name;
    expect_golden(name, golden_screen());
}

// One window of each kind on one screen. Where a kind other than the default is wanted, it is set
// before win_show, so that the window is shown with the right frame.
TEST_F(GoldenTest, Kinds) {
    win_repaint_all();
    Window* k0 = win_create("Kind 0", 1, 2, 34, 7, 0, 0, 3, 0);
    k0->kind = WIN_KIND_DOUBLE;
    win_puts(k0, 0, 1, 0, "always the double frame");
    win_show(k0, 4);
    Window* k8 = win_create("Kind 8", 1, 42, 34, 7, 0, 0, 3, 0);
    k8->kind = WIN_KIND_SINGLE;
    win_puts(k8, 0, 1, 0, "always single, with a shadow");
    win_show(k8, 3);
    Window* k1b = win_create("Kind 1 behind", 11, 2, 34, 7, 0, 0, 3, 2);
    win_puts(k1b, 0, 1, 0, "single while not active");
    // These two keep the kind they were created with. Only the last argument, 1 here and 2 above,
    // makes one active and the other not, and the frame follows from that.
    Window* k1 = win_create("Kind 1 active", 11, 42, 34, 7, 0, 0, 3, 1);
    win_puts(k1, 0, 1, 0, "double while active");
    Window* k4 = win_create(nullptr, 20, 10, 62, 4, 0, 0, 7, 0);
    k4->kind = WIN_KIND_PLAIN;
    // Without a frame the outer size has to shrink to the text area, otherwise the window would
    // still count the border cells as its own.
    k4->width = static_cast<int16_t>(k4->view_cols);
    k4->height = static_cast<int16_t>(k4->view_rows);
    win_puts(k4, 0, 0, 2, "Kind 4: no frame, no shadow, the text area is the window");
    win_puts(k4, 1, 0, 0, "second row of kind 4");
    win_show(k4, 5);
    check("kinds");
}

// The three titles cover growing, centring and cutting. The second window is 40 wide from column
// -14, so 26 of its cells, columns 0 to 25, are on the screen.
TEST_F(GoldenTest, LongTitles) {
    win_repaint_all();
    // 30 characters in a width of 20: the window grows to 36.
    Window* a = win_create("A title of exactly thirty ch..", 2, 4, 20, 6, 0, 0, 8, 1);
    EXPECT_EQ(a->width, 36);
    // Off the left edge the title is centred in the cells that are on the screen.
    EXPECT_NE(win_create("Centred in what shows", 10, -14, 40, 6, 0, 0, 9, 2), nullptr);
    // Wider than the screen: neither side border shows, the title is cut to fit.
    EXPECT_NE(
        win_create(
            "A title far too long to fit on any screen line at all, however wide the window is", 18,
            -1, 20, 5, 0, 0, 10, 3),
        nullptr);
    check("long_titles");
}

TEST_F(GoldenTest, FootersAndMarkers) {
    win_repaint_all();
    Window* lr = win_create("Left and right", 1, 2, 50, 7, 0, 0, 8, 3);
    lr->markers = WIN_MARK_MORE_LEFT | WIN_MARK_MORE_RIGHT;
    lr->footer = "A footer that the markers keep short";
    fill(lr, "item   item   item   item   item   item   item");
    // Setting markers and footer only stores values in the window; win_draw is what brings them to
    // the screen.
    win_draw(lr);
    Window* ud = win_create("Up and down", 9, 40, 30, 8, 0, 0, 11, 2);
    ud->markers = WIN_MARK_MORE_UP | WIN_MARK_MORE_DOWN;
    ud->footer = "F1=Help";
    fill(ud, "line of a longer list");
    win_draw(ud);
    Window* f = win_create("Footer only", 14, 4, 30, 6, 0, 0, 18, 1);
    f->footer = "Esc=Cancel";
    win_draw(f);
    check("footers_markers");
}

TEST_F(GoldenTest, Shadows) {
    win_repaint_all();
    EXPECT_NE(win_create("On the desktop", 1, 2, 24, 6, 0, 0, 8, 1), nullptr);
    // One column right of the next one: of its shadow only the column on the desktop shows.
    EXPECT_NE(win_create("Beside", 9, 25, 20, 6, 0, 0, 9, 2), nullptr);
    // Covers columns 4 to 23, so column 24 is the only desktop column before the neighbour at 25.
    EXPECT_NE(win_create("Left of it", 9, 4, 20, 6, 0, 0, 10, 3), nullptr);
    // Runs from column 66 to 85, past the last column, so there is no room for a shadow on the
    // right.
    EXPECT_NE(win_create("Right edge", 2, 66, 20, 7, 0, 0, 11, 4), nullptr);
    // Rows 20 to 27 go past the last row, 24, so the bottom border and the shadow below it are cut
    // off.
    EXPECT_NE(win_create("Bottom edge", 20, 50, 24, 8, 0, 0, 12, 5), nullptr);
    check("shadows");
}

// The windows share rows 7 to 14 and columns 25 to 40. Their text is not written again between the
// pictures, so what changes there comes from the stacking alone.
TEST_F(GoldenTest, BringToFrontAndSendBack) {
    win_repaint_all();
    Window* a = win_create("First", 3, 5, 36, 12, 0, 0, 8, 1);
    fill(a, "first window text");
    Window* b = win_create("Second", 7, 25, 36, 12, 0, 0, 13, 1);
    fill(b, "second window text");
    check("stack_second_front");
    win_show(a, WIN_FRONT);
    check("stack_first_front");
    win_show(a, WIN_BEHIND);
    check("stack_first_back");
}

TEST_F(GoldenTest, AMoveUncoversTheWindowBehind) {
    win_repaint_all();
    Window* back = win_create("Behind", 4, 10, 40, 12, 0, 0, 9, 1);
    fill(back, "the window behind");
    Window* front = win_create("Moving", 6, 20, 30, 9, 0, 0, 8, 1);
    fill(front, "moving window");
    // Six moves of 4 and one of 3 take the window from column 20, row 6 to column 44, row 9. It
    // still covers a corner of the window behind, so both uncovered and covered cells are in the
    // picture.
    for (int i = 0; i < 6; ++i)
        win_move(front, WIN_MOVE_RIGHT, 4);
    win_move(front, WIN_MOVE_DOWN, 3);
    check("move_uncovers");
}

TEST_F(GoldenTest, AScrolledBuffer) {
    win_repaint_all();
    Window* w = win_create("Scrolled", 3, 10, 40, 12, 100, 40, 15, 1);
    for (int r = 0; r < 40; ++r) {
        std::string line;
        for (int c = 0; c < 100; c += 10) {
            char cell[16];
            // Each label is 10 characters long, matching the step of the loop, so it starts in the
            // buffer column it names.
            std::snprintf(cell, sizeof cell, "r%02dc%02d    ", r, c);
            line += cell;
        }
        win_puts(w, static_cast<int16_t>(r), 0, static_cast<int16_t>(r % 12), line.c_str());
    }
    // After both scrolls the top left cell shows row 7, column 25, the last digit of "r07c20". The
    // view is 38 by 10 in a buffer of 100 by 40, so neither scroll reaches its limit.
    win_scroll(w, WIN_SCROLL_DOWN, 7);
    win_scroll(w, WIN_SCROLL_RIGHT, 25);
    EXPECT_EQ(w->scroll_row, 7);
    EXPECT_EQ(w->scroll_col, 25);
    check("scrolled");
}

// The roles the library and the programs use, side by side.
void scheme_scene() {
    win_repaint_all();
    Window* banner = win_create("", 0, 0, 80, 3, 0, 0, COLOR_ROLE_BANNER, 0);
    banner->kind = WIN_KIND_DOUBLE;
    win_puts(banner, 0, -1, 0, "Title window");
    win_show(banner, WIN_DEPTH_TITLE);
    Window* msg = win_create("", 4, 2, 22, 3, 0, 0, COLOR_ROLE_MESSAGE, 1);
    win_puts(msg, 0, 0, 0, "A one-line message");
    Window* err = win_create("Error", 8, 2, 22, 4, 0, 0, COLOR_ROLE_ERROR, 1);
    win_puts(err, 0, 1, 0, "Error box text");
    Window* ask = win_create("", 13, 2, 22, 3, 0, 0, COLOR_ROLE_CONFIRM, 1);
    win_puts(ask, 0, 0, 0, "Continue (Y/N)?");
    Window* menu = win_create("Menu", 4, 28, 22, 8, 0, 0, COLOR_ROLE_MENU, 1);
    for (int16_t a = 0; a < 4; ++a)
        win_puts(menu, a, 1, a, "attribute role");
    Window* wide = win_create("Role 15", 4, 54, 24, 14, 0, 0, COLOR_ROLE_WIDE, 1);
    // Twelve rows fill the text area of a window 14 high, one for each attribute role from 0 to
    // 11.
    for (int16_t a = 0; a < 12; ++a)
        win_puts(wide, a, 1, a, "attribute role");
    Window* form = win_create("Form", 14, 28, 22, 6, 0, 0, COLOR_ROLE_FORM, 1);
    win_puts(form, 0, 1, 0, "Drive:");
    win_puts(form, 0, 8, 3, "C:");
    Window* gauge = win_create(nullptr, 21, 8, 67, 3, 0, 0, COLOR_ROLE_GAUGE, 0);
    gauge->kind = WIN_KIND_PLAIN;
    // 67 by 3 less one border cell on each side gives 65 by 1. " FINISH " at column 57 then ends
    // exactly in the last column, 64.
    gauge->width = 65;
    gauge->height = 1;
    win_puts(gauge, 0, 0, 2, " START ");
    win_puts(gauge, 0, 57, 2, " FINISH ");
    // 0xDB is the full block of code page 437. The bar starts at column 7, right after the seven
    // characters of " START ".
    win_puts(gauge, 0, 7, 0, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB");
    win_show(gauge, 1);
    // Comes last so that the menu, not the gauge shown just before, ends up in front.
    win_show(menu, 1);
}

TEST_F(GoldenTest, SixSchemes) {
    scheme_scene();
    for (int16_t n = 1; n <= 6; ++n) {
        // The scene is not drawn again between schemes, so win_set_scheme itself has to recolour
        // the windows already on the screen.
        ASSERT_EQ(win_set_scheme(n), 0);
        check(("scheme" + std::to_string(n)).c_str());
    }
}

TEST_F(GoldenTest, MonochromeMode) {
    // SetUp has already opened mode 3, so the machine is started again in mode 7 before any window
    // is created.
    open("7");
    EXPECT_EQ(screen_segment, 0xB000);
    scheme_scene();
    ASSERT_EQ(win_set_scheme(5), 0);
    check("mode7");
}

} // namespace
