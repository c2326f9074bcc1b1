// Window drawing: stacking, the ownership map, frames and shadows, the active window, deferred
// drawing and the blanked screen; and a model-based run of random window operations.
#include "window_fixture.h"
#include "window_model.h"

#include "screen/kbd.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using DrawTest = WindowTest;

// Colour index of palette position k of colour role r.
uint8_t role_color(int r, int k) {
    return color_palette[8 * r + k];
}

TEST_F(DrawTest, TheFrontKindOneWindowHasTheDoubleFrameAndShowingTheOtherSwapsThem) {
    // model_mismatch compares the whole screen, desktop included, so the desktop has to be painted
    // before the first window. The tests here that use the model start this way for that reason.
    win_repaint_all();
    // This window covers rows 2 to 11 and columns 2 to 31, the next one rows 6 to 15 and columns
    // 20 to 49, so they overlap and the order shows. The title is centred with a space on each
    // side: 7 characters in a width of 30 start at column 2 + (30 - 7) / 2 = 13.
    Window* a = win_create("Alpha", 2, 2, 30, 10, 0, 0, 8, 1);
    Window* b = win_create("Beta", 6, 20, 30, 10, 0, 0, 9, 1);
    // b in front: double frame and the active title colour; a single in the inactive colours.
    EXPECT_EQ(ch_at(6, 20), 0xC9);
    EXPECT_EQ(attr_at(6, 20), color_attr[role_color(9, PAL_FRAME_DOUBLE)]);
    EXPECT_EQ(ch_at(2, 2), 0xDA);
    EXPECT_EQ(attr_at(2, 2), color_attr[role_color(8, PAL_FRAME_SINGLE)]);
    EXPECT_EQ(text_at(2, 13, 7), " Alpha ");
    EXPECT_EQ(attr_at(2, 14), color_attr[role_color(8, PAL_TITLE_SINGLE)]);
    // Taking depth 1 moves b to depth 2, so b's frame has to change too, although only a was named
    // in the call.
    win_show(a, 1);
    EXPECT_EQ(ch_at(2, 2), 0xC9);
    EXPECT_EQ(attr_at(2, 14), color_attr[role_color(8, PAL_TITLE_DOUBLE)]);
    EXPECT_EQ(ch_at(15, 49), 0xD9); // b's frame, where a does not cover it, is single now
    EXPECT_EQ(ch_at(11, 20), 0xCD); // ... and a's bottom line covers b
    EXPECT_EQ(active_window, a);
    EXPECT_EQ(b->depth, 2);
    // An empty result means that screen and model agree, which also covers the cells that the
    // checks above do not name.
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, KindZeroKeepsItsDoubleFrameBehindAKindOneWindow) {
    win_repaint_all();
    Window* z = win_create("Zero", 2, 2, 30, 10, 0, 0, 1, 1);
    // The kind is changed on the record after the window was drawn, so win_show is called again to
    // bring its frame and shadow on the screen in line with it.
    z->kind = WIN_KIND_DOUBLE;
    win_show(z, 1);
    EXPECT_NE(win_create("One", 6, 20, 30, 10, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(ch_at(2, 2), 0xC9);
    EXPECT_EQ(attr_at(2, 2), color_attr[role_color(1, PAL_FRAME_DOUBLE)]);
    EXPECT_EQ(ch_at(6, 20), 0xC9);
    // Kind 0 casts no shadow.
    EXPECT_EQ(ch_at(3, 32), 0xB1);
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, WritingIntoAHalfCoveredWindowChangesOnlyItsUncoveredCells) {
    win_repaint_all();
    Window* back = win_create("Back", 2, 2, 40, 12, 0, 0, 1, 1);
    EXPECT_NE(win_create("Front", 4, 20, 40, 12, 0, 0, 2, 1), nullptr);
    const auto before = screen_bytes();
    win_puts(back, 3, 0, 1, "0123456789012345678901234567890123456789");
    const auto after = screen_bytes();
    // Buffer row 3 is screen row 6; back's text runs from column 3, front covers from 20.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // The text area of the rear window is columns 3 to 40, and only 3 to 19 of it are
            // uncovered. Each of those 17 cells turns from a space into a digit, so a change is
            // required there and not just allowed.
            const bool may_change = r == 6 && c >= 3 && c < 20;
            // Video memory holds two bytes a cell, the character first and then the attribute;
            // this picks the character.
            const auto at = static_cast<std::size_t>(r * 80 + c) * 2;
            const bool changed = before[at] != after[at];
            EXPECT_EQ(changed, may_change) << r << "," << c;
        }
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, HidingRepaintsTheDesktopAndWhatWasBehindShadowsIncluded) {
    win_repaint_all();
    Window* a = win_create("A", 3, 3, 20, 8, 0, 0, 1, 1);
    Window* b = win_create("B", 5, 10, 20, 8, 0, 0, 2, 1);
    // This is written while b covers columns 10 onward, so the hidden part reaches only the
    // buffer. The text can come out whole at row 3 + 1 + 3 = 7 only if hiding b redraws it from
    // there.
    win_puts(a, 3, 0, 0, "text of a under b");
    win_show(b, 0);
    EXPECT_EQ(model_mismatch(), "");
    EXPECT_EQ(text_at(7, 4, 17), "text of a under b");
    EXPECT_EQ(ch_at(8, 23), 0xB0); // a's shadow, which b covered
    // This was part of b's bottom line, row 5 + 8 - 1 = 12, and lies below a and its shadow, so
    // the desktop must be back.
    EXPECT_EQ(ch_at(12, 12), 0xB1);
    win_show(b, 1);
    // Now the rear window goes while the other stays, so only the cells it owned and its shadow
    // may turn into something else.
    win_show(a, 0);
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, ShadowsFallOnlyOnTheDesktop) {
    win_repaint_all();
    // b lies two columns right of a: a's right shadow would be b's left border.
    Window* a = win_create("A", 2, 2, 20, 8, 0, 0, 1, 1);
    // The shadow of a would fall on columns 22 and 23. This window is behind a in the order and
    // still takes no shadow, since a shadow never darkens a window.
    Window* b = win_create("B", 2, 22, 20, 8, 0, 0, 1, 2);
    EXPECT_EQ(ch_at(4, 22), 0xB3); // b's border, not a shadow
    EXPECT_EQ(ch_at(4, 23), ' ');
    // The shadow below a window is on row 2 + 8 = 10 and starts two columns in, at column 4.
    EXPECT_EQ(ch_at(10, 5), 0xB0); // a's shadow below it is there
    // In the map a shadow cell carries its own mark in place of a window's slot number.
    EXPECT_EQ(owner_map[10][5], OWNER_SHADOW);
    EXPECT_EQ(owner_map[4][22], b->slot);
    EXPECT_EQ(model_mismatch(), "");
    (void)a;
}

TEST_F(DrawTest, AWindowPastTheRightOrBottomEdgeLosesItsBorderAndShadowThere) {
    win_repaint_all();
    // Columns 70 to 89 are asked for and 79 is the last on the screen, so the right border and
    // shadow fall away while the top line runs on to the edge.
    EXPECT_NE(win_create("Right", 3, 70, 20, 6, 0, 0, 1, 1), nullptr);
    // Rows 20 to 27 are asked for and 24 is the last on the screen. At depth 2 the window is not
    // the active one, so its side border is the single line.
    Window* low = win_create("Low", 20, 5, 20, 8, 0, 0, 1, 2);
    win_puts(low, 0, 0, 0, "first row of low");
    EXPECT_EQ(ch_at(3, 70), 0xC9);
    EXPECT_EQ(ch_at(3, 79), 0xCD); // no top-right corner on screen: the line goes on
    EXPECT_EQ(ch_at(4, 79), ' ');  // text, no right border
    EXPECT_EQ(text_at(21, 6, 16), "first row of low");
    EXPECT_EQ(ch_at(24, 5), 0xB3); // the last screen row is a side border row, no bottom line
    EXPECT_EQ(model_mismatch(), "");
}

// The drawing primitives write only the cells the window owns: with every cell of video memory
// spoiled, each one puts back exactly its own share, and the repaint all the rest.
TEST_F(DrawTest, EachPrimitiveWritesOnlyTheCellsItsWindowOwns) {
    win_repaint_all();
    Window* back = win_create("Back", 2, 2, 40, 12, 0, 0, 8, 1);
    win_puts(back, 2, 0, 1, "back text under the front window");
    Window* front = win_create("Front", 6, 20, 40, 12, 0, 0, 9, 1);
    win_puts(front, 0, 0, 0, "front text");
    // The expected picture is taken once, before any cell is spoiled. It can serve all the cases
    // because the drawing calls below do not change any window.
    const ModelScreen m = model_screen();
    // The 2000 cells are the 80 by 25 screen. No title or text here contains a capital X, so a
    // cell that still shows one has not been written.
    auto spoil = [] {
        for (int i = 0; i < 2000; ++i) {
            video_memory()[i * 2] = 'X';
            video_memory()[i * 2 + 1] = 0x4E;
        }
    };
    auto restored = [&](int r, int c) {
        return ch_at(r, c) == m.ch[r][c] && attr_at(r, c) == color_attr[m.color[r][c]];
    };
    // A desktop cell in the shadow of w.
    auto shadow_of = [](const Window* w, int r, int c) {
        if (owner_map[r][c] != OWNER_SHADOW) return false;
        const int right = w->col + w->width;
        return ((c == right || c == right + 1) && r > w->row && r < w->row + w->height) ||
               (r == w->row + w->height && c >= w->col + 2 && c <= right + 1);
    };
    auto owns = [](const Window* w, int r, int c) { return owner_map[r][c] == w->slot; };
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::function<bool(int, int)> wants;
    };
    // Each case pairs a drawing call with the cells it must restore. Buffer row 2 of the rear
    // window is screen row 2 + 1 + 2 = 5, just above the front one, so its 38 cells are all
    // visible. The frame is drawn in the single style because that is what the model expects of a
    // window that is not active.
    const Case cases[] = {
        {"win_draw back", [&] { win_draw(back); },
         [&](int r, int c) { return owns(back, r, c) || shadow_of(back, r, c); }},
        {"win_draw front", [&] { win_draw(front); },
         [&](int r, int c) { return owns(front, r, c) || shadow_of(front, r, c); }},
        {"win_draw_row back 2", [&] { win_draw_row(back, 2); },
         [&](int r, int c) { return r == 5 && c >= 3 && c <= 40 && owns(back, r, c); }},
        {"win_draw_row front 0", [&] { win_draw_row(front, 0); },
         [&](int r, int c) { return r == 7 && c >= 21 && c <= 58; }},
        {"win_draw_frame back single", [&] { win_draw_frame(back, WIN_STYLE_SINGLE); },
         [&](int r, int c) {
             // These are the outer rows and columns of the rear window: 2 and 2 + 12 - 1 = 13, 2
             // and 2 + 40 - 1 = 41.
             const bool frame = r == 2 || r == 13 || c == 2 || c == 41;
             return (owns(back, r, c) && frame) || shadow_of(back, r, c);
         }},
    };
    for (const Case& c : cases) {
        spoil();
        c.draw();
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col) {
                // The check goes both ways: a wanted cell must be right in character and colour,
                // and an unwanted one must still be spoiled.
                if (c.wants(r, col))
                    ASSERT_TRUE(restored(r, col)) << c.what << " " << r << "," << col;
                else
                    ASSERT_EQ(ch_at(r, col), 'X') << c.what << " " << r << "," << col;
            }
    }
    spoil();
    EXPECT_EQ(win_repaint_all(), 0);
    EXPECT_EQ(model_mismatch(), "");
}

