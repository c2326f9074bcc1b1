/*
 * Exercises menus and their doubly linked item lists without a display. Two hooks replace the
 * screen code, one counting relayouts and the other counting destroyed windows, while a made-up
 * window pointer marks a menu as shown. Successful changes return 0 for a hidden menu and pass on
 * the relayout hook's result for a shown one. The hooks go in before the fixture's menu is created
 * and come out after it is freed.
 */
#include "data/menu_records.h"

#include "platform/heap.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
int g_relayouts = 0;
int g_destroyed = 0;
int16_t count_relayout(Menu*) {
    ++g_relayouts;
    // The menu calls give 0 or a negative code by themselves, so a 7 in a test proves that the
    // result came through this hook.
    return 7;
}
void count_destroy(Window*) {
    ++g_destroyed;
}

class MenuTest : public MachineTest {
  protected:
    // A test that frees this menu must set it to null, or teardown would free it again.
    Menu* m = nullptr;
    void SetUp() override {
        MachineTest::SetUp();
        g_relayouts = g_destroyed = 0;
        menu_set_screen_hooks({count_relayout, count_destroy});
        m = menu_create("Name", "Title", 255, 255, 0, 3, 1);
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override {
        // A test may leave an allocation failure armed, so it is cleared before anything else.
        far_fail_at(0);
        if (m) {
            // The window may be the made-up pointer. Clearing it keeps menu_free from treating the
            // menu as shown.
            m->window = nullptr;
            menu_free(m);
        }
        menu_set_screen_hooks({nullptr, nullptr});
        MachineTest::TearDown();
    }
    // Also verifies the whole list on the way: indexes run from 1 without gaps, prev links mirror
    // next links, and last and item_count agree with the walk.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        int16_t n = 0;
        const MenuItem* prev = nullptr;
        for (const MenuItem* it = m->first; it; prev = it, it = it->next) {
            EXPECT_EQ(it->index, ++n);
            EXPECT_EQ(it->prev, prev);
            out.push_back(it->text);
        }
        EXPECT_EQ(m->last, prev);
        EXPECT_EQ(m->item_count, n);
        return out;
    }
    // Counts from 1. n must not exceed the item count, since the walk does not check for the end.
    MenuItem* item(int n) const {
        MenuItem* it = m->first;
        while (--n > 0)
            it = it->next;
        return it;
    }
    // Meant for a hidden menu, where a successful add returns 0.
    void add(const char* text, int16_t position = MENU_APPEND, int16_t make_default = 0) {
        ASSERT_EQ(menu_add_item(m, text, position, 0, CUSTOM, nullptr, make_default, 0), 0);
    }
};

// 255 for row or column is stored as -1, while 2 stays 2. Colour 3 is stored as 2, and 9 is stored
// as 0.
TEST_F(MenuTest, CreateFields) {
    EXPECT_EQ(m->req_row, -1);
    EXPECT_EQ(m->req_col, -1);
    EXPECT_EQ(m->color, 2);
    EXPECT_EQ(m->columns, 1);
    EXPECT_EQ(m->rows, 1);
    EXPECT_EQ(m->min_height, 0);
    EXPECT_EQ(m->item_count, 0);
    EXPECT_EQ(m->window, nullptr);
    Menu* odd = menu_create("n", "t", 2, 5, 35, 9, 2);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->color, 0);
    EXPECT_EQ(odd->req_row, 2);
    EXPECT_EQ(odd->req_width, 35);
    menu_free(odd);
    far_fail_at(1);
    EXPECT_EQ(menu_create("n", "t", 255, 255, 0, 3, 1), nullptr);
}

TEST_F(MenuTest, FirstItemIsDefaultAndPositionsInsert) {
    add("one");
    EXPECT_EQ(m->first, m->default_item);
    add("two", 99, 0);
    add("three");
    EXPECT_EQ(m->default_item, item(1));
    add("four", 99);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three", "four"}));
    // Position 2 puts the new item before the present second one. Positions past the end, such as
    // 99, append, and 0 inserts at the front.
    add("between", 2, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "between", "two", "three", "four"}));
    EXPECT_EQ(m->default_item, item(2));
    add("front", 0);
    EXPECT_EQ(texts().front(), "front");
    EXPECT_EQ(menu_last_added(), m->first);
    EXPECT_EQ(g_relayouts, 0); // off screen: never laid out
}

