/*
 * Exercises the tables of applications and menus, which are indexed by identifier, and the
 * operations on menu trees: sorting, removing an application and releasing. A slot call makes room
 * in a table; an application becomes valid only after the caller has filled in its id and raised
 * the count, and a menu is put into its slot by hand. Allocation failures are armed right before
 * the call they are meant for and switched off afterwards. Trees that a test builds outside the
 * menu table are released by that test.
 */
#include "data/registry.h"

#include "data/menu_records.h"
#include "data/test_support.h"
#include "platform/heap.h"
#include "support/machine_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
using RegistryTest = MachineTest;

// The counts have to go to 0 together with the tables, since identifiers are checked against them.
TEST_F(RegistryTest, MachineResetEmptiesBothTables) {
    ASSERT_EQ(app_slot(25), 0);
    app_count = 25;
    ASSERT_EQ(menu_slot(3), 0);
    menu_table[3] = menu_create("M", "M", 255, 255, 0, 3, 1);
    menu_count = 3;
    machine_reset();
    EXPECT_EQ(app_table, nullptr);
    EXPECT_EQ(app_capacity, 0);
    EXPECT_EQ(app_count, 0);
    EXPECT_EQ(menu_table, nullptr);
    EXPECT_EQ(menu_capacity, 0);
    EXPECT_EQ(menu_count, 0);
}

// Slot 0 is never given out, so the capacity is the highest identifier that fits: 20 slots give
// 19. Identifier 20 needs a second block and makes it 39. The loop shows that growing keeps the
// records already there and leaves the new slots empty.
TEST_F(RegistryTest, SlotsGrowInBlocksOfTwenty) {
    EXPECT_EQ(app_slot(0), -1);
    EXPECT_EQ(app_slot(-4), -1);
    EXPECT_EQ(app_slot(1), 0);
    EXPECT_EQ(app_capacity, 19);
    EXPECT_EQ(app_slot(20), 0);
    EXPECT_EQ(app_capacity, 39);
    EXPECT_EQ(app_slot(21), 0);
    EXPECT_EQ(app_capacity, 39);
    for (int16_t i = 1; i <= 39; ++i) {
        bool held = i == 1 || i == 20 || i == 21;
        EXPECT_EQ(app_get(i) != nullptr, held) << i;
    }
    EXPECT_EQ(app_slot(5), 0); // smaller identifiers never shrink the table
    EXPECT_EQ(app_capacity, 39);
}

// Rounding up to a full block would give 32,780 slots and a capacity of 32,779, more than an
// int16_t holds, so the last block is cut short at 32,767.
TEST_F(RegistryTest, LargestIdentifierFits) {
    EXPECT_EQ(app_slot(INT16_MAX), 0);
    EXPECT_EQ(app_capacity, INT16_MAX);
    EXPECT_NE(app_get(INT16_MAX), nullptr);
}

// Three things must hold: a record in the slot, an id equal to the slot number and a number within
// app_count. Identifier 2 fails for want of a record, 40 lies beyond the table. Asking for a slot
// that is already filled gives 1 and keeps the record.
TEST_F(RegistryTest, ValidOnlyWhenIdMatchesAndWithinCount) {
    ASSERT_EQ(app_slot(3), 0);
    app_get(3)->id = 3;
    EXPECT_FALSE(app_valid(3)); // count still 0
    app_count = 3;
    EXPECT_TRUE(app_valid(3));
    EXPECT_EQ(app_slot(3), 1);
    app_get(3)->id = 4;
    EXPECT_FALSE(app_valid(3));
    EXPECT_FALSE(app_valid(2));
    EXPECT_FALSE(app_valid(40));
}