// The primitives of restacking used directly: out of the order, then erased.
TEST_F(DrawTest, RestackAndEraseUsedDirectly) {
    win_repaint_all();
    Window* a = win_create("A", 3, 3, 30, 10, 0, 0, 8, 1);
    Window* b = win_create("B", 6, 20, 30, 10, 0, 0, 9, 1);
    // Restacking changes the order, and win_erase then repaints the place the window held. Both
    // steps are needed before the screen can match the model.
    win_restack(b, 0);
    EXPECT_EQ(b->depth, 0);
    EXPECT_EQ(stacking[1], a);
    win_erase(b);
    EXPECT_EQ(model_mismatch(), ""); // a has its double frame back, b's place is repainted
    // Putting b in front again makes a inactive, so the match after win_draw also requires a's
    // frame to be single once more.
    win_restack(b, 1);
    win_draw(b);
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, EndWithoutBeginAndNestedUpdatesDrawOnceAtTheLastEnd) {
    win_repaint_all();
    // An end without a begin is refused with -1 and must not take the nesting below 0, or the next
    // begin would not defer anything.
    EXPECT_EQ(win_end_update(), -1);
    EXPECT_EQ(update_nesting, 0);
    Window* a = win_create("A", 2, 2, 30, 10, 0, 0, 1, 1);
    const auto start = screen_bytes();
    // Three begins need three ends. The first two ends return 0 and draw nothing; the third
    // returns 1 and draws all that was held back.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(win_begin_update(), 0);
    EXPECT_EQ(update_nesting, 3);
    Window* b = win_create("B", 5, 10, 30, 10, 0, 0, 2, 1);
    win_puts(a, 0, 0, 0, "deferred");
    win_move(b, WIN_MOVE_RIGHT, 4);
    win_show(a, 1);
    // Even direct requests to rebuild or repaint are turned away with -1 while an update is open.
    EXPECT_EQ(win_rebuild_map(), -1);
    EXPECT_EQ(win_repaint_all(), -1);
    EXPECT_TRUE(map_pending);
    EXPECT_EQ(screen_bytes(), start); // nothing reaches the screen
    EXPECT_EQ(stacking[1], a);        // but the order changes at once
    EXPECT_EQ(b->col, 14);
    EXPECT_EQ(win_end_update(), 0);
    EXPECT_EQ(win_end_update(), 0);
    EXPECT_EQ(screen_bytes(), start);
    EXPECT_EQ(win_end_update(), 1);
    EXPECT_EQ(model_mismatch(), "");
    EXPECT_EQ(win_end_update(), -1);
}

