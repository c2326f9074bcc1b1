// The registry: applications and menus of the list files, each in a table indexed by identifier.
#pragma once

#include <cstdint>
#include <functional>

struct Menu;
struct MenuItem;

struct AppRecord {
    int16_t id;      // valid only while it equals the index of its slot; 0 marks an empty entry
    uint8_t pause;   // pause flag (T or F in the list file)
    uint16_t memory; // maximum memory, kilobytes
    char* name;      // title shown in menus
    char* program;   // program file name with extension, e.g. WP.EXE
    char* drive;     // drive letter and colon, e.g. c:
    char* directory; // path from the root, starting and ending with a backslash
};

// Application table: slots 1..app_capacity, slot 0 unused. app_count is the highest identifier in
// use; slots above it are never valid even when they hold a record. The capacity grows in blocks
// of 20 slots, always to 20*k - 1.
extern AppRecord** app_table;
extern int16_t app_capacity;
extern int16_t app_count;

// Menu table: slots 1..menu_capacity, slot 0 unused; menu_count menus were read from the file.
extern Menu** menu_table;
extern int16_t menu_capacity;
extern int16_t menu_count;

// The record in slot id, or null when the slot is empty or outside the table.
AppRecord* app_get(int16_t id);
// The menu in slot id, or null.
Menu* menu_get(int16_t id);

// Makes sure slot id exists and holds a record: -1 for id <= 0, -2 when the table cannot grow,
// -3 when the record cannot be made; then 1 when the slot holds a valid application, else 0.
[[nodiscard]] int16_t app_slot(int16_t id);
// True when 1 <= id <= app_count, the slot holds a record and its id equals the slot index.
bool app_valid(int16_t id);
// Empties the slot and releases its record (with its strings when it was valid): 0, or -1 when
// id is negative or above the capacity or the slot is empty.
int16_t app_free(int16_t id);
// Releases every record and the table; 1 when there was no table, else 0.
int16_t apps_free_all();

// Makes sure the menu table has slot id: -1 for id < 1, -2 when it cannot grow; then 1 when
// the slot holds a menu, else 0. Never creates the menu.
[[nodiscard]] int16_t menu_slot(int16_t id);
// Releases both trees, every other menu left in the table, and the table itself.
void menus_free_all(Menu* main_menu, Menu* side_menu);
// A program that holds trees of its own beside the table (menus it made, which the table does
// not know) names what releases them: the registry's reset runs it before it frees the table,
// while those trees can still be walked. Installed once; a reset keeps it; null removes it.
void menus_set_release_hook(void (*release)());
// Releases the menu's texts (when it owns them), every sub-menu reachable through its items and
// the menu itself. -1 for null, else 0.
int16_t menu_free_tree(Menu* menu);
// Calls visit(menu, item) for every item of the tree, depth first in item order (the items of a
// sub-menu right after the SUBMENU item leading to it), each menu once, without recursion: a
// menu file can nest menus as deep as it holds menus. visit may remove the item it is given;
// it returns true to stop the walk. Returns true when visit stopped it.
bool menu_tree_each(Menu* root, const std::function<bool(Menu*, MenuItem*)>& visit);
// Removes the first APPLICATION item for id, depth first: 1 when removed, 0 when there is none,
// -1 for no menu or id <= 0.
int16_t menu_remove_app(Menu* menu, int16_t id);
// Sorts the leading run of APPLICATION items by text (letters a-z folded), then by identifier.
// 0, or -1 (menu unchanged) when the sorting space cannot be had or the menu is null.
int16_t menu_sort_apps(Menu* menu);