// The result tells which allocation failed. Identifier 25 needs a larger table, so -2 is the
// table; identifier 2 fits into the 19 there are, so -3 is the record itself. After either failure
// the old table can still be used.
TEST_F(RegistryTest, OutOfMemoryLeavesTableAsItWas) {
    ASSERT_EQ(app_slot(1), 0);
    far_fail_at(1);
    EXPECT_EQ(app_slot(25), -2);
    EXPECT_EQ(app_capacity, 19);
    far_fail_at(1);
    EXPECT_EQ(app_slot(2), -3);
    EXPECT_EQ(app_get(2), nullptr);
    far_fail_at(0);
    EXPECT_EQ(menu_slot(0), -1);
    far_fail_at(1);
    EXPECT_EQ(menu_slot(1), -2);
    EXPECT_EQ(menu_capacity, 0);
    far_fail_at(0);
    // 45 needs 46 slots, which is three blocks of twenty: 60 slots, highest identifier 59.
    EXPECT_EQ(menu_slot(45), 0);
    EXPECT_EQ(menu_capacity, 59);
}

// app_free gives -1 for an empty slot and for numbers outside the table, so a second release does
// no harm. apps_free_all gives 1 when there is no table left to release.
TEST_F(RegistryTest, FreeReleasesRecordAndStrings) {
    ASSERT_EQ(app_slot(2), 0);
    AppRecord* r = app_get(2);
    r->name = static_cast<char*>(far_alloc(4));
    std::strcpy(r->name, "abc");
    EXPECT_EQ(app_free(2), 0); // the sanitizer build shows a leak if the string stayed
    EXPECT_EQ(app_get(2), nullptr);
    EXPECT_EQ(app_free(2), -1);
    EXPECT_EQ(app_free(-1), -1);
    EXPECT_EQ(app_free(500), -1);
    EXPECT_EQ(apps_free_all(), 0);
    EXPECT_EQ(apps_free_all(), 1);
    EXPECT_EQ(app_capacity, 0);
    EXPECT_EQ(app_count, 0);
}

Menu* new_menu(const char* name) {
    return menu_create(name, name, 255, 255, 0, 3, 1);
}

// A failed ASSERT in here leaves only this helper; the calling test goes on.
void add_app(Menu* m, const char* text, int16_t id) {
    ASSERT_EQ(menu_add_item(m, text, 99, id, APPLICATION, menu_app_data(id), 0, 187), 0);
}

std::vector<std::string> texts(const Menu* m) {
    std::vector<std::string> out;
    int16_t n = 0;
    for (const MenuItem* it = m->first; it; it = it->next) {
        EXPECT_EQ(it->index, ++n);
        out.push_back(it->text ? it->text : "(null)");
    }
    return out;
}

// Sorting covers just the applications before the first entry of another kind. "0 after" would
// come first if it were included. The checks of last and of first->prev prove that both ends of
// the list are linked again.
TEST_F(RegistryTest, SortLeadingApplications) {
    Menu* m = new_menu("Main");
    add_app(m, "B", 1);
    add_app(m, "a", 2);
    add_app(m, "C", 3);
    Menu* sub = new_menu("Sub");
    ASSERT_EQ(menu_add_item(m, "Sub", 99, 1, SUBMENU, sub, 0, 189), 0);
    ASSERT_EQ(menu_add_item(m, "Exit to Main Menu", 99, 1000, RETURN, nullptr, 0, 186), 0);
    add_app(m, "0 after", 9); // not in the leading run
    EXPECT_EQ(menu_sort_apps(m), 0);
    EXPECT_EQ(texts(m),
              (std::vector<std::string>{"a", "B", "C", "Sub", "Exit to Main Menu", "0 after"}));
    EXPECT_EQ(m->last->text, std::string("0 after"));
    EXPECT_EQ(m->first->prev, nullptr);
    menu_free_tree(m);
}