TEST_F(DrawTest, DeferredWritesRedrawOnlyTheDirtyWindows) {
    win_repaint_all();
    Window* a = win_create("A", 2, 2, 30, 10, 0, 0, 1, 1);
    Window* b = win_create("B", 14, 40, 30, 8, 0, 0, 2, 2);
    win_begin_update();
    win_puts(a, 1, 1, 0, "changed");
    // Writing text marks only the window written to. The order and places are unchanged, so the
    // map needs no rebuilding and the last end can draw that window alone.
    EXPECT_TRUE(dirty[a->slot]);
    EXPECT_FALSE(dirty[b->slot]);
    EXPECT_FALSE(map_pending);
    const uint32_t drawn = win_cells_drawn();
    EXPECT_EQ(win_end_update(), 1);
    // One window drawn, not the whole screen.
    EXPECT_LE(win_cells_drawn() - drawn, 30u * 10 + 2 * 10 + 30);
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, WhileBlankedWindowsChangeButNothingIsDrawnUntilTheWake) {
    win_repaint_all();
    Window* a = win_create("A", 2, 2, 30, 10, 0, 0, 1, 1);
    kbd_set_screen_blanked(true);
    // The picture is taken after blanking, so it is the blanked state that must last through the
    // calls below.
    const auto blank = screen_bytes();
    EXPECT_EQ(win_puts(a, 0, 0, 0, "while blanked"), WIN_OK);
    Window* b = win_create("B", 6, 20, 30, 10, 0, 0, 2, 1);
    win_move(a, WIN_MOVE_DOWN, 2);
    win_show(a, 1);
    // The result is -2 here, which tells a blanked screen apart from the -1 of an open update.
    EXPECT_EQ(win_repaint_all(), -2);
    EXPECT_EQ(screen_bytes(), blank);
    EXPECT_EQ(std::string(a->chars, 13), "while blanked");
    // The window moved down from row 2 to row 4, so this cell of its top line shows that the map
    // follows moves even while nothing is drawn.
    EXPECT_EQ(owner_map[4][3], a->slot); // still mapped
    kbd_set_screen_blanked(false);
    // Clearing the flag is not enough: the repaint brings to the screen what changed in the
    // meantime.
    EXPECT_EQ(win_repaint_all(), 0);
    EXPECT_EQ(text_at(5, 3, 13), "while blanked");
    EXPECT_EQ(model_mismatch(), "");
    (void)b;
}