// The width follows from the text: "Games" is 5 + 5 = 10, and after the rename 14 + 5 = 19. The
// item at a fixed place gets 5 + 2 = 7, and its column 12 is stored as 10. A width that is given,
// such as 40, is kept.
TEST_F(MenuTest, ItemWidthAndFixedPlace) {
    ASSERT_EQ(menu_add_item(m, "Games", 99, 2, SUBMENU, nullptr, 0, 189), 0);
    EXPECT_EQ(item(1)->width, 10);
    EXPECT_EQ(item(1)->placement, 2);
    ASSERT_EQ(menu_add_item_at(m, "Drive", 3, 12, 0, 99, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(item(2)->row, 3);
    EXPECT_EQ(item(2)->col, 10);
    EXPECT_EQ(item(2)->width, 7);
    EXPECT_EQ(item(2)->placement, 1);
    ASSERT_EQ(menu_add_item_at(m, "Path", 4, 12, 40, 99, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(item(3)->width, 40);
    EXPECT_EQ(menu_rename_item(m, item(1), "Games and more"), 0);
    EXPECT_EQ(item(1)->width, 19);
    EXPECT_EQ(menu_rename_item(nullptr, item(1), "x"), -1);
    EXPECT_EQ(menu_rename_item(m, nullptr, "x"), -1);
}

// With 2 as the last argument, rows keeps step with the item count, 3 and then 2 after a removal.
TEST_F(MenuTest, EmbeddedModeRowsFollowCount) {
    Menu* form = menu_create("f", "f", 255, 255, 0, 3, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(menu_add_item(form, "x", 99, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(form->rows, 3);
    EXPECT_EQ(menu_remove_item(form, form->first), 0);
    EXPECT_EQ(form->rows, 2);
    form->window = reinterpret_cast<Window*>(0x10); // a form's window belongs to the form
    EXPECT_EQ(menu_remove_item(form, form->first), 7);
    form->window = reinterpret_cast<Window*>(0x10);
    EXPECT_EQ(menu_free(form), 0);
    // menu_free must leave a form's window alone, unlike the shown menu in
    // OnScreenChangesRelayout.
    EXPECT_EQ(g_destroyed, 0);
}

// Removing an item hands its role to the next one, or to the previous one if it was last. From a b
// c d with b current and c default, removing b makes c current; removing c moves both roles to d;
// removing d moves both to a.
TEST_F(MenuTest, RemoveCurrentAndDefault) {
    for (const char* t : {"a", "b", "c", "d"})
        add(t);
    m->current = item(2);
    m->default_item = item(3);
    EXPECT_EQ(menu_remove_item(m, item(2)), 0); // current b -> next c
    EXPECT_STREQ(m->current->text, "c");
    EXPECT_EQ(menu_remove_item(m, item(2)), 0); // c was current and default
    EXPECT_STREQ(m->current->text, "d");
    EXPECT_STREQ(m->default_item->text, "d");
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(menu_remove_item(m, m->last), 0); // last: previous one
    EXPECT_STREQ(m->current->text, "a");
    EXPECT_STREQ(m->default_item->text, "a");
    EXPECT_EQ(menu_remove_item(m, m->first), 0);
    EXPECT_EQ(m->first, nullptr);
    EXPECT_EQ(m->last, nullptr);
    EXPECT_EQ(m->current, nullptr);
    EXPECT_EQ(m->item_count, 0);
}

// A menu that was not shown has no current item, yet the default must still move on, or it would
// point at a freed item.
TEST_F(MenuTest, RemoveDefaultOffScreenKeepsADefault) {
    for (const char* t : {"a", "b", "c"})
        add(t);
    EXPECT_EQ(m->current, nullptr);
    EXPECT_EQ(menu_remove_item(m, m->first), 0);
    EXPECT_STREQ(m->default_item->text, "b");
}

// An item of another menu is refused with -3 and null arguments with -1. Unlinking it here would
// spoil the links and counts of both menus.
TEST_F(MenuTest, RemoveRejectsForeignItem) {
    add("a");
    Menu* other = menu_create("o", "o", 255, 255, 0, 3, 1);
    ASSERT_EQ(menu_add_item(other, "x", 99, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_remove_item(m, other->first), -3);
    EXPECT_EQ(menu_remove_item(nullptr, other->first), -1);
    EXPECT_EQ(menu_remove_item(m, nullptr), -1);
    EXPECT_EQ(other->item_count, 1);
    menu_free(other);
}

TEST_F(MenuTest, OnScreenChangesRelayout) {
    add("a");
    m->window = reinterpret_cast<Window*>(0x10);
    ASSERT_EQ(menu_add_item(m, "b", 99, 0, CUSTOM, nullptr, 1, 0), 7);
    // On a shown menu, adding an item as default also makes it current.
    EXPECT_EQ(m->current, item(2));
    EXPECT_EQ(menu_rename_item(m, item(1), "A"), 7);
    EXPECT_EQ(menu_remove_item(m, item(1)), 7);
    EXPECT_EQ(g_relayouts, 3);
    EXPECT_EQ(menu_free(m), 0);
    m = nullptr;
    EXPECT_EQ(g_destroyed, 1);
}

// Texts and sub-menus stay with the caller. The text here lives in a std::string, so releasing it
// with the menu would be an error, and sub still has to be freed separately.
TEST_F(MenuTest, FreeLeavesTextsAndSubmenus) {
    Menu* sub = menu_create("s", "s", 255, 255, 0, 3, 1);
    std::string text = "kept";
    ASSERT_EQ(menu_add_item(m, text.c_str(), 99, 1, SUBMENU, sub, 0, 189), 0);
    EXPECT_EQ(menu_free(m), 0);
    m = nullptr;
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(sub->item_count, 0); // still a live menu (the sanitizer build would object)
    EXPECT_EQ(menu_free(sub), 0);
    EXPECT_EQ(menu_free(nullptr), -1);
}

TEST_F(MenuTest, AddOutOfMemory) {
    add("a");
    far_fail_at(1);
    EXPECT_EQ(menu_add_item(m, "b", 99, 0, CUSTOM, nullptr, 1, 0), -1);
    // Armed again because the first failure was used up by the call before. Both failed adds must
    // leave links, indexes and count as they were, which texts() verifies.
    far_fail_at(1);
    EXPECT_EQ(menu_add_item_at(m, "c", 1, 1, 1, 99, 0, CUSTOM, nullptr, 1, 0), -1);
    far_fail_at(0);
    EXPECT_EQ(texts(), std::vector<std::string>{"a"});
    EXPECT_EQ(menu_add_item(nullptr, "b", 99, 0, CUSTOM, nullptr, 1, 0), -1);
}
} // namespace
