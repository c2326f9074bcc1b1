// The menu shell's data: the configuration, the application list and the menu trees it shows,
// and the changes a user makes to the menus, saved through the list-file writers.
#pragma once

#include <cstdint>
#include <string>

struct Menu;
struct MenuItem;
struct AppRecord;

// Results of shell_load.
enum ShellLoad : int16_t {
    SHELL_LOADED = 0,
    SHELL_NO_CONFIG = -1,  // no tvfc.cfg anywhere the programs look
    SHELL_BAD_CONFIG = -2, // tvfc.cfg found but not readable
    SHELL_NO_LISTS = -3,   // the application list or the menu file is missing
    SHELL_BAD_LISTS = -4,  // one of them cannot be read (damaged header, read error)
    SHELL_NO_MEMORY = -5,
    SHELL_LISTS_IN_USE = -6, // another program holds the list lock and did not let go
};

// Results of the menu changes and saves beside 0.
enum ShellSave : int16_t {
    SHELL_SAVE_FAILED = -1, // not made or not written (reported through error_report)
    SHELL_SAVE_IN_USE = -2, // another program holds the list lock: nothing written
    SHELL_SAVE_STALE = -3,  // another program changed the lists since they were read: nothing
                            // written
};

// What the shell shows: the main tree and the side tree, whose applications are kept out of the
// main tree (the search tool never puts them back).
struct ShellMenus {
    Menu* main = nullptr;
    Menu* side = nullptr;
};
// A read-only view: only this module changes which menus they are.
extern const ShellMenus& shell_menus;

// Name and title of the side menu the shell makes when the first item is taken off the menus.
inline constexpr const char* SHELL_SIDE_NAME = "Removed Applications";
inline constexpr const char* SHELL_SIDE_TITLE = "Removed Applications";

// Locates and reads tvfc.cfg (never creating it), then the lists from FC_ETC under the list
// lock, after putting right a change of them that was cut short. On failure `detail` names the
// file (the list directory when it is in use). Nothing else is written.
int16_t shell_load_config(std::string* detail);
int16_t shell_load_lists(std::string* detail);
// Releases the menus and the applications read (before reading them again).
void shell_free_lists();

// The DOS path of a list file in FC_ETC.
std::string shell_list_path(const char* name);

// The menu changes. Each keeps the menus consistent and saves what changed (the menu file, and
// the application list when an application's title changed), the old file kept as .bak, under
// the list lock and only when neither list changed on the disk since it was read; 0, or a
// ShellSave result. After a failure the menus in memory may hold the change: the lists are
// read again (shell_load_lists) to show what is saved.
int16_t shell_rename_item(Menu* menu, MenuItem* item, const char* text);
int16_t shell_move_item(Menu* menu, MenuItem* item, int16_t direction); // -1 up, +1 down
// Takes the item off its menu into the side menu (made when there is none); from the side tree
// it goes back to the end of the main menu.
int16_t shell_take_out_item(Menu* menu, MenuItem* item);
// Makes a sub-menu of that name in `menu`, in front of `item`, and moves `item` into it, so
// that the sub-menu is never empty.
[[nodiscard]] int16_t shell_new_submenu(Menu* menu, MenuItem* item, const char* name);
// Whether the menu lies in the side tree.
bool shell_in_side_tree(const Menu* menu);
// ---- Applications added and edited by hand ---------------------------------------------------

// The fields "Add an application" and "Properties" show.
struct ShellAppFields {
    std::string name;      // the title
    std::string path;      // the program's DOS path, "C:\GAMES\DIGGER.COM"
    uint16_t memory = 640; // kilobytes
    bool pause = false;    // wait for a key after it ends
};
// Why fields are refused (beside the ShellSave results).
enum ShellAppRefusal : int16_t {
    SHELL_APP_BAD_NAME = -10, // empty, or a double quote or control character in it
    SHELL_APP_BAD_PATH = -11, // not a drive, folder and program name
    SHELL_APP_NO_DRIVE = -12, // the machine has no such drive
    SHELL_APP_NO_FILE = -13,  // no such program file on it
    SHELL_APP_FULL = -14,     // no identifier left
};
// The fields of application id (empty when there is none).
ShellAppFields shell_app_fields(int16_t id);
// Checks the fields as the add and the edit do: 0, or a ShellAppRefusal.
int16_t shell_check_app(const ShellAppFields& fields);
// Adds the application to the list (the next identifier) and to `menu`, in front of its Exit
// item, and teaches it to the learned list (its program, pause, memory and the size of its file),
// so that the next search keeps it; the three lists saved under the lock. 0, a refusal or a
// ShellSave result.
[[nodiscard]] int16_t shell_add_app(Menu* menu, const ShellAppFields& fields);
// Gives application id the fields: every item of it shows the new title, and the learned list
// holds it as it now is. 0, a refusal or a ShellSave result.
int16_t shell_edit_app(int16_t id, const ShellAppFields& fields);

// Saves the menus / the application list now: 0 or a ShellSave result.
[[nodiscard]] int16_t shell_save_menus();
[[nodiscard]] int16_t shell_save_apps();