// Bringing the rear window to the front and sending the front one back, many times over, keeps
// every window in the order with small depths and the screen right.
TEST_F(DrawTest, RestackingManyTimesNeverPushesAWindowOutOfTheOrder) {
    win_repaint_all();
    Window* w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = win_create("W", static_cast<int16_t>(2 + 3 * i), static_cast<int16_t>(4 + 8 * i), 30,
                          8, 0, 0, static_cast<int16_t>(8 + i), static_cast<int16_t>(i + 1));
    // The rounds far outnumber the depths there are, so an order that crept back by one place at
    // each send-back would run out of room before the end.
    for (int round = 0; round < 400; ++round) {
        Window* rear = nullptr;
        // Depth 1 is the front, so the rearmost window is the one with the largest depth.
        for (Window* x : w)
            if (!rear || x->depth > rear->depth) rear = x;
        if (round % 2)
            win_show(rear, WIN_FRONT);
        else
            win_show(stacking[1] ? stacking[1] : rear, WIN_BEHIND);
        for (Window* x : w) {
            ASSERT_GE(x->depth, 1) << round;
            // Four windows may spread over up to 8 depths. Gaps are accepted, but they must not
            // keep growing.
            ASSERT_LE(x->depth, 8) << round;
            ASSERT_EQ(stacking[x->depth], x) << round;
        }
    }
    EXPECT_EQ(model_mismatch(), "");
}

