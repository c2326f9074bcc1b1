// The menu shell's data and the menu changes it saves.
#include "shell/shell_lists.h"

#include "data/applist.h"
#include "data/config.h"
#include "data/error_report.h"
#include "data/learned.h"
#include "data/listlock.h"
#include "data/menu_records.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/reset.h"

#include <cstring>
#include <vector>

namespace {

// What this module writes: the trees shown, and the lists as they were read or last saved.
struct ListsState {
    ShellMenus menus;
    ListStamp apps, menu_file, learned;
};
ListsState g_lists;

// The trees hold menus the registry's table does not know (the side menu, new sub-menus): they
// are released while the table's menus are still there, whichever reset runs first.
void reset_lists() {
    shell_free_lists();
    g_lists = ListsState{};
}
[[maybe_unused]] const bool g_registered =
    (machine_reset_register(reset_lists), menus_set_release_hook(reset_lists), true);

} // namespace

const ShellMenus& shell_menus = g_lists.menus;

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
    (void)menu_add_item(m, text, position, value, type, data, make_default, help_topic);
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

std::string list_dir() {
    return shell_list_path("");
}

// A change of the learned list made under the lock, before the other lists are saved.
using LearnedChange = bool (*)(LearnedApp** head, const void* what);

// Writes the lists named under the list lock, when none changed on the disk since they were
// read; the stamps follow what was written. A learned-list change is read, made and written
// first: should the other lists fail, the next search still finds what was taught.
int16_t save_lists(bool apps, bool menus, LearnedChange teach = nullptr,
                   const void* what = nullptr) {
    const std::string app_path = shell_list_path(APP_LIST_NAME);
    const std::string menu_path = shell_list_path(MENU_FILE_NAME);
    const std::string learned_path = shell_list_path(LEARNED_FILE_NAME);
    ListLock lock(list_dir());
    if (!lock.ok()) return SHELL_SAVE_IN_USE;
    if (list_stamp(app_path) != g_lists.apps || list_stamp(menu_path) != g_lists.menu_file ||
        (teach && list_stamp(learned_path) != g_lists.learned))
        return SHELL_SAVE_STALE;
    if (teach) {
        LearnedApp* head = nullptr;
        if (dos_access(learned_path.c_str()) == 0) {
            head = read_learned_file(learned_path.c_str());
            // A learned list read in part is not written back shorter.
            if (list_read_state() != LIST_READ_WHOLE) {
                learned_free_list(head);
                error_report("The teach file cannot be read whole:\n%s", learned_path.c_str());
                return SHELL_SAVE_FAILED;
            }
        }
        const bool made = teach(&head, what);
        const bool written = made && write_learned_file(learned_path.c_str(), head) >= 0;
        learned_free_list(head);
        if (!written) return SHELL_SAVE_FAILED;
        g_lists.learned = list_stamp(learned_path);
    }
    if (apps && write_app_list(app_path.c_str()) < 0) return SHELL_SAVE_FAILED;
    if (apps) g_lists.apps = list_stamp(app_path);
    if (menus && write_menu_file(menu_path.c_str(), g_lists.menus.main, g_lists.menus.side) < 0)
        return SHELL_SAVE_FAILED;
    if (menus) g_lists.menu_file = list_stamp(menu_path);
    return 0;
}

bool movable(const MenuItem* item) {
    return item && (item->type == APPLICATION || item->type == SUBMENU);
}

// A menu holds at most 26 items, its Exit item included, as the search tool builds them.
constexpr int16_t MENU_MAX_ITEMS = 26;

bool menu_full(const Menu* m) {
    return m->last && m->last->index >= MENU_MAX_ITEMS;
}

// The menu a new item of `menu` goes into, by the search tool's rule: `menu` while it has room;
// when it is full, the sub-menu in front of its Exit item, or a new "Other Applications" menu
// that takes the application in front of Exit along (its item becomes the sub-menu's). `via`
// is set to the item of `menu` that leads there (null for `menu` itself). Null when no room
// could be made.
Menu* menu_with_room(Menu* menu, MenuItem** via) {
    *via = nullptr;
    Menu* m = menu;
    for (int depth = 0; menu_full(m); ++depth) {
        MenuItem* p = m->last->prev;
        if (!p || depth > 64) return nullptr;
        if (p->type != SUBMENU) {
            if (p->type != APPLICATION) return nullptr;
            Menu* s =
                new_menu("Other Applications", "Other Applications Menu", "Exit to Main Menu");
            if (!s) return nullptr;
            const ItemCopy c = copy_of(p);
            const int16_t position = p->index;
            if (add_copy(s, c, insert_position(s), 0) != 0) {
                menu_free_tree(s);
                return nullptr;
            }
            menu_remove_item(m, p);
            if (add_item(m, s->name, position, 0, SUBMENU, s, 0, HELP_MENU_SUBMENU) != 0) {
                menu_free_tree(s);
                return nullptr;
            }
            p = m->last->prev;
        }
        if (!*via) *via = p;
        m = static_cast<Menu*>(p->data);
    }
    return m;
}

