// Menu layout: items in columns of at most 13, the menu's size and place on the screen.
#include "widgets/menu_select.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int COLUMN_ITEMS = 13;
constexpr int MIN_WIDTH = 32;
constexpr int MAX_VISIBLE = 78;
} // namespace

int16_t menu_compute_layout(Menu* menu) {
    if (!menu) return 0;
    const int count = menu->item_count;
    // A menu without items keeps one empty row (nothing removes the last item of an open menu).
    const int columns = count > 0 ? (count + COLUMN_ITEMS - 1) / COLUMN_ITEMS : 1;
    const int rows = count > 0 ? (count + columns - 1) / columns : 1;
    const int top_gap = rows <= 10 ? 1 : 0;
    const int few = count < 5 ? 1 : 0;

    int cell = 0;
    for (const MenuItem* it = menu->first; it; it = it->next)
        cell = std::max<int>(cell, it->width);
    cell += 2;

    int width = std::max(columns * cell + 2, int(menu->req_width));
    width = std::max(width, MIN_WIDTH);
    const int title_len = menu->title ? static_cast<int>(std::strlen(menu->title)) : 0;
    if (title_len > width - 4) width = title_len + 4;

    int height = rows + few + 2 + (top_gap ? 2 : 0);
    height = std::max(height, int(menu->min_height));

    int first_col = 0;
    if (width > columns * cell + 2) {
        const int spare = width - 2 - columns * cell;
        if (columns <= 2) {
            first_col = spare / 2;
            cell = (width + columns - 3) / columns;
        } else {
            // Shifting the first column and widening every column by the whole spare room
            // would count it twice and put the last columns past the window: each column gets
            // an equal share, and what is left is split before the first and after the last.
            const int share = spare / columns;
            first_col = (spare - (columns - 1) * share) / 2;
            cell += share;
        }
    }

    int row = top_gap, col = first_col;
    for (MenuItem* it = menu->first; it; it = it->next) {
        if (it->placement == 2) {
            it->row = static_cast<int8_t>(row);
            it->col = static_cast<int16_t>(col);
        }
        if (++row == rows + top_gap) {
            row = top_gap;
            col += cell;
        }
    }
    if (few && menu->last && menu->last->placement == 2) ++menu->last->row;

    menu->columns = static_cast<int8_t>(columns);
    menu->rows = static_cast<int8_t>(rows);
    menu->width = static_cast<int16_t>(width);
    menu->height = static_cast<int8_t>(std::min(height, 127));
    menu->cell_width = static_cast<int8_t>(std::min(cell, 127));

    int visible = width;
    if (visible > MAX_VISIBLE) {
        // Whole columns only; a single column wider than the screen is cut at the screen.
        int k = (MAX_VISIBLE - 2) / cell;
        visible = k >= 1 ? k * cell + 2 : MAX_VISIBLE;
    }
    if (menu->req_row == -1)
        menu->row = static_cast<int8_t>((25 - menu->height) / 2);
    else
        menu->row = menu->req_row;
    if (menu->req_col == -1)
        menu->col = static_cast<int8_t>((80 - visible) / 2);
    else
        menu->col = menu->req_col;
    return static_cast<int16_t>(visible);
}