// With all 125 ordinary depths taken, "behind the others" still keeps every window in the
// order: the one sent back goes last and the ones behind it move forward; a window not in the
// order stays out rather than push one out.
TEST_F(DrawTest, BehindTheOthersAtAFullOrderHidesNoWindow) {
    win_repaint_all();
    std::vector<Window*> ws;
    // Each window goes behind those before it, so number i gets depth i + 1 and the last one fills
    // depth 125.
    for (int i = 0; i < WIN_DEPTH_LAST_ORDINARY; ++i)
        ws.push_back(win_create("W", static_cast<int16_t>(i % 20), static_cast<int16_t>(i % 50), 20,
                                5, 0, 0, static_cast<int16_t>(8 + i % 4), WIN_BEHIND));
    for (std::size_t i = 0; i < ws.size(); ++i)
        ASSERT_EQ(ws[i]->depth, static_cast<int>(i) + 1);
    // Each window must be found in the order at the very depth its record gives. No two can then
    // share a depth, so 125 windows passing this fill all the ordinary places.
    auto whole_order = [&] {
        for (Window* x : ws) {
            if (x->depth < 1 || x->depth > WIN_DEPTH_LAST_ORDINARY) return false;
            if (stacking[x->depth] != x) return false;
        }
        return true;
    };
    // The front, the middle, the last but one and the last place are tried. Sending back the
    // window at 60 moves the one at 61 to 60, and so on; sending back the one at 125 has no
    // follower to check.
    for (int from : {1, 60, 124, 125}) {
        SCOPED_TRACE(from);
        Window* sent = stacking[from];
        Window* next = from < WIN_DEPTH_LAST_ORDINARY ? stacking[from + 1] : nullptr;
        win_show(sent, WIN_BEHIND);
        EXPECT_TRUE(whole_order());
        EXPECT_EQ(sent->depth, WIN_DEPTH_LAST_ORDINARY);
        if (next) {
            EXPECT_EQ(next->depth, from);
        }
        EXPECT_EQ(model_mismatch(), "");
    }
    // Directly, without drawing.
    Window* front = stacking[1];
    win_restack(front, WIN_BEHIND);
    EXPECT_TRUE(whole_order());
    EXPECT_EQ(front->depth, WIN_DEPTH_LAST_ORDINARY);
    // win_restack changed only the order, so the map is rebuilt first and the screen painted from
    // it.
    win_rebuild_map();
    win_repaint_all();

    // This is the 126th window, so a slot is still free although the ordinary depths are all
    // taken.
    Window* extra = win_create("X", 3, 3, 20, 5, 0, 0, 8, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(win_show(extra, WIN_BEHIND), 0);
    EXPECT_EQ(extra->depth, 0);
    EXPECT_TRUE(whole_order());
    EXPECT_EQ(model_mismatch(), "");
}

// A window placed at column 80 or further has nothing on the screen: drawing it touches no cell
// and reads nothing outside the map.
TEST_F(DrawTest, AWindowRightOfTheScreenDrawsNothing) {
    win_repaint_all();
    const auto desktop = screen_bytes();
    // Column 80 is one past the last. In a flat map, row 0 column 80 would be the first cell of
    // row 1, and row 24 column 80 would be cell 2000, beyond the end. The screen comparison would
    // reveal such a wrap.
    for (int16_t col : std::initializer_list<int16_t>{80, 81, 100, 200}) {
        for (int16_t row : std::initializer_list<int16_t>{0, 10, 20, 24}) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            Window* w = win_create("Away", row, col, 20, 6, 0, 0, 8, WIN_FRONT);
            ASSERT_NE(w, nullptr);
            win_draw(w);
            win_draw_frame(w, WIN_STYLE_DOUBLE);
            win_draw_frame(w, WIN_STYLE_SINGLE);
            win_puts(w, 0, 0, 0, "text");
            // The marks are set so that the second drawing includes them as well.
            w->markers = WIN_MARK_MORE_UP | WIN_MARK_MORE_DOWN;
            win_draw(w);
            EXPECT_EQ(screen_bytes(), desktop);
            EXPECT_EQ(model_mismatch(), "");
            win_destroy(w);
        }
    }
}

TEST_F(DrawTest, PushingAWindowBackRedrawsWhatNowCoversIt) {
    win_repaint_all();
    Window* a = win_create("A", 2, 2, 30, 10, 0, 0, 8, 1);
    Window* b = win_create("B", 6, 20, 30, 10, 0, 0, 9, 2);
    // Moving a from 1 to 3 leaves depth 1 empty, and b stays at 2. The active window is then the
    // first one found in the order, not simply the one at depth 1.
    win_show(a, 3); // a goes behind b: b's covered corner shows again
    EXPECT_EQ(stacking[2], b);
    EXPECT_EQ(win_active(), b);
    EXPECT_EQ(ch_at(6, 20), 0xC9);
    EXPECT_EQ(model_mismatch(), "");
    win_show(b, WIN_BEHIND);
    // Behind the others means one past the last depth in use, here 3 + 1 = 4; the empty places in
    // front are not closed up.
    EXPECT_EQ(b->depth, 4);
    EXPECT_EQ(win_active(), a);
    EXPECT_EQ(model_mismatch(), "");
}

// Hiding a window that is not shown changes nothing: the order keeps every window in place.
TEST_F(DrawTest, HidingAHiddenWindowLeavesTheOrderAlone) {
    win_repaint_all();
    Window* a = win_create("A", 2, 2, 20, 6, 0, 0, 1, 1);
    Window* b = win_create("B", 4, 8, 20, 6, 0, 0, 1, 2);
    Window* hidden = win_create("H", 6, 30, 20, 6, 0, 0, 1, 0);
    const auto screen = screen_bytes();
    // Depth 0 means hidden and is not a place in the order, so taking this window out must neither
    // shift the others nor touch entry 0.
    EXPECT_EQ(win_show(hidden, 0), 0);
    EXPECT_EQ(stacking[1], a);
    EXPECT_EQ(stacking[2], b);
    EXPECT_EQ(stacking[0], nullptr);
    EXPECT_EQ(screen_bytes(), screen);
}