// Makes `item` the menu's default and, on screen, its highlighted item, as an added item is.
void highlight(Menu* menu, MenuItem* item) {
    menu->default_item = item;
    if (!menu->window) return;
    menu->current = item;
    menu_relayout(menu);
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
    g_lists.apps = list_stamp(apps);
    g_lists.menu_file = list_stamp(menus);
    g_lists.learned = list_stamp(shell_list_path(LEARNED_FILE_NAME));
    g_lists.menus.main = n > 0 ? menu_get(n) : nullptr;
    g_lists.menus.side = side > 0 && side < n ? menu_get(side) : nullptr;
    if (!g_lists.menus.main) {
        // A menu file with only its header: the installer's, before any application was found.
        g_lists.menus.main = new_menu("Applications Menu", "Applications Menu", "Exit");
        if (!g_lists.menus.main) return SHELL_NO_MEMORY;
    } else if (g_lists.menus.main->last && g_lists.menus.main->last->type == RETURN) {
        // The top menu has nowhere to return to: its last item leaves the shell.
        menu_rename_item(g_lists.menus.main, g_lists.menus.main->last, "Exit");
    }
    return SHELL_LOADED;
}

void shell_free_lists() {
    // Menus of the table that neither tree holds are released by menus_free_all too.
    if (g_lists.menus.main || g_lists.menus.side || menu_table)
        menus_free_all(g_lists.menus.main, g_lists.menus.side);
    g_lists.menus = ShellMenus{};
    apps_free_all();
}