// "same" and "SAME" are equal once folded, so the lower identifier, 3, goes before 7.
TEST_F(RegistryTest, SortTiesByIdentifierAndFoldsOnlyLetters) {
    Menu* m = new_menu("Main");
    add_app(m, "same", 7);
    add_app(m, "SAME", 3);
    add_app(m, "_x", 4); // '_' (5Fh) sorts after the letters folded to upper case
    add_app(m, "Z", 5);
    EXPECT_EQ(menu_sort_apps(m), 0);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"SAME", "same", "Z", "_x"}));
    EXPECT_EQ(menu_item_app_id(m->first), 3);
    EXPECT_EQ(m->last->next, nullptr);

    far_fail_at(1);
    EXPECT_EQ(menu_add_item(m, "A", 99, 1, APPLICATION, menu_app_data(1), 0, 187), -1);
    far_fail_at(0);
    // Puts the first entry out of order, so that a sort that went ahead in spite of the failed
    // allocation would show in the list.
    m->first->text = "zz";
    far_fail_at(1);
    EXPECT_EQ(menu_sort_apps(m), -1);
    far_fail_at(0);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"zz", "same", "Z", "_x"}));
    menu_free_tree(m);
}

// Each call removes one entry, and the one inside the sub-menu goes first. The emptied sub-menu
// stays in its owner. The result is 1 for a removal, 0 when nothing is found and -1 for identifier
// 0 or a null menu.
TEST_F(RegistryTest, RemoveAppDepthFirst) {
    Menu* m = new_menu("Main");
    Menu* sub = new_menu("Sub");
    add_app(m, "one", 1);
    ASSERT_EQ(menu_add_item(m, "Sub", 99, 1, SUBMENU, sub, 0, 189), 0);
    add_app(m, "two (main)", 2);
    add_app(sub, "two (sub)", 2);
    EXPECT_EQ(menu_remove_app(m, 2), 1);
    EXPECT_EQ(texts(sub), std::vector<std::string>{});
    EXPECT_EQ(texts(m), (std::vector<std::string>{"one", "Sub", "two (main)"}));
    EXPECT_EQ(menu_remove_app(m, 2), 1);
    EXPECT_EQ(menu_remove_app(m, 2), 0);
    EXPECT_EQ(menu_remove_app(m, 0), -1);
    EXPECT_EQ(menu_remove_app(nullptr, 1), -1);
    menu_free_tree(m);
}

TEST_F(RegistryTest, FreeAllReleasesTreesAndStrayMenus) {
    ASSERT_EQ(menu_slot(3), 0);
    Menu* a = new_menu("a");
    Menu* b = new_menu("b");
    Menu* stray = new_menu("stray");
    // With this set, releasing the menu frees its name and title too, so both have to come from
    // far_alloc.
    a->owns_texts = 1;
    char* name = static_cast<char*>(far_alloc(2));
    char* title = static_cast<char*>(far_alloc(2));
    std::strcpy(name, "x");
    std::strcpy(title, "y");
    a->name = name;
    a->title = title;
    // Menu a can now be reached through b and through slot 1, yet has to be released only once.
    ASSERT_EQ(menu_add_item(b, "a", 99, 1, SUBMENU, a, 0, 189), 0);
    menu_table[1] = a;
    menu_table[2] = b;
    menu_table[3] = stray;      // read but in neither tree
    menus_free_all(b, nullptr); // the sanitizer build reports anything left
    EXPECT_EQ(menu_table, nullptr);
    EXPECT_EQ(menu_capacity, 0);
}

// Releasing a tree also clears the slots of the menus in it, the nested one included; menu_get
// would otherwise hand out freed memory.
TEST_F(RegistryTest, FreeTreeForgetsTableSlots) {
    ASSERT_EQ(menu_slot(2), 0);
    Menu* a = new_menu("a");
    Menu* b = new_menu("b");
    ASSERT_EQ(menu_add_item(b, "a", 99, 1, SUBMENU, a, 0, 189), 0);
    menu_table[1] = a;
    menu_table[2] = b;
    EXPECT_EQ(menu_free_tree(b), 0);
    EXPECT_EQ(menu_get(1), nullptr);
    EXPECT_EQ(menu_get(2), nullptr);
    EXPECT_EQ(menu_free_tree(nullptr), -1);
}
} // namespace