TEST_F(DrawTest, TheTitleAndStatusPlacesHoldOneWindowEach) {
    win_repaint_all();
    Window* t = win_create("", 0, 0, 80, 3, 0, 0, 0, WIN_DEPTH_TITLE);
    Window* other = win_create("", 0, 0, 80, 4, 0, 0, 1, 0);
    Window* front = win_create("Front", 5, 5, 20, 5, 0, 0, 1, WIN_BEHIND);
    // The title window does not count among the others when a place behind them is sought, so the
    // first ordinary window gets depth 1.
    EXPECT_EQ(front->depth, 1);
    win_show(other, WIN_DEPTH_TITLE);
    EXPECT_EQ(stacking[WIN_DEPTH_TITLE], other);
    EXPECT_EQ(t->depth, 0); // pushed out of the order, so hidden
    // The displaced window must not still claim its former place, or hiding it would remove the
    // window that holds the place now.
    win_show(t, 0);         // and hiding it again disturbs no one
    EXPECT_EQ(stacking[WIN_DEPTH_TITLE], other);
    EXPECT_EQ(stacking[1], front);
    EXPECT_EQ(model_mismatch(), "");
}

TEST_F(DrawTest, MoveRewritesOnlyTheCellsThatChange) {
    win_repaint_all();
    std::vector<Window*> ws;
    // The windows form a cascade, each two rows down and seven columns right of the last. Each row
    // of text is shifted by one column so that a move changes many cells.
    for (int i = 0; i < 6; ++i) {
        Window* w =
            win_create("Window", static_cast<int16_t>(1 + 2 * i), static_cast<int16_t>(2 + 7 * i),
                       30, 10, 0, 0, static_cast<int16_t>(8 + i % 7), static_cast<int16_t>(i + 1));
        for (int r = 0; r < 8; ++r)
            win_puts(w, static_cast<int16_t>(r), static_cast<int16_t>(r), 0, "some text");
        ws.push_back(w);
    }
    for (Window* w : {ws[0], ws[3], ws[5]}) {
        win_show(w, 1);
        // The four single steps lead back to the starting place, so the window stays inside the
        // screen.
        for (int16_t dir : {WIN_MOVE_RIGHT, WIN_MOVE_DOWN, WIN_MOVE_LEFT, WIN_MOVE_UP}) {
            // Model pictures from before and after the move give the exact set of cells to write.
            // A cell that passes to another owner counts even if it looks the same.
            const ModelScreen before = model_screen();
            const uint32_t drawn = win_cells_drawn();
            ASSERT_EQ(win_move(w, dir, 1), WIN_OK);
            const ModelScreen after = model_screen();
            uint32_t changed = 0; // cells whose owner, character or colour changed
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 80; ++c)
                    changed += before.ch[r][c] != after.ch[r][c] ||
                               before.color[r][c] != after.color[r][c] ||
                               before.owner[r][c] != after.owner[r][c];
            EXPECT_EQ(win_cells_drawn() - drawn, changed);
            // The old and the new place together are at most 600 cells, which keeps the move well
            // below a full repaint.
            EXPECT_LT(changed, 2u * 30 * 10);
            EXPECT_EQ(model_mismatch(), "");
        }
    }
}

TEST_F(DrawTest, ASchemeChangeRepaintsEveryWindowInItsColours) {
    win_repaint_all();
    Window* a = win_create("A", 2, 2, 30, 10, 0, 0, 8, 1);
    EXPECT_NE(win_create("B", 6, 20, 30, 10, 0, 0, 18, 1), nullptr);
    win_puts(a, 1, 1, 2, "role 2");
    // Schemes are numbered from 1 and their tables from 0. The list ends on 1, so the last call
    // leaves the first scheme in force.
    for (int16_t n : std::initializer_list<int16_t>{2, 3, 4, 5, 6, 1}) {
        ASSERT_EQ(win_set_scheme(n), 0);
        EXPECT_EQ(model_mismatch(), "") << "scheme " << n;
        EXPECT_EQ(attr_at(0, 0), color_schemes[n - 1][0]);
        // This is the first letter of the text, at row and column 2 + 1 + 1 = 4. Colour role 8
        // with attribute role 2 gives entry 64 + 4 + 2 + 1 = 71 of the scheme table.
        EXPECT_EQ(attr_at(4, 4), color_schemes[n - 1][8 * 8 + 4 + 2 + 1]) << n;
    }
    // Numbers on either side of 1 to 6 are refused with -3.
    EXPECT_EQ(win_set_scheme(7), -3);
    EXPECT_EQ(win_set_scheme(0), -3);
}

