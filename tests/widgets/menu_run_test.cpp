// Menus on the screen, worked by key and mouse scripts.
#include "widgets/menu_select.h"

#include "platform/heap.h"
#include "screen/kbd.h"
#include "screen/window.h"
#include "support/golden.h"
#include "widgets/screen_support.h"

#include <string>
#include <vector>

namespace {

int open_windows() {
    int n = 0;
    for (Window* w : window_slots)
        n += w ? 1 : 0;
    return n;
}

// A menu whose items are RETURN items of value 1, 2, ...; labels kept alive by the fixture.
class MenuRunTest : public ScreenTest {
  protected:
    std::vector<std::string> labels;
    std::vector<Menu*> menus;
    void TearDown() override {
        for (Menu* m : menus)
            menu_free(m);
        menu_select_reset();
        ScreenTest::TearDown();
    }
    Menu* make(const char* title, int16_t mode = 1) {
        Menu* m = menu_create(title, title, 255, 255, 0, 3, mode);
        menus.push_back(m);
        return m;
    }
    const char* keep(std::string s) {
        labels.reserve(4096);
        labels.push_back(std::move(s));
        return labels.back().c_str();
    }
    Menu* numbered(int n, const char* title = "Numbers", int16_t type = RETURN) {
        Menu* m = make(title);
        for (int i = 1; i <= n; ++i)
            // Position i appends: 99 would put item 100 before item 99.
            EXPECT_EQ(menu_add_item(m, keep("Item " + std::to_string(i)), static_cast<int16_t>(i),
                                    static_cast<int16_t>(i), type, nullptr, 0, 0),
                      0);
        return m;
    }
    static MenuItem* nth(Menu* m, int n) {
        MenuItem* it = m->first;
        while (--n > 0)
            it = it->next;
        return it;
    }
};

TEST_F(MenuRunTest, MovesOfTheKeysNeverWrap) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    // 14 items: two columns of 7; the view holds both (V = 2).
    const Case cases[] = {
        {"Enter", 1},
        {"Up Enter", 1}, // Up on the first item does nothing
        {"Down Down Enter", 3},
        {"End Down Enter", 14}, // Down on the last does nothing
        {"End Home Enter", 1},
        {"C-End C-Home Down Enter", 2},
        {"Right Enter", 8},        // one column on
        {"Right Right Enter", 14}, // Right in the last column: the last item
        {"End Left Enter", 7},
        {"Down PgDn Enter", 14}, // (2V - K - 1) columns on, cut at the end
        {"End PgUp Enter", 1},
        {"F5 F11 Ins Enter", 1}, // keys without a meaning here move nothing
    };
    for (const Case& c : cases) {
        start(c.keys);
        Menu* m = numbered(14);
        EXPECT_EQ(menu_run(m), c.result) << c.keys;
        EXPECT_EQ(m->window, nullptr) << c.keys;
        EXPECT_EQ(open_windows(), 0) << c.keys;
    }
}

TEST_F(MenuRunTest, ArrowsStepItemsWhenAsked) {
    start("Right Right Left Enter");
    Menu* m = numbered(14);
    m->arrows_step_items = 1;
    EXPECT_EQ(menu_run(m), 2);
}

TEST_F(MenuRunTest, HotLettersMoveToTheNextItemWithThatLetter) {
    start("e e E x Enter");
    Menu* m = make("Files");
    for (const char* t : {"Open", "Edit", "Save", "Exit", "quit"})
        EXPECT_EQ(menu_add_item(m, t, MENU_APPEND, static_cast<int16_t>(m->item_count + 1), RETURN,
                                nullptr, 0, 0),
                  0);
    // e: Edit, e: Exit, E: wraps to Edit, x begins nothing: Edit stays.
    EXPECT_EQ(menu_run(m), 2);
    ASSERT_EQ(shots().size(), 5u);
    expect_golden("menu_hot_letter", shots()[1]); // Edit highlighted, the first e read
}

TEST_F(MenuRunTest, ManyColumnsScrollWithMoreMarkersAtBothEnds) {
    start("Right End Home Enter");
    Menu* m = numbered(100, "A Hundred Items");
    EXPECT_EQ(menu_run(m), 1);
    ASSERT_EQ(shots().size(), 4u);
    expect_golden("menu_wide_start", shots()[0]); // more on the right only
    expect_golden("menu_wide_end", shots()[2]);   // scrolled to the end: more on the left
    expect_golden("menu_wide_home", shots()[3]);  // back at the start
}

