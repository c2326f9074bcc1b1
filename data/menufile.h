// The menu file tvfcmenu.lst: menus in post-order, the side tree first, the main menu last.
#pragma once

#include "data/listfile.h"

#include <cstdint>

struct Menu;

// Help topics the reader gives its items.
inline constexpr int16_t HELP_MENU_APPLICATION = 187;
inline constexpr int16_t HELP_MENU_SUBMENU = 189;
inline constexpr int16_t HELP_MENU_EXIT = 186;
// Result of the "Exit to Main Menu" item, passed up through every enclosing menu.
inline constexpr int16_t MENU_EXIT_VALUE = 1000;

// Reads the menus into the menu table: number of menus (the main menu has that number), -1
// (cannot open, bad header) or -2 (no memory for the reference counts or an item: the file then
// counts as unreadable, see list_read_state). *side is the side menu's number, 0 when there is
// none. No memory for a menu itself is fatal: the report, five seconds' wait (pc_wait_ticks)
// and the end of the program with status 1 (dos_terminate).
int16_t read_menu_file(const char* path, int16_t* side);
// Writes the side tree, then the main tree: number of menus written, or -1 when the file could
// not be written whole (the old file is then kept as it was).
[[nodiscard]] int16_t write_menu_file(const char* path, Menu* main_menu, Menu* side_menu);
// The same into the temporary file of `w`, committed but not yet in place (whole_install).
[[nodiscard]] int16_t write_menu_file_to(WholeFile* w, const char* path, Menu* main_menu,
                                         Menu* side_menu);
