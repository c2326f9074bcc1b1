// Menu records: building, changing and releasing menus. Nothing here draws; a menu on screen is
// laid out again through the layout module's hook after every change of its items.
#include "data/menu_records.h"

#include "platform/heap.h"
#include "platform/reset.h"

#include <cstring>

namespace {
// Points at an item that a menu owns, so it has to be cleared whenever that item is freed;
// menu_remove_item and menu_free both do this.
MenuItem* g_last_added = nullptr;
MenuScreenHooks g_hooks{nullptr, nullptr}; // installed once by the screen modules; kept

// The registration runs during static initialization, and the comma expression only supplies a
// value for the constant. The reset callback drops the pointer without freeing the item.
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_last_added = nullptr; }), true);

// The base 2 is room for the two-character prefix. "Edit" gives 6, or 9 as a SUBMENU; a null text
// counts as empty. The cap at 127 keeps the result inside int8_t.
int8_t item_width(const char* text, int16_t type) {
    std::size_t w = (text ? std::strlen(text) : 0) + 2;
    if (type == SUBMENU) w += 3; // the label is followed by "..."
    return static_cast<int8_t>(w > 127 ? 127 : w);
}

// Keeps indexes running from 1 without gaps after each insertion or removal; insert_item depends
// on that order to find a position.
void renumber(Menu* menu) {
    int16_t n = 0;
    for (MenuItem* it = menu->first; it; it = it->next)
        it->index = ++n;
}

// Compares addresses only and never reads through item, so an item of another menu is turned down
// before its links are touched.
bool holds(const Menu* menu, const MenuItem* item) {
    for (const MenuItem* it = menu->first; it; it = it->next)
        if (it == item) return true;
    return false;
}
} // namespace

int16_t menu_relayout(Menu* menu) {
    if (!menu) return -1;
    return g_hooks.relayout ? g_hooks.relayout(menu) : 0;
}

void menu_set_screen_hooks(const MenuScreenHooks& hooks) {
    g_hooks = hooks;
}

Menu* menu_create(const char* name, const char* title, uint8_t row, uint8_t col, int16_t width,
                  int16_t color, int16_t mode) {
    // Zeroed memory gives an empty list, no window and owns_texts 0, so only the fields that
    // differ are set below.
    auto* menu = static_cast<Menu*>(far_calloc(1, sizeof(Menu)));
    if (!menu) return nullptr;
    menu->name = name;
    menu->title = title;
    menu->mode = mode;
    // The cast turns 255 into -1, the value that asks for centring.
    menu->req_row = static_cast<int8_t>(row);
    menu->req_col = static_cast<int8_t>(col);
    menu->row = menu->req_row;
    menu->col = menu->req_col;
    menu->req_width = width;
    menu->columns = 1;
    menu->rows = 1;
    // Colour 3 is stored as 2; anything outside 1 to 7 falls back to 0, the same as colour 1.
    menu->color = (color >= 1 && color <= 7) ? static_cast<uint8_t>(color - 1) : 0;
    return menu;
}

MenuItem* menu_last_added() {
    return g_last_added;
}