TEST_F(DrawTest, TheSchemeTablesHoldTheirBytes) {
    // Entry 0 is the desktop and 25 roles of 8 positions fill 1 to 200, so what follows from 201
    // on must be zero.
    for (int s = 0; s < 6; ++s)
        for (int i = 201; i < 256; ++i)
            ASSERT_EQ(color_schemes[s][i], 0) << s << " " << i;
    struct Case {
        int scheme, role, pos;
        uint8_t attr;
    };
    const Case cases[] = {
        {1, -1, 0, 0x17}, {2, -1, 0, 0x07}, {6, -1, 0, 0x07}, {3, 0, 4, 0x7F},  {3, 0, 5, 0x74},
        {5, 0, 5, 0x7F},  {4, 1, 0, 0x20},  {2, 5, 1, 0x1E},  {6, 6, 2, 0x00},  {4, 8, 0, 0x02},
        {2, 8, 7, 0x7F},  {1, 15, 7, 0x14}, {5, 16, 5, 0x70}, {6, 16, 7, 0x70}, {5, 16, 7, 0x7F},
        {4, 18, 7, 0x2F}, {2, 18, 4, 0x04}, {3, 21, 7, 0x04}, {1, 24, 4, 0x37}, {2, 22, 1, 0x3F},
    };
    for (const Case& c : cases) {
        // A role of -1 stands for the desktop entry. For the others, role 5 at position 1 is entry
        // 40 + 1 + 1 = 42.
        const int index = c.role < 0 ? 0 : 8 * c.role + c.pos + 1;
        EXPECT_EQ(color_schemes[c.scheme - 1][index], c.attr)
            << "scheme " << c.scheme << " role " << c.role << " pos " << c.pos;
    }
    EXPECT_STREQ(color_scheme_names[0], "All American Colors");
    EXPECT_STREQ(color_scheme_names[5], "Dark Monochrome");
}

// Random sequences of window operations; after every step the screen and the map equal the
// model painted from scratch.
class ModelRun {
  public:
    // A seed repeats its sequence only within the same build: the distribution's results depend on
    // the standard library, and the order in which call arguments draw their numbers is left to
    // the compiler.
    explicit ModelRun(unsigned seed) : rng_(seed) {}

    void step() {
        // Deferred and blanked stretches end soon, so that most steps can be checked.
        if (update_nesting > 0 && pick(0, 2) == 0) {
            // One call closes a single level, so a nested stretch may need several such steps.
            win_end_update();
            return;
        }
        if (kbd_screen_blanked() && pick(0, 2) == 0) {
            blanking();
            return;
        }
        // The thresholds are cumulative percentages: 12 in 100 steps create, the next 18 show, the
        // next 6 hide, and so on. With no window left a step always creates, so the branches below
        // find one to work on.
        const int op = pick(0, 99);
        if (op < 12 || live().empty())
            create();
        else if (op < 30)
            win_show(any(), depth());
        else if (op < 36)
            win_show(any(), 0);
        else if (op < 54)
            win_move(any(), static_cast<int16_t>(pick(1, 4)), static_cast<int16_t>(pick(0, 4)));
        else if (op < 62)
            win_scroll(any(), scroll_command(), static_cast<int16_t>(pick(0, 6)));
        else if (op < 76)
            puts();
        else if (op < 81)
            win_set_color(any(), static_cast<int16_t>(pick(-2, 12)),
                          static_cast<int16_t>(pick(-2, 40)), static_cast<int16_t>(pick(0, 30)),
                          static_cast<int16_t>(pick(0, 3)));
        else if (op < 87)
            destroy();
        else if (op < 92)
            deferral();
        else if (op < 94)
            win_set_scheme(static_cast<int16_t>(pick(1, 6)));
        else if (op < 97)
            blanking();
        else
            markers();
    }

