// Bringing the applications menu up to date after the search: missing and moved applications,
// closing the identifier gaps, sorting the new applications and placing them in the main tree.
#pragma once

#include <cstdint>

struct Menu;

inline constexpr int16_t MENU_MAX_ITEMS = 26; // the RETURN item included

// The main menu, or null when memory for a menu ran out. Ends the process with status 1 when
// the main menu is left without entries. `searched` holds 27 flags indexed by drive number.
Menu* build_menus(bool keep, const bool* searched, Menu* main_menu, Menu* side_menu);

// A new "Other Applications" menu holding only its "Exit" item, or null (reported).
[[nodiscard]] Menu* new_other_menu();
// -2 when the menu is full; otherwise inserts the application's item before the RETURN item (or
// before a SUBMENU item right in front of it); 0.
[[nodiscard]] int16_t add_app_item(Menu* menu, int16_t id);
// -2 when the menu is full; otherwise inserts a SUBMENU item before the RETURN item; 0.
[[nodiscard]] int16_t add_submenu_item(Menu* menu, Menu* sub_menu);
// Whether an APPLICATION item of the menu or, depth first, of its sub-menus has this identifier.
bool menu_has_app(const Menu* menu, int16_t id);
// Gives the first APPLICATION item (depth first) holding `old_id` the new identifier: 1, else 0.
int16_t menu_renumber_app(Menu* menu, int16_t old_id, int16_t new_id);
// Adds a listed application to the main tree unless it has an item there: 1 added, 0 already
// there, -1 out of memory.
[[nodiscard]] int16_t place_listed_app(Menu* main_menu, int16_t id);
