// Menus for programs: the records and their building (data/menu_records.h, which the list files
// use without any screen) and, on top of them, showing and choosing.
#pragma once

#include "data/menu_records.h"

// Menu::mode: how a menu ends and where it is drawn. Any other value: only an item's RETURN
// action ends it.
inline constexpr int16_t MENU_ENDS_ON_RESULT = 1; // an action's positive result ends it
inline constexpr int16_t MENU_EMBEDDED = 2;       // drawn in its owner's window, not one of its own