    // The screen is bound to equal the model only when no update is open and the screen is not
    // blanked; otherwise it lags behind on purpose.
    bool checkable() const { return update_nesting == 0 && !kbd_screen_blanked(); }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // The list is read afresh from the manager's own table, so a destroyed window can never be
    // picked again.
    std::vector<Window*> live() const {
        std::vector<Window*> v;
        for (int s = 1; s < WIN_SLOTS; ++s)
            if (window_slots[s]) v.push_back(window_slots[s]);
        return v;
    }
    Window* any() {
        const auto v = live();
        return v.empty() ? nullptr
                         : v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))];
    }
    int16_t depth() {
        // The repeated 1 favours the front, and 128 and 300 try values above the highest place.
        // The bound in the pick must follow the length of this list.
        static const int16_t depths[] = {1, 1, 1, 2, 3, 4, 6, 10, 125, 126, 127, 128, 300};
        return depths[pick(0, 12)];
    }
    int16_t scroll_command() {
        static const int16_t commands[] = {1, 2, 3, 4, 0x47, 0x4F, 9};
        return commands[pick(0, 6)];
    }

    void create() {
        // The limit keeps the number of windows small, so that each one is picked often.
        if (live().size() >= 14) return;
        static const char* const titles[] = {
            nullptr,
            "",
            "T",
            "Title",
            "A rather long window title",
            "A title so long that the window grows wider than the whole screen of eighty cols"};
        static const int16_t kinds[] = {WIN_KIND_NORMAL, WIN_KIND_NORMAL, WIN_KIND_DOUBLE,
                                        WIN_KIND_PLAIN, WIN_KIND_SINGLE};
        const int16_t width = static_cast<int16_t>(pick(1, 50)),
                      height = static_cast<int16_t>(pick(1, 14));
        // The ranges let windows hang over each edge of the screen; one time in ten the window is
        // centred instead.
        int16_t row = static_cast<int16_t>(pick(-4, 24)), col = static_cast<int16_t>(pick(-12, 79));
        if (pick(0, 9) == 0) row = col = -1;
        // The window is created hidden so that its kind, size, footer and marks can be set on the
        // record before it is mapped or drawn.
        Window* w = win_create(titles[pick(0, 5)], row, col, width, height,
                               static_cast<int16_t>(pick(0, 60)), static_cast<int16_t>(pick(0, 20)),
                               static_cast<int16_t>(pick(0, 24)), 0);
        if (!w) return;
        w->kind = static_cast<uint16_t>(kinds[pick(0, 4)]);
        if (w->kind == WIN_KIND_PLAIN) { // as the gauge does: the text area is the window
            w->width = static_cast<int16_t>(w->view_cols);
            w->height = static_cast<int16_t>(w->view_rows);
        }
        static const char* const footers[] = {nullptr, "Footer", "Esc=Cancel  Enter=Accept"};
        w->footer = footers[pick(0, 2)];
        // The comparison yields 0 or 1, so about two windows in three get no marks at all.
        w->markers = static_cast<uint16_t>(pick(0, 15) * (pick(0, 2) == 0));
        for (int i = 0; i < 4; ++i)
            puts(w);
        if (pick(0, 3)) win_show(w, depth());
    }

    void puts(Window* w = nullptr) {
        if (!w) w = any();
        // One text uses the same shade characters as the desktop and the shadows, so the model
        // check must tell them apart by owner and colour.
        static const char* const texts[] = {"x", "hello", "\xB0\xB1\xB2\xDB", "0123456789abcdef",
                                            "a line of text that is longer than most windows"};
        // Some of these places lie outside the buffer. The results are ignored because a refused
        // write must leave screen and model in agreement anyway.
        win_puts(w, static_cast<int16_t>(pick(-2, 22)), static_cast<int16_t>(pick(-2, 60)),
                 static_cast<int16_t>(pick(0, 3)), texts[pick(0, 4)]);
    }

    void destroy() {
        Window* w = any();
        win_destroy(w);
    }

    void deferral() {
        // Nesting stops at three levels; from there a step can only close one.
        if (update_nesting < 3 && pick(0, 1))
            win_begin_update();
        else if (update_nesting > 0)
            win_end_update();
    }

    void blanking() {
        if (!kbd_screen_blanked()) {
            kbd_set_screen_blanked(true);
        } else {
            kbd_set_screen_blanked(false);
            // Nothing was drawn while the screen was blanked, so it has to be painted again on
            // waking.
            win_repaint_all();
        }
    }

    void markers() {
        Window* w = any();
        if (!w) return;
        // The record is changed directly, which draws nothing, so win_draw must follow for the
        // screen to keep up with the model.
        w->markers = static_cast<uint16_t>(pick(0, 15));
        win_draw(w);
    }

    std::mt19937 rng_;
};

TEST_F(DrawTest, RandomOperationsAlwaysMatchTheModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        open();
        win_repaint_all();
        ModelRun run(seed);
        int checked = 0;
        for (int i = 0; i < 3000; ++i) {
            run.step();
            if (!run.checkable()) continue;
            ++checked;
            const std::string bad = model_mismatch();
            ASSERT_EQ(bad, "") << "seed " << seed << " step " << i;
            // The order and the records must agree both ways: a window in the order knows its
            // depth, and a window with a depth is found there.
            for (int d = 1; d < WIN_SLOTS; ++d)
                if (stacking[d]) {
                    ASSERT_EQ(stacking[d]->depth, d) << "seed " << seed << " step " << i;
                }
            for (int s = 1; s < WIN_SLOTS; ++s) {
                const Window* w = window_slots[s];
                if (w && w->depth) {
                    ASSERT_EQ(stacking[w->depth], w) << "seed " << seed << " step " << i;
                }
            }
            // The stored active window must equal the one worked out anew from the order.
            ASSERT_EQ(active_window, win_active()) << "seed " << seed << " step " << i;
        }
        // Steps inside deferred or blanked stretches are skipped, so this makes sure that more
        // than half of the 3000 were really compared.
        EXPECT_GT(checked, 1500) << seed;
        // A run can end while blanked, and the next seed starts with a repaint that would then
        // draw nothing.
        kbd_set_screen_blanked(false);
    }
}

} // namespace
