// The menu shell's data and the menu changes it saves.
#include "shell/shell_lists.h"

#include "data/applist.h"
#include "data/config.h"
#include "data/error_report.h"
#include "data/listlock.h"
#include "data/menu_records.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "dos/dosserv.h"
#include "platform/dos/dosapi.h"

#include <cstring>
#include <vector>

ShellMenus shell_menus;

namespace {

// The main menu made when the menu file holds no menu yet; it owns its texts.
Menu* new_menu(const char* name, const char* title, const char* exit_text) {
    Menu* m = menu_create(nullptr, nullptr, 255, 255, 0, 3, 1);
    if (!m) return nullptr;
    m->name = dup_string(name);
    m->title = dup_string(title);
    m->owns_texts = 1;
    if (!m->name || !m->title ||
        menu_add_item(m, exit_text, MENU_APPEND, MENU_EXIT_VALUE, RETURN, nullptr, 0,
                      HELP_MENU_EXIT) != 0) {
        menu_free_tree(m);
        return nullptr;
    }
    return m;
}

bool in_tree(const Menu* root, const Menu* menu, int depth = 0) {
    if (!root || depth > 64) return false;
    if (root == menu) return true;
    for (const MenuItem* it = root->first; it; it = it->next)
        if (it->type == SUBMENU && in_tree(static_cast<const Menu*>(it->data), menu, depth + 1))
            return true;
    return false;
}

// Gives every APPLICATION item of application `id` in the tree the text `text`.
void rename_app_items(Menu* root, int16_t id, const char* text, int depth = 0) {
    if (!root || depth > 64) return;
    for (MenuItem* it = root->first; it; it = it->next) {
        if (it->type == APPLICATION && menu_item_app_id(it) == id)
            menu_rename_item(root, it, text);
        else if (it->type == SUBMENU)
            rename_app_items(static_cast<Menu*>(it->data), id, text, depth + 1);
    }
}

// The item in front of which new items go: the menu's RETURN item when it is the last one.
int16_t insert_position(const Menu* m) {
    return m->last && m->last->type == RETURN ? m->last->index : MENU_APPEND;
}

struct ItemCopy {
    const char* text;
    int16_t value, type, help_topic;
    void* data;
};
ItemCopy copy_of(const MenuItem* it) {
    return {it->text, it->value, it->type, it->help_topic, it->data};
}
// Adds an item: 0, or -1 when it could not be made. On a menu on screen menu_add_item answers
// with the relayout's result, -1 also when the old window was kept, so the count tells.
int16_t add_item(Menu* m, const char* text, int16_t position, int16_t value, int16_t type,
                 void* data, int16_t make_default, int16_t help_topic) {
    const int16_t before = m->item_count;
    menu_add_item(m, text, position, value, type, data, make_default, help_topic);
    return m->item_count == before + 1 ? 0 : -1;
}
int16_t add_copy(Menu* m, const ItemCopy& c, int16_t position, int16_t make_default) {
    return add_item(m, c.text, position, c.value, c.type, c.data, make_default, c.help_topic);
}

// A name the list files can hold: a string token ends at the next double quote and a line at
// the line end, so neither may be in it.
bool storable(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (*p == '"' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// The lists as they were read or last saved.
ListStamp g_apps_stamp, g_menus_stamp;

std::string list_dir() {
    return shell_list_path("");
}

// Writes the lists named under the list lock, when neither changed on the disk since they were
// read; the stamps follow what was written.
int16_t save_lists(bool apps, bool menus) {
    const std::string app_path = shell_list_path(APP_LIST_NAME);
    const std::string menu_path = shell_list_path(MENU_FILE_NAME);
    ListLock lock(list_dir());
    if (!lock.ok()) return SHELL_SAVE_IN_USE;
    if (list_stamp(app_path) != g_apps_stamp || list_stamp(menu_path) != g_menus_stamp)
        return SHELL_SAVE_STALE;
    if (apps && write_app_list(app_path.c_str()) < 0) return SHELL_SAVE_FAILED;
    if (apps) g_apps_stamp = list_stamp(app_path);
    if (menus && write_menu_file(menu_path.c_str(), shell_menus.main, shell_menus.side) < 0)
        return SHELL_SAVE_FAILED;
    if (menus) g_menus_stamp = list_stamp(menu_path);
    return 0;
}

bool movable(const MenuItem* item) {
    return item && (item->type == APPLICATION || item->type == SUBMENU);
}

} // namespace

std::string shell_list_path(const char* name) {
    // The configuration reader gives FC_ETC its closing backslash.
    return std::string(settings.FC_ETC ? settings.FC_ETC : CONFIG_DEFAULT_DIR) + name;
}

int16_t shell_load_config(std::string* detail) {
    char* path = config_locate(CONFIG_FILE_NAME);
    if (!path) {
        if (detail) *detail = CONFIG_FILE_NAME;
        return SHELL_NO_CONFIG;
    }
    int16_t rc = config_set_path(path);
    if (detail) *detail = path;
    release_block(path);
    if (rc != 0) return SHELL_NO_MEMORY;
    return config_read() == 0 ? SHELL_LOADED : SHELL_BAD_CONFIG;
}

int16_t shell_load_lists(std::string* detail) {
    shell_free_lists();
    const std::string apps = shell_list_path(APP_LIST_NAME);
    const std::string menus = shell_list_path(MENU_FILE_NAME);
    // Read under the lock: never between another program's renames, nor while it puts a cut
    // change right.
    ListLock lock(list_dir());
    if (!lock.ok()) {
        if (detail) *detail = list_dir();
        return SHELL_LISTS_IN_USE;
    }
    lists_recover(list_dir());
    for (const std::string* p : {&apps, &menus}) {
        if (dos_access(p->c_str()) != 0) {
            if (detail) *detail = *p;
            return SHELL_NO_LISTS;
        }
    }
    // A list read in part (more entries than identifiers can number, a line no writer writes)
    // is not shown: a change saved would drop the rest.
    if (read_app_list(apps.c_str()) < 0 || list_read_state() == LIST_READ_UNREADABLE) {
        if (detail) *detail = apps;
        shell_free_lists();
        return SHELL_BAD_LISTS;
    }
    int16_t side = 0;
    int16_t n = read_menu_file(menus.c_str(), &side);
    if (n < 0 || list_read_state() == LIST_READ_UNREADABLE) {
        if (detail) *detail = menus;
        shell_free_lists();
        return SHELL_BAD_LISTS;
    }
    g_apps_stamp = list_stamp(apps);
    g_menus_stamp = list_stamp(menus);
    shell_menus.main = n > 0 ? menu_get(n) : nullptr;
    shell_menus.side = side > 0 && side < n ? menu_get(side) : nullptr;
    if (!shell_menus.main) {
        // A menu file with only its header: the installer's, before any application was found.
        shell_menus.main = new_menu("Applications Menu", "Applications Menu", "Exit");
        if (!shell_menus.main) return SHELL_NO_MEMORY;
    } else if (shell_menus.main->last && shell_menus.main->last->type == RETURN) {
        // The top menu has nowhere to return to: its last item leaves the shell.
        menu_rename_item(shell_menus.main, shell_menus.main->last, "Exit");
    }
    return SHELL_LOADED;
}

void shell_free_lists() {
    // Menus of the table that neither tree holds are released by menus_free_all too.
    if (shell_menus.main || shell_menus.side || menu_table)
        menus_free_all(shell_menus.main, shell_menus.side);
    shell_menus = ShellMenus{};
    apps_free_all();
}

bool shell_in_side_tree(const Menu* menu) {
    return shell_menus.side && in_tree(shell_menus.side, menu);
}

int16_t shell_save_menus() {
    return save_lists(false, true);
}

int16_t shell_save_apps() {
    return save_lists(true, false);
}

int16_t shell_rename_item(Menu* menu, MenuItem* item, const char* text) {
    if (!menu || !item || !storable(text) || !movable(item)) return -1;
    char* copy = dup_string(text);
    if (!copy) return -1;
    if (item->type == APPLICATION) {
        const int16_t id = menu_item_app_id(item);
        AppRecord* app = app_get(id);
        if (!app) {
            release_block(copy);
            return -1;
        }
        // Every item of the application shows its title: all of them take the new one before
        // the old text goes.
        char* old = app->name;
        app->name = copy;
        for (Menu* root : {shell_menus.main, shell_menus.side})
            rename_app_items(root, id, copy);
        if (!in_tree(shell_menus.main, menu) && !in_tree(shell_menus.side, menu))
            menu_rename_item(menu, item, copy);
        release_block(old);
        return shell_save_apps();
    }
    Menu* sub = static_cast<Menu*>(item->data);
    char* title = dup_string(text);
    if (!title) {
        release_block(copy);
        return -1;
    }
    // One item leads to a sub-menu, and the sub-menu is not on screen while its parent runs:
    // nothing else shows the old texts.
    char* old_name = sub->owns_texts ? const_cast<char*>(sub->name) : nullptr;
    char* old_title = sub->owns_texts ? const_cast<char*>(sub->title) : nullptr;
    sub->name = copy;
    sub->title = title;
    sub->owns_texts = 1;
    menu_rename_item(menu, item, sub->name);
    release_block(old_name);
    release_block(old_title);
    return shell_save_menus();
}

int16_t shell_move_item(Menu* menu, MenuItem* item, int16_t direction) {
    if (!menu || !movable(item) || (direction != -1 && direction != 1)) return -1;
    MenuItem* other = direction < 0 ? item->prev : item->next;
    if (!other || other->type == RETURN) return 0; // already at that end
    const ItemCopy c = copy_of(item);
    const int16_t position = static_cast<int16_t>(item->index + direction);
    menu_remove_item(menu, item);
    if (add_copy(menu, c, position, 1) != 0) return -1;
    return shell_save_menus();
}

int16_t shell_take_out_item(Menu* menu, MenuItem* item) {
    if (!menu || !movable(item)) return -1;
    const bool from_side = shell_in_side_tree(menu);
    if (item->type == SUBMENU && in_tree(static_cast<Menu*>(item->data), menu)) return -1;
    Menu* to = from_side ? shell_menus.main : shell_menus.side;
    if (!to) {
        to = new_menu(SHELL_SIDE_NAME, SHELL_SIDE_TITLE, "Exit to Main Menu");
        if (!to) return -1;
        shell_menus.side = to;
    }
    const ItemCopy c = copy_of(item);
    if (add_copy(to, c, insert_position(to), 1) != 0) return -1;
    menu_remove_item(menu, item);
    return shell_save_menus();
}

int16_t shell_new_submenu(Menu* menu, MenuItem* item, const char* name) {
    if (!menu || !movable(item) || !storable(name)) return -1;
    Menu* sub = new_menu(name, name, "Exit to Main Menu");
    if (!sub) return -1;
    const ItemCopy c = copy_of(item);
    const int16_t position = item->index;
    if (add_copy(sub, c, insert_position(sub), 1) != 0) {
        menu_free_tree(sub);
        return -1;
    }
    menu_remove_item(menu, item);
    if (add_item(menu, sub->name, position, 0, SUBMENU, sub, 1, HELP_MENU_SUBMENU) != 0) {
        menu_free_tree(sub);
        return -1;
    }
    return shell_save_menus();
}