namespace {
// Links a new item into the menu; null when it cannot be allocated. No layout.
MenuItem* insert_item(Menu* menu, const char* text, int16_t position, int16_t value, int16_t type,
                      void* data, int16_t make_default, int16_t help_topic) {
    auto* item = static_cast<MenuItem*>(far_calloc(1, sizeof(MenuItem)));
    if (!item) return nullptr;
    item->text = text;
    item->value = value;
    item->type = type;
    item->data = data;
    item->help_topic = help_topic;
    item->width = item_width(text, type);
    item->placement = 2;

    // Stops at the first item whose index is not below position. With three items, position 2 goes
    // before the second, 0 goes to the front, and 99 runs off the end and appends.
    MenuItem* before = menu->first;
    while (before && before->index < position)
        before = before->next;
    // The first item becomes the default whatever make_default says, so a menu with items starts
    // with a default.
    if (!menu->first) {
        menu->first = menu->last = menu->default_item = item;
    } else {
        if (before) {
            item->next = before;
            item->prev = before->prev;
            if (before->prev)
                before->prev->next = item;
            else
                menu->first = item;
            before->prev = item;
        } else {
            item->prev = menu->last;
            menu->last->next = item;
            menu->last = item;
        }
        if (make_default) menu->default_item = item;
    }
    ++menu->item_count;
    if (menu->mode == 2) menu->rows = static_cast<int8_t>(menu->item_count);
    renumber(menu);
    g_last_added = item;
    return item;
}

// The highlight moves only for a menu on screen; off screen, make_default affects just
// default_item.
int16_t after_insert(Menu* menu, MenuItem* item, int16_t make_default) {
    if (!menu->window) return 0;
    if (make_default) menu->current = item;
    return menu_relayout(menu);
}
} // namespace

int16_t menu_add_item(Menu* menu, const char* text, int16_t position, int16_t value, int16_t type,
                      void* data, int16_t make_default, int16_t help_topic) {
    if (!menu) return -1;
    MenuItem* item = insert_item(menu, text, position, value, type, data, make_default, help_topic);
    if (!item) return -1;
    return after_insert(menu, item, make_default);
}

int16_t menu_add_item_at(Menu* menu, const char* text, int16_t row, int16_t col, int16_t width,
                         int16_t position, int16_t value, int16_t type, void* data,
                         int16_t make_default, int16_t help_topic) {
    if (!menu) return -1;
    MenuItem* item = insert_item(menu, text, position, value, type, data, make_default, help_topic);
    if (!item) return -1;
    // These fields replace what insert_item set, and must be in place before after_insert, which
    // may run the layout.
    item->row = static_cast<int8_t>(row);
    item->col = static_cast<int16_t>(col - 2); // the label starts at col
    if (width > 0) item->width = static_cast<int8_t>(width > 127 ? 127 : width);
    item->placement = 1;
    return after_insert(menu, item, make_default);
}

int16_t menu_remove_item(Menu* menu, MenuItem* item) {
    if (!menu || !item) return -1;
    if (!holds(menu, item)) return -3;
    // Chosen while the links are still intact; null when the item is the only one.
    MenuItem* successor = item->next ? item->next : item->prev;
    // The current item is moved on first because the default may be taken from it; in the other
    // order the default could point at the freed item.
    if (menu->current == item) menu->current = successor;
    if (menu->default_item == item) {
        // Off screen there is no current item: the neighbour takes over as default.
        menu->default_item = menu->current ? menu->current : successor;
    }
    if (item->prev)
        item->prev->next = item->next;
    else
        menu->first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        menu->last = item->prev;
    --menu->item_count;
    if (menu->mode == 2) menu->rows = static_cast<int8_t>(menu->item_count);
    renumber(menu);
    if (g_last_added == item) g_last_added = nullptr;
    far_free(item);
    return menu->window ? menu_relayout(menu) : 0;
}

// The old text is not freed here, so its owner still has to release it.
int16_t menu_rename_item(Menu* menu, MenuItem* item, const char* text) {
    if (!menu || !item) return -1;
    item->text = text;
    item->width = item_width(text, item->type);
    return menu->window ? menu_relayout(menu) : 0;
}

int16_t menu_free(Menu* menu) {
    if (!menu) return -1;
    MenuItem* it = menu->first;
    while (it) {
        // The link is saved first because the item cannot be read once it is freed.
        MenuItem* next = it->next;
        if (g_last_added == it) g_last_added = nullptr;
        far_free(it);
        it = next;
    }
    if (menu->window && menu->mode != 2 && g_hooks.destroy_window)
        g_hooks.destroy_window(menu->window);
    far_free(menu);
    return 0;
}
