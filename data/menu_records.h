// Menu records: a titled, doubly linked list of items, and building, changing and freeing them.
// Records only: the list files use them without a screen. Showing and choosing is the layout
// module's (widgets/); a Window is known here only as the pointer that module fills in.
#pragma once

#include <cstdint>

struct Window;
struct Menu;
struct MenuItem;

// Item types, one bit each.
enum MenuItemType : int16_t {
    CUSTOM = 1,        // no built-in action
    SUBMENU = 2,       // data: the sub-menu
    ACTION = 4,        // data: function called with the menu's window hidden
    APPLICATION = 8,   // value and data: the application identifier
    RETURN = 16,       // ends the menu with its value
    ACTION_SHOWN = 32, // data: function called with the window left on screen
    MARKABLE = 64,     // as ACTION_SHOWN, and can be marked with Space or '*'
};

// Hooks and item actions: (menu, item) returning a 16-bit result.
using MenuItemFn = int16_t (*)(Menu*, MenuItem*);

struct MenuItem {
    MenuItem* prev;
    MenuItem* next;
    const char* text;  // label, at most 88 characters; never copied or freed here
    int16_t index;     // 1-based position
    int8_t row;        // inside the window's text area
    int16_t col;       // column of the two-character prefix
    int8_t width;      // strlen(text) + 2, plus 3 for a SUBMENU ("...")
    uint8_t placement; // 2: placed by the layout; 1: fixed by menu_add_item_at
    int16_t value;     // RETURN: result; APPLICATION: identifier; SUBMENU: sub-menu identifier
    uint8_t marked;    // a MARKABLE item is marked
    int16_t help_topic;
    int16_t type; // MenuItemType
    void* data;   // SUBMENU: Menu*; ACTION kinds: MenuItemFn; APPLICATION: the identifier
};

struct Menu {
    MenuItem* first;
    MenuItem* last;
    MenuItem* current;      // highlighted while the menu runs
    MenuItem* default_item; // highlighted when the menu is (re)entered
    Window* window;         // while on screen, else null
    int16_t item_count;
    const char* name;  // label of the SUBMENU item that opens it
    const char* title; // window title
    int16_t mode;      // 1: positive result ends; 2: embedded; other: only RETURN ends
    MenuItemFn exit_hook;
    int8_t row, col;
    int16_t width;
    int8_t height;
    int8_t columns;
    int8_t rows;
    int8_t req_row, req_col; // -1: centred
    int16_t req_width;
    int8_t min_height;
    int8_t cell_width;
    uint8_t arrows_step_items;
    uint8_t color;      // colour argument 1..7 stored as 0..6
    uint8_t owns_texts; // name and title are far-heap copies released with the menu tree
};

inline constexpr int16_t MENU_APPEND = 99; // position that appends (below 99 items)
inline constexpr int MENU_TEXT_MAX = 88;

// The application identifier an APPLICATION item keeps in data.
inline int16_t menu_item_app_id(const MenuItem* item) {
    return static_cast<int16_t>(reinterpret_cast<intptr_t>(item->data));
}
inline void* menu_app_data(int16_t id) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// row and col 255 (-1) ask for centring; width is the minimum width (0: none).
[[nodiscard]] Menu* menu_create(const char* name, const char* title, uint8_t row, uint8_t col,
                                int16_t width, int16_t color, int16_t mode);
[[nodiscard]] int16_t menu_add_item(Menu* menu, const char* text, int16_t position, int16_t value,
                                    int16_t type, void* data, int16_t make_default,
                                    int16_t help_topic);
[[nodiscard]] int16_t menu_add_item_at(Menu* menu, const char* text, int16_t row, int16_t col,
                                       int16_t width, int16_t position, int16_t value, int16_t type,
                                       void* data, int16_t make_default, int16_t help_topic);
int16_t menu_remove_item(Menu* menu, MenuItem* item);
int16_t menu_rename_item(Menu* menu, MenuItem* item, const char* text);
// Frees the item records (not their texts, not the sub-menus), the window unless mode 2, the menu.
int16_t menu_free(Menu* menu);
// The item most recently made by menu_add_item.
MenuItem* menu_last_added();

// Redoes the layout of a menu on screen. The layout module installs it; until then a menu with a
// window keeps its layout and the result is 0.
int16_t menu_relayout(Menu* menu);
// Screen services of the layout and window modules, installed by them at start-up.
struct MenuScreenHooks {
    int16_t (*relayout)(Menu* menu);
    void (*destroy_window)(Window* window);
};
void menu_set_screen_hooks(const MenuScreenHooks& hooks);