// What a browse saw wrong at each highlight: an item outside the buffer, the highlighted item
// out of the view, or " More " with nothing to scroll.
std::string g_layout_problem;
int16_t check_layout(Menu* m, MenuItem* current) {
    const Window* w = m->window;
    auto say = [](const std::string& what) {
        if (g_layout_problem.empty()) g_layout_problem = what;
    };
    for (const MenuItem* it = m->first; it; it = it->next)
        if (it->col < 0 || it->col + it->width > w->buf_cols || it->col + it->width > m->width - 2)
            say("item " + std::to_string(it->index) + " at column " + std::to_string(it->col) +
                " past the buffer of " + std::to_string(w->buf_cols));
    if (current->col < w->scroll_col ||
        current->col + current->width > w->scroll_col + w->view_cols)
        say("item " + std::to_string(current->index) + " at column " +
            std::to_string(current->col) + " out of the view from " +
            std::to_string(w->scroll_col));
    if (w->buf_cols <= w->view_cols && (w->markers & (WIN_MARK_MORE_LEFT | WIN_MARK_MORE_RIGHT)))
        say("More shown with nothing to scroll");
    return 0;
}

// Over item counts, label and title widths: every item lies inside the menu's buffer and the
// highlighted one is in view after every move.
TEST_F(MenuRunTest, EveryItemLiesInsideTheMenuAndTheCurrentOneInView) {
    const char* keys = "End Home PgDn PgDn PgUp Right Right Left End Up PgUp Home Esc";
    for (int items : {1, 4, 5, 13, 14, 26, 27, 39, 40, 52, 53, 66, 80, 100, 130}) {
        for (int label : {1, 3, 8, 20, 37}) {
            for (int title : {0, 10, 30, 45, 60, 74, 76, 90, 120}) {
                const std::string trace = std::to_string(items) + " items, labels of " +
                                          std::to_string(label) + ", title of " +
                                          std::to_string(title);
                SCOPED_TRACE(trace);
                start(keys);
                const std::string title_text(static_cast<std::size_t>(title), 'T');
                const std::string label_text(static_cast<std::size_t>(label), 'a');
                Menu* m = menu_create(title_text.c_str(), title_text.c_str(), 255, 255, 0, 3, 1);
                for (int i = 1; i <= items; ++i)
                    EXPECT_EQ(menu_add_item(m, label_text.c_str(), static_cast<int16_t>(i), 0,
                                            CUSTOM, nullptr, 0, 0),
                              0);
                g_layout_problem.clear();
                menu_browse(m, check_layout, 0);
                EXPECT_EQ(g_layout_problem, "");
                win_destroy(m->window);
                m->window = nullptr;
                menu_free(m);
            }
        }
    }
}

int16_t g_marked_seen = 0;
int16_t count_marked(Menu* m, MenuItem*) {
    g_marked_seen = 0;
    for (MenuItem* it = m->first; it; it = it->next)
        g_marked_seen += it->marked;
    return 0;
}

