#include "widgets/menu_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Built {
    Menu* menu;
    std::vector<std::string> labels;
    ~Built() { menu_free(menu); }
};

// A menu of n CUSTOM items labelled "Item 1", "Item 2", ... and an optional title.
void build(Built& b, int n, const char* title = "Menu", int16_t width = 0,
           std::size_t label_len = 6) {
    b.menu = menu_create("Name", title, 255, 255, width, 3, 1);
    b.labels.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        std::string l = "Item " + std::to_string(i);
        l.resize(std::max<std::size_t>(l.size(), label_len), '.');
        b.labels.push_back(l);
    }
    for (auto& l : b.labels)
        EXPECT_EQ(menu_add_item(b.menu, l.c_str(), MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
}

TEST(MenuLayout, SizesColumnsAndPlace) {
    struct Case {
        int items;
        const char* title;
        int16_t req_width;
        int columns, rows, width, height, cell, visible, row, col;
    };
    // Labels of 8 characters: items 10 cells wide, columns 12 before spreading.
    const std::string title40(40, 't');
    const Case cases[] = {
        // 4 items: blank lines at the top, the bottom and before the last: 4 + 1 + 2 + 2.
        {4, "Menu", 0, 1, 4, 32, 9, 30, 32, 8, 24},
        {13, "Menu", 0, 1, 13, 32, 15, 30, 32, 5, 24},
        {14, "Menu", 0, 2, 7, 32, 11, 15, 32, 7, 24},
        {27, "Menu", 0, 3, 9, 38, 13, 12, 38, 6, 21},
        {4, title40.c_str(), 0, 1, 4, 44, 9, 42, 44, 8, 18},
        {4, "Menu", 50, 1, 4, 50, 9, 48, 50, 8, 15},
        // Wider than the screen: the view shows whole columns only.
        {100, "Menu", 0, 8, 13, 98, 15, 12, 74, 5, 3},
    };
    for (const Case& c : cases) {
        Built b;
        build(b, c.items, c.title, c.req_width, 8);
        EXPECT_EQ(menu_compute_layout(b.menu), c.visible) << c.items;
        EXPECT_EQ(b.menu->columns, c.columns) << c.items;
        EXPECT_EQ(b.menu->rows, c.rows) << c.items;
        EXPECT_EQ(b.menu->width, c.width) << c.items;
        EXPECT_EQ(b.menu->height, c.height) << c.items;
        EXPECT_EQ(b.menu->cell_width, c.cell) << c.items;
        EXPECT_EQ(b.menu->row, c.row) << c.items;
        EXPECT_EQ(b.menu->col, c.col) << c.items;
    }
}

TEST(MenuLayout, OneColumnWiderThanTheScreenIsCutAtTheScreen) {
    // A sub-menu label of 88 characters: 93 cells, a column of 95, a menu 97 wide. No whole
    // column fits in 78, so the view is 78 wide rather than 2.
    const std::string label(88, 'w');
    Menu* m = menu_create("Name", "Wide", 255, 255, 0, 3, 1);
    EXPECT_EQ(menu_add_item(m, label.c_str(), 1, 0, SUBMENU, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_compute_layout(m), 78);
    EXPECT_EQ(m->width, 97);
    EXPECT_EQ(m->cell_width, 95);
    EXPECT_EQ(m->col, 1);
    menu_free(m);
}

TEST(MenuLayout, ItemPlaces) {
    auto places = [](Menu* m) {
        std::vector<std::pair<int, int>> out;
        for (MenuItem* it = m->first; it; it = it->next)
            out.emplace_back(it->row, it->col);
        return out;
    };
    Built four;
    build(four, 4, "Menu", 0, 8);
    menu_compute_layout(four.menu);
    // One spread column starting at 9; the last item a row further down.
    EXPECT_EQ(places(four.menu),
              (std::vector<std::pair<int, int>>{{1, 9}, {2, 9}, {3, 9}, {5, 9}}));

    Built fourteen;
    build(fourteen, 14, "Menu", 0, 8);
    menu_compute_layout(fourteen.menu);
    auto p = places(fourteen.menu);
    EXPECT_EQ(p[0], (std::pair<int, int>{1, 3}));
    EXPECT_EQ(p[6], (std::pair<int, int>{7, 3}));
    EXPECT_EQ(p[7], (std::pair<int, int>{1, 18}));
    EXPECT_EQ(p[13], (std::pair<int, int>{7, 18}));

    Built hundred;
    build(hundred, 100, "Menu", 0, 8);
    menu_compute_layout(hundred.menu);
    p = places(hundred.menu);
    EXPECT_EQ(p[0], (std::pair<int, int>{0, 0})); // more than 10 rows: no gap at the top
    EXPECT_EQ(p[12], (std::pair<int, int>{12, 0}));
    EXPECT_EQ(p[13], (std::pair<int, int>{0, 12}));
    EXPECT_EQ(p[99], (std::pair<int, int>{8, 84}));
}

TEST(MenuLayout, FixedItemsKeepTheirPlaceButTakeARow) {
    Built b;
    b.menu = menu_create("Name", "Menu", 2, 10, 0, 3, 1);
    EXPECT_EQ(menu_add_item(b.menu, "first", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item_at(b.menu, "fixed", 7, 20, 0, MENU_APPEND, 0, CUSTOM, nullptr, 0, 0),
              0);
    EXPECT_EQ(menu_add_item(b.menu, "third", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(b.menu, "fourth", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_add_item(b.menu, "fifth", MENU_APPEND, 0, CUSTOM, nullptr, 0, 0), 0);
    menu_compute_layout(b.menu);
    EXPECT_EQ(b.menu->row, 2);
    EXPECT_EQ(b.menu->col, 10);
    MenuItem* it = b.menu->first;
    EXPECT_EQ(it->row, 1);
    it = it->next;
    EXPECT_EQ(it->row, 7);
    EXPECT_EQ(it->col, 18);
    it = it->next;
    EXPECT_EQ(it->row, 3); // the fixed item used up row 2
    EXPECT_EQ(b.menu->last->row, 5);
}

} // namespace
