// Menu layout and selection: a menu shown in a window of its own, its items in columns, worked
// with the arrow and page keys, hot letters, Enter, Escape and marking.
#pragma once

#include "widgets/menu.h"

#include <cstdint>

// Runs the menu until an item or Escape ends it: 0 for Escape (or a null menu), -2 when it has no
// items or no window opens (also when a change of items finds no window for the new layout),
// else the result that ended it.
int16_t menu_run(Menu* menu);
// Runs the menu for looking only: move_hook is told of every new highlight, Enter acts as
// Escape, F1 asks the program's help for help_topic, and the window stays for the caller.
int16_t menu_browse(Menu* menu, MenuItemFn move_hook, int16_t help_topic);
// Ends every running menu: each returns 0 at once, without asking its exit hook, as soon as
// the handler or key that is running in it comes back. Nothing happens when no menu runs; the
// request is over when the outermost menu has ended.
void menu_cancel_all();
// True from menu_cancel_all until the outermost menu has ended.
bool menu_cancelling();
// Each returns the previous hook or handler.
MenuItemFn menu_set_exit_hook(Menu* menu, MenuItemFn hook);
// Slots 1..12; slots 1 to 10 are called for F1 to F10.
MenuItemFn menu_set_fkey_handler(int16_t n, MenuItemFn handler);
// Types 1, 2, 4, 8 and 16; the type-4 handler also serves ACTION_SHOWN and MARKABLE items.
MenuItemFn menu_set_type_handler(int16_t type, MenuItemFn handler);

// The layout arithmetic alone: sets columns, rows, width, height, cell_width, row and col of the
// menu and the places of its laid-out items. Returns the visible width. Nothing is drawn.
int16_t menu_compute_layout(Menu* menu);

// Puts the built-in state back as at start: handlers, hooks and the browse state.
void menu_select_reset();