TEST_F(MenuRunTest, SpaceAndStarMarkMarkableItemsAndEnterChoosesAmongTheMarked) {
    start("Space Down * Up Up Enter Esc");
    Menu* m = make("Mark");
    for (const char* t : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
        EXPECT_EQ(menu_add_item(m, t, MENU_APPEND, 0, MARKABLE,
                                reinterpret_cast<void*>(count_marked), 0, 0),
                  0);
    // Space marks Alpha (to Beta), Down to Gamma, * marks Gamma (to Delta), Up Up to Beta;
    // Enter on the unmarked Beta chooses the nearest marked one before it: Alpha.
    EXPECT_EQ(menu_run(m), 0);
    ASSERT_EQ(shots().size(), 7u);
    expect_golden("menu_marked", shots()[5]);
    EXPECT_EQ(g_marked_seen, 2);
    EXPECT_EQ(m->default_item, nth(m, 1));
    EXPECT_TRUE(nth(m, 1)->marked && nth(m, 3)->marked);
}

TEST_F(MenuRunTest, ChoosingWithMarks) {
    struct Case {
        const char* keys;
        int chosen;      // the item the action saw, 1-based
        int marked_left; // marks after the choice
    };
    const Case cases[] = {
        {"Enter Esc", 1, 0},
        {"Space Up Enter Esc", 1, 0},             // the only mark, on the current item: removed
        {"Down Down Space Home Enter Esc", 3, 0}, // the only mark elsewhere: chosen, unmarked
        {"Space Space Home Enter Esc", 1, 2},     // current marked with others: all stay
        {"Space Space Enter Esc", 2, 2},          // nearest before the current one
        {"Down Down Space Space Home Enter Esc", 3, 2}, // none before: the nearest after
    };
    static int chosen = 0;
    struct Rec {
        static int16_t act(Menu* m, MenuItem* it) {
            chosen = it->index;
            return count_marked(m, it);
        }
    };
    for (const Case& c : cases) {
        start(c.keys);
        Menu* m = make("Mark");
        for (const char* t : {"One", "Two", "Three", "Four"})
            EXPECT_EQ(menu_add_item(m, t, MENU_APPEND, 0, MARKABLE,
                                    reinterpret_cast<void*>(Rec::act), 0, 0),
                      0);
        chosen = 0;
        EXPECT_EQ(menu_run(m), 0) << c.keys;
        EXPECT_EQ(chosen, c.chosen) << c.keys;
        EXPECT_EQ(g_marked_seen, c.marked_left) << c.keys;
    }
}

TEST_F(MenuRunTest, EscapeInASubMenuReturnsToTheParentAndExitToMainEndsBoth) {
    start("Down Enter Down Esc Enter Down Enter");
    Menu* sub = make("Other Applications");
    EXPECT_EQ(menu_add_item(sub, "Calendar", MENU_APPEND, 5, RETURN, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(sub, "Exit to Main Menu", MENU_APPEND, 1000, RETURN, nullptr, 0, 186),
              0);
    Menu* parent = make("Applications Menu");
    EXPECT_EQ(menu_add_item(parent, "Editor", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(parent, "Other Applications", MENU_APPEND, 1, SUBMENU, sub, 0, 0), 0);
    EXPECT_EQ(menu_add_item(parent, "Games", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_run(parent), 1000);
    ASSERT_EQ(shots().size(), 7u);
    expect_golden("menu_submenu", shots()[2]);      // the sub-menu; its parent hidden
    expect_golden("menu_submenu_back", shots()[4]); // Escape: parent, highlight unchanged
    EXPECT_EQ(open_windows(), 0);
}

Menu* g_popup = nullptr;
int16_t open_popup(Menu*, MenuItem*) {
    return menu_run(g_popup);
}

TEST_F(MenuRunTest, ActionShownOpensAMenuOverItsParent) {
    start("Enter Down Enter");
    g_popup = make("Pick a Drive");
    for (const char* t : {"Drive C:", "Drive D:"})
        EXPECT_EQ(menu_add_item(g_popup, t, MENU_APPEND,
                                static_cast<int16_t>(g_popup->item_count + 1), RETURN, nullptr, 0,
                                0),
                  0);
    g_popup->req_row = 8;
    g_popup->req_col = 30;
    Menu* parent = make("Installation");
    EXPECT_EQ(menu_add_item(parent, "Choose the drive", MENU_APPEND, 0, ACTION_SHOWN,
                            reinterpret_cast<void*>(open_popup), 0, 0),
              0);
    EXPECT_EQ(menu_add_item(parent, "Cancel", MENU_APPEND, 0, RETURN, nullptr, 0, 0), 0);
    // The pop-up's 2 ends the parent too, since the parent is of mode 1.
    EXPECT_EQ(menu_run(parent), 2);
    ASSERT_EQ(shots().size(), 3u);
    expect_golden("menu_over_parent", shots()[2]);
}

TEST_F(MenuRunTest, ModesDecideWhichResultsEndTheMenu) {
    static int calls = 0;
    struct Act {
        static int16_t five(Menu*, MenuItem*) { return ++calls, 5; }
    };
    struct Case {
        int16_t mode;
        int16_t type;
        const char* keys;
        int16_t result;
        int calls;
    };
    const Case cases[] = {
        {1, ACTION, "Enter", 5, 1},           // mode 1: a positive result ends
        {0, ACTION, "Enter Enter Esc", 0, 2}, // other modes: only RETURN ends
        {1, ACTION_SHOWN, "Enter", 5, 1},
        {1, CUSTOM, "Enter Esc", 0, 0},
        {1, APPLICATION, "Enter Esc", 0, 0},
        {1, 128, "Enter Esc", 0, 0}, // an unlisted type never ends the menu
    };
    for (const Case& c : cases) {
        start(c.keys);
        Menu* m = make("Modes", c.mode);
        EXPECT_EQ(menu_add_item(m, "Act", MENU_APPEND, 0, c.type,
                                reinterpret_cast<void*>(Act::five), 0, 0),
                  0);
        calls = 0;
        EXPECT_EQ(menu_run(m), c.result) << c.mode << " " << c.type;
        EXPECT_EQ(calls, c.calls) << c.mode << " " << c.type;
    }
}

TEST_F(MenuRunTest, ActionsRunWithTheWindowHiddenOrShownByType) {
    static std::vector<int> depths;
    struct Act {
        static int16_t look(Menu* m, MenuItem*) {
            depths.push_back(m->window ? m->window->depth : -1);
            return 0;
        }
    };
    depths.clear();
    start("Enter Down Enter Down Enter Esc");
    Menu* m = make("Actions");
    EXPECT_EQ(menu_add_item(m, "Hidden", 1, 0, ACTION, reinterpret_cast<void*>(Act::look), 0, 0),
              0);
    EXPECT_EQ(
        menu_add_item(m, "Shown", 2, 0, ACTION_SHOWN, reinterpret_cast<void*>(Act::look), 0, 0), 0);
    EXPECT_EQ(menu_add_item(m, "Nothing", 3, 0, ACTION, nullptr, 0, 0),
              0); // no function: nothing happens
    EXPECT_EQ(menu_run(m), 0);
    EXPECT_EQ(depths, (std::vector<int>{0, 1}));
    ASSERT_EQ(shots().size(), 6u);
    EXPECT_NE(shots()[1].find("Hidden"), std::string::npos); // the menu is back after ACTION
}

TEST_F(MenuRunTest, TypeHandlersReplaceTheBuiltInActionAndFunctionKeysCallTheirSlot) {
    static std::vector<std::string> log;
    struct H {
        static int16_t ret(Menu*, MenuItem* it) {
            log.push_back("return " + std::string(it->text));
            return it->value == 2 ? 0 : it->value; // 0 keeps the menu running
        }
        static int16_t action(Menu*, MenuItem* it) {
            log.push_back("action " + std::string(it->text));
            return 0;
        }
        static int16_t f2(Menu*, MenuItem* it) {
            log.push_back("F2 " + std::string(it->text));
            return 0;
        }
        static int16_t f12(Menu*, MenuItem*) {
            log.push_back("F12");
            return 0;
        }
    };
    log.clear();
    start("F2 Down Enter Down Enter Down Enter F12 Up Enter Down Down Enter");
    EXPECT_EQ(menu_set_type_handler(RETURN, H::ret), nullptr);
    EXPECT_EQ(menu_set_type_handler(ACTION, H::action), nullptr);
    EXPECT_EQ(menu_set_type_handler(32, H::action), nullptr); // not a slot of its own
    EXPECT_EQ(menu_set_fkey_handler(2, H::f2), nullptr);
    EXPECT_EQ(menu_set_fkey_handler(12, H::f12), nullptr);
    EXPECT_EQ(menu_set_fkey_handler(13, H::f2), nullptr);
    EXPECT_EQ(menu_set_fkey_handler(2, H::f2), H::f2);
    Menu* m = make("Handlers");
    EXPECT_EQ(menu_add_item(m, "One", MENU_APPEND, 1, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(m, "Two", MENU_APPEND, 2, RETURN, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(m, "Shown", MENU_APPEND, 0, ACTION_SHOWN, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(m, "Mark", MENU_APPEND, 0, MARKABLE, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(m, "Three", MENU_APPEND, 3, RETURN, nullptr, 0, 0), 0);
    // F2 on One; Two's handler answers 0: the menu goes on; Shown and Mark reach the action
    // handler; F12 calls nothing (slots 11 and 12 have no key); Three's handler answers 3.
    EXPECT_EQ(menu_run(m), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"F2 One", "return Two", "action Shown", "action Mark",
                                             "action Shown", "return Three"}));
}

TEST_F(MenuRunTest, ExitHookDecidesWhetherTheMenuEnds) {
    static std::vector<bool> asked; // true: asked with an item
    static int answers_left = 0;
    struct Hook {
        static int16_t ask(Menu*, MenuItem* it) {
            asked.push_back(it != nullptr);
            return answers_left-- > 0 ? 0 : 1;
        }
    };
    asked.clear();
    answers_left = 2;
    start("Esc Enter Down Enter");
    Menu* m = numbered(3);
    EXPECT_EQ(menu_set_exit_hook(m, Hook::ask), nullptr);
    EXPECT_EQ(menu_set_exit_hook(nullptr, Hook::ask), nullptr);
    // Escape refused, Enter on 1 refused, Enter on 2 allowed.
    EXPECT_EQ(menu_run(m), 2);
    EXPECT_EQ(asked, (std::vector<bool>{false, true, true}));
}

// What the action of RelayoutWithoutRoom does to its menu: adds "Newcomer" as the current item
// while every window slot is taken or memory runs out.
enum class Shortage { SLOTS, MEMORY_ONCE, MEMORY };
Shortage g_shortage = Shortage::SLOTS;
int16_t g_add_result = 0;
bool g_items_fit = false;
int16_t add_without_room(Menu* m, MenuItem*) {
    std::vector<Window*> fillers;
    if (g_shortage == Shortage::SLOTS) {
        while (Window* f = win_create("", 0, 0, 10, 3, 0, 0, 0, WIN_HIDE))
            fillers.push_back(f);
    } else {
        far_fail_at(2, g_shortage == Shortage::MEMORY); // the item itself is the first
    }
    // Wider than the old window's buffer: a second column of 34 cells.
    g_add_result =
        menu_add_item(m, "Newcomer with a longer label", MENU_APPEND, 99, RETURN, nullptr, 1, 0);
    far_fail_at(0);
    g_items_fit = true;
    if (m->window)
        for (const MenuItem* it = m->first; it; it = it->next)
            if (it->col + it->width > m->window->buf_cols || it->row >= m->window->buf_rows)
                g_items_fit = false;
    for (Window* f : fillers)
        win_destroy(f);
    return 0;
}

// A relayout that needs a new window when no slot or no memory is left: the old window makes
// room for the new one, so the new item is in the window and shown; with no memory at all the
// menu ends as if it had not opened, rather than run in a window its items do not fit.
TEST_F(MenuRunTest, RelayoutWithoutRoomNeverKeepsAWindowTheItemsDoNotFit) {
    for (Shortage shortage : {Shortage::SLOTS, Shortage::MEMORY_ONCE}) {
        SCOPED_TRACE(static_cast<int>(shortage));
        g_shortage = shortage;
        start("Enter Enter");
        Menu* m = numbered(12);
        // The 13th item fills the column; the 14th needs a second one, and a wider window.
        EXPECT_EQ(menu_add_item(m, "Add one", 1, 0, ACTION_SHOWN,
                                reinterpret_cast<void*>(add_without_room), 1, 0),
                  0);
        EXPECT_EQ(menu_run(m), 99);
        EXPECT_EQ(g_add_result, 0); // a new window took the old one's place
        EXPECT_TRUE(g_items_fit);
        ASSERT_EQ(shots().size(), 2u);
        EXPECT_NE(shots()[1].find("Newcomer"), std::string::npos) << shots()[1];
        EXPECT_EQ(m->columns, 2);
        EXPECT_EQ(open_windows(), 0);
    }
    g_shortage = Shortage::MEMORY;
    start("Enter");
    Menu* m = numbered(12);
    EXPECT_EQ(menu_add_item(m, "Add one", 1, 0, ACTION_SHOWN,
                            reinterpret_cast<void*>(add_without_room), 1, 0),
              0);
    EXPECT_EQ(menu_run(m), -2);
    EXPECT_EQ(g_add_result, -2);
    EXPECT_EQ(open_windows(), 0);
    EXPECT_EQ(m->window, nullptr);
    // With memory back the menu opens with every item.
    start("End Enter");
    EXPECT_EQ(menu_run(m), 99);
    EXPECT_NE(shots()[1].find("Newcomer"), std::string::npos) << shots()[1];
}

// An action deep in a chain of sub-menus ends them all: each returns 0 at once, no exit hook
// is asked, no key is left behind, and the next run works as usual.
TEST_F(MenuRunTest, CancellingEndsEveryRunningMenu) {
    static int hook_calls = 0;
    struct Act {
        static int16_t cancel(Menu*, MenuItem*) {
            menu_cancel_all();
            return 0;
        }
        static int16_t hook(Menu*, MenuItem*) { return ++hook_calls, 0; }
    };
    for (int depth : {1, 15, 16, 40}) {
        SCOPED_TRACE(depth);
        hook_calls = 0;
        Menu* inner = make("Deepest", 0);
        EXPECT_EQ(menu_add_item(inner, "Leave everything", MENU_APPEND, 0, ACTION_SHOWN,
                                reinterpret_cast<void*>(Act::cancel), 0, 0),
                  0);
        menu_set_exit_hook(inner, Act::hook);
        Menu* outer = inner;
        for (int i = 1; i < depth; ++i) {
            Menu* m = make("Level", 0);
            EXPECT_EQ(menu_add_item(m, "Deeper", MENU_APPEND, 0, SUBMENU, outer, 0, 0), 0);
            menu_set_exit_hook(m, Act::hook);
            outer = m;
        }
        // Enter opens each sub-menu, the last Enter runs the action; "9" stays in the keys.
        std::string keys;
        for (int i = 0; i < depth; ++i)
            keys += "Enter ";
        keys += "\"9\"";
        start(keys.c_str());
        EXPECT_EQ(menu_run(outer), 0);
        EXPECT_EQ(hook_calls, 0);
        EXPECT_EQ(open_windows(), 0);
        EXPECT_FALSE(menu_cancelling());
        uint8_t key = 0;
        EXPECT_EQ(kbd_read(&key), 1);
        EXPECT_EQ(key, '9');
    }
    // Nothing is running: the request is ignored.
    menu_cancel_all();
    EXPECT_FALSE(menu_cancelling());
    start("Down Enter");
    EXPECT_EQ(menu_run(numbered(3)), 2);
}

TEST_F(MenuRunTest, ReopeningHighlightsTheItemChosenLast) {
    start("Down Down Enter Enter");
    Menu* m = numbered(5);
    EXPECT_EQ(menu_run(m), 3);
    EXPECT_EQ(menu_run(m), 3);
    expect_golden("menu_reopened", shots()[3]);
}

TEST_F(MenuRunTest, BrowsingReportsMovesTreatsEnterAsEscapeAndLeavesTheWindow) {
    static std::vector<int> moves;
    struct Hook {
        static int16_t moved(Menu*, MenuItem* it) { return moves.push_back(it->index), 0; }
    };
    moves.clear();
    start("Down F1 Down Up Enter");
    Menu* m = numbered(4);
    EXPECT_EQ(menu_browse(m, Hook::moved, 77), 0);
    EXPECT_EQ(moves, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(help_requests(), std::vector<int16_t>{77});
    ASSERT_NE(m->window, nullptr);
    EXPECT_EQ(open_windows(), 1);
    expect_golden("menu_browsed", golden_screen());
}

int16_t add_two(Menu* m, MenuItem*) {
    static const char* texts[] = {"Added one", "Added two with a much longer label"};
    EXPECT_EQ(menu_add_item(m, texts[0], MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    return menu_add_item(m, texts[1], MENU_APPEND, 0, CUSTOM, nullptr, 1, 0);
}

TEST_F(MenuRunTest, ItemsChangedOnScreenAreLaidOutAgain) {
    static int16_t relayout_result = 99;
    struct Act {
        static int16_t add(Menu* m, MenuItem* it) {
            relayout_result = add_two(m, it);
            return 0;
        }
        static int16_t rename(Menu* m, MenuItem* it) {
            relayout_result = menu_rename_item(m, it, "Renamed");
            return 0;
        }
    };
    start("Enter Up Up Enter Esc");
    Menu* m = make("Changing");
    EXPECT_EQ(menu_add_item(m, "Add", MENU_APPEND, 0, ACTION_SHOWN,
                            reinterpret_cast<void*>(Act::add), 0, 0),
              0);
    EXPECT_EQ(menu_add_item(m, "Rename", MENU_APPEND, 0, ACTION_SHOWN,
                            reinterpret_cast<void*>(Act::rename), 0, 0),
              0);
    EXPECT_EQ(menu_relayout(m), 0); // not on screen
    EXPECT_EQ(menu_relayout(nullptr), -1);
    EXPECT_EQ(menu_run(m), 0);
    ASSERT_EQ(shots().size(), 5u);
    expect_golden("menu_relaid", shots()[1]); // wider: a new window, the new item current
    EXPECT_EQ(relayout_result, -1);           // the rename kept the window
    expect_golden("menu_renamed", shots()[4]);
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(MenuRunTest, RemovingTheCurrentItemOnScreenHighlightsTheNextOrThePrevious) {
    struct Act {
        static int16_t remove_self(Menu* m, MenuItem* it) { return menu_remove_item(m, it), 0; }
    };
    struct Case {
        const char* keys;
        int16_t result;
    };
    const Case cases[] = {
        {"Down Enter Enter", 3}, // the middle one goes: the next is highlighted
        {"End Enter Enter", 1},  // the last one goes: the one before it
    };
    for (const Case& c : cases) {
        start(c.keys);
        Menu* m = make("Removing");
        EXPECT_EQ(menu_add_item(m, "First", 1, 1, RETURN, nullptr, 0, 0), 0);
        EXPECT_EQ(menu_add_item(m, "Remove me", 2, 0, ACTION_SHOWN,
                                reinterpret_cast<void*>(Act::remove_self), 0, 0),
                  0);
        EXPECT_EQ(menu_add_item(m, "Third", 3, 3, RETURN, nullptr, 0, 0), 0);
        if (c.result == 1) menu_remove_item(m, m->last); // "Remove me" is now the last item
        EXPECT_EQ(menu_run(m), c.result) << c.keys;
        EXPECT_EQ(m->item_count, c.result == 1 ? 1 : 2) << c.keys;
    }
}

TEST_F(MenuRunTest, MenusThatCannotRun) {
    start("");
    EXPECT_EQ(menu_run(nullptr), 0);
    Menu* empty = make("Empty");
    EXPECT_EQ(menu_run(empty), -2);
    Menu* m = numbered(3);
    far_fail_at(1, true);
    EXPECT_EQ(menu_run(m), -2);
    far_fail_at(0);
    EXPECT_EQ(shots().size(), 0u);
}

TEST_F(MenuRunTest, TheMouseDrivesMenus) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    // 16 units down are a Down key, 192 across a Right; the left button is Enter, the right
    // button Escape, the middle one Space.
    const Case cases[] = {
        {"move:0,16 move:0,16 click:L", 3},
        {"move:0,16 move:0,-16 click:L", 1},
        {"move:192,0 click:L", 8},
        {"move:0,16 click:R", 0},
    };
    for (const Case& c : cases) {
        start(c.keys, "3");
        Menu* m = numbered(14);
        EXPECT_EQ(menu_run(m), c.result) << c.keys;
    }
    // The screen as the first case's click came: two mouse steps down from Item 1.
    start(cases[0].keys, "3");
    EXPECT_EQ(menu_run(numbered(14)), 3);
    ASSERT_FALSE(shots().empty());
    expect_golden("menu_mouse", shots().back());
    // The driver starts with every button counted as held: the first click only releases.
    start("click:M click:M move:0,16 click:L Esc", "3");
    Menu* m = make("Mark");
    for (const char* t : {"One", "Two"})
        EXPECT_EQ(menu_add_item(m, t, MENU_APPEND, 0, MARKABLE,
                                reinterpret_cast<void*>(count_marked), 0, 0),
                  0);
    EXPECT_EQ(menu_run(m), 0);
    EXPECT_EQ(g_marked_seen, 0); // the middle button marked One, Enter on Two chose it alone
    EXPECT_EQ(m->default_item, nth(m, 1));
}

} // namespace