bool shell_in_side_tree(const Menu* menu) {
    return g_lists.menus.side && in_tree(g_lists.menus.side, menu);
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
        for (Menu* root : {g_lists.menus.main, g_lists.menus.side})
            rename_app_items(root, id, copy);
        if (!in_tree(g_lists.menus.main, menu) && !in_tree(g_lists.menus.side, menu))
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
    Menu* to = from_side ? g_lists.menus.main : g_lists.menus.side;
    if (!to) {
        to = new_menu(SHELL_SIDE_NAME, SHELL_SIDE_TITLE, "Exit to Main Menu");
        if (!to) return -1;
        g_lists.menus.side = to;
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

// ---- Applications added and edited by hand ---------------------------------------------------

namespace {

// The parts of a program's DOS path: C:\GAMES\DIGGER.COM gives drive 3, "c:", "\GAMES\" and
// "DIGGER.COM".
struct ProgramPlace {
    int16_t drive = 0;
    std::string drive_text, directory, program;
};

bool split_path(const std::string& path, ProgramPlace* out) {
    if (path.size() < 4 || !ascii_is_letter(static_cast<unsigned char>(path[0])) ||
        path[1] != ':' || path[2] != '\\')
        return false;
    const std::size_t cut = path.find_last_of('\\');
    if (cut + 1 >= path.size()) return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '*' || c == '?') return false;
    out->drive = static_cast<int16_t>(ascii_upper(path[0]) - 'A' + 1);
    out->drive_text = std::string(1, static_cast<char>(ascii_upper(path[0]) - 'A' + 'a')) + ":";
    // As DOS names it, in upper case, like the folders the search writes.
    out->directory = path.substr(2, cut - 1);
    for (char& c : out->directory)
        c = ascii_upper(c);
    out->program = path.substr(cut + 1);
    return true;
}

// The program's name as DOS lists it in its folder, and its size in kilobytes.
bool find_program(const std::string& path, std::string* name, uint16_t* kb) {
    DosFind f{};
    if (dos_find_first(path.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &f) != 0) return false;
    *name = f.name;
    const long k = static_cast<long>(f.size) / 1024;
    *kb = static_cast<uint16_t>(k > 65535 ? 65535 : k);
    return true;
}

// What the learned list is to hold for an application: its entry for `old_program` (empty:
// none) becomes the new one, or the new one is added.
struct Teaching {
    std::string name, program, old_program;
    bool pause;
    uint16_t memory, kb;
};

bool teach(LearnedApp** head, const void* what) {
    const auto* t = static_cast<const Teaching*>(what);
    LearnedApp* entry = nullptr;
    LearnedApp* last = nullptr;
    for (LearnedApp* a = *head; a; a = a->next) {
        if (!t->old_program.empty() && a->program && ascii_equal_fold(a->program, t->old_program))
            entry = a;
        last = a;
    }
    const bool added = entry == nullptr;
    if (added && !(entry = learned_new())) return false;
    char* name = dup_string(t->name);
    char* program = dup_string(t->program);
    if (!name || !program) {
        far_free(name);
        far_free(program);
        if (added) learned_free(entry);
        return false;
    }
    far_free(entry->name);
    far_free(entry->program);
    entry->name = name;
    entry->program = program;
    entry->pause = t->pause ? 1 : 0;
    entry->memory = t->memory;
    entry->min_size = entry->max_size = t->kb;
    if (added) (last ? last->next : *head) = entry;
    return true;
}

// Sets the record's fields from checked fields; false (the record as it was) without memory.
bool fill_record(AppRecord* r, const ShellAppFields& f, const ProgramPlace& place,
                 const std::string& program) {
    char* strings[] = {dup_string(f.name.c_str()), dup_string(program.c_str()),
                       dup_string(place.drive_text.c_str()), dup_string(place.directory.c_str())};
    char** fields[] = {&r->name, &r->program, &r->drive, &r->directory};
    for (char* s : strings)
        if (!s) {
            for (char* t : strings)
                release_block(t);
            return false;
        }
    for (int i = 0; i < 4; ++i) {
        release_block(*fields[i]);
        *fields[i] = strings[i];
    }
    r->pause = f.pause ? 1 : 0;
    r->memory = f.memory;
    return true;
}

} // namespace

ShellAppFields shell_app_fields(int16_t id) {
    ShellAppFields f;
    const AppRecord* r = app_get(id);
    if (!r || !app_valid(id)) return f;
    f.name = r->name ? r->name : "";
    std::string drive = r->drive ? r->drive : "c:";
    if (!drive.empty()) drive[0] = ascii_upper(drive[0]);
    f.path = drive + (r->directory ? r->directory : "\\") + (r->program ? r->program : "");
    f.memory = r->memory;
    f.pause = r->pause != 0;
    return f;
}

int16_t shell_check_app(const ShellAppFields& f) {
    if (!storable(f.name.c_str()) || f.name.size() > static_cast<std::size_t>(LIST_STRING_MAX))
        return SHELL_APP_BAD_NAME;
    ProgramPlace place;
    if (!split_path(f.path, &place) || place.directory.size() > LIST_STRING_MAX ||
        place.program.size() > LIST_STRING_MAX)
        return SHELL_APP_BAD_PATH;
    if (classify_drive(place.drive) == DRIVE_NONE) return SHELL_APP_NO_DRIVE;
    std::string name;
    uint16_t kb = 0;
    if (!find_program(f.path, &name, &kb)) return SHELL_APP_NO_FILE;
    return 0;
}

int16_t shell_add_app(Menu* menu, const ShellAppFields& f) {
    if (!menu) return SHELL_SAVE_FAILED;
    if (int16_t rc = shell_check_app(f)) return rc;
    if (app_count >= INT16_MAX) return SHELL_APP_FULL;
    ProgramPlace place;
    split_path(f.path, &place);
    Teaching t{f.name, "", "", f.pause, f.memory, 0};
    find_program(f.path, &t.program, &t.kb);
    const int16_t id = static_cast<int16_t>(app_count + 1);
    if (app_slot(id) < 0) return SHELL_SAVE_FAILED;
    AppRecord* r = app_table[id];
    if (!fill_record(r, f, place, t.program)) return SHELL_SAVE_FAILED;
    r->id = id;
    app_count = id;
    MenuItem* via = nullptr;
    Menu* into = menu_with_room(menu, &via);
    if (!into || add_item(into, r->name, insert_position(into), id, APPLICATION, menu_app_data(id),
                          1, HELP_MENU_APPLICATION) != 0)
        return SHELL_SAVE_FAILED;
    if (via) highlight(menu, via); // where the user is, the way to the new item
    return save_lists(true, true, teach, &t);
}

int16_t shell_edit_app(int16_t id, const ShellAppFields& f) {
    AppRecord* r = app_valid(id) ? app_get(id) : nullptr;
    if (!r) return SHELL_SAVE_FAILED;
    if (int16_t rc = shell_check_app(f)) return rc;
    ProgramPlace place;
    split_path(f.path, &place);
    Teaching t{f.name, "", r->program ? r->program : "", f.pause, f.memory, 0};
    find_program(f.path, &t.program, &t.kb);
    char* old_name = r->name;
    r->name = nullptr; // kept until every item shows the new title
    if (!fill_record(r, f, place, t.program)) {
        r->name = old_name;
        return SHELL_SAVE_FAILED;
    }
    for (Menu* root : {g_lists.menus.main, g_lists.menus.side})
        rename_app_items(root, id, r->name);
    release_block(old_name);
    return save_lists(true, false, teach, &t);
}
