// The colour scheme choice: a menu of the six schemes; a new choice is stored in FC_COLOR, the
// configuration is written at once and the screen repainted in the new colours.
#pragma once

#include "widgets/menu.h"

#include <cstdint>

// 1 when a new scheme was chosen and applied, 0 for Escape or the scheme in use, 1000 for "Exit
// to Main Menu" (offered when the first call has a parent menu), -1 when the menu cannot be made.
int16_t color_choice(Menu* parent);
// Makes the scheme in FC_COLOR the active one and repaints the screen. Returns 0.
int16_t color_apply();
// The menu, made on the first call and kept for the run (null before).
Menu* color_choice_menu();
