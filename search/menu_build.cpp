/*
 * Turns the registry's application table into a tree of menus. Identifiers 1 to old_count() are
 * the listed applications and those above it the new ones. build_menus first drops listed
 * applications that were not found again, then closes the gaps in the numbering, gives listed
 * applications without an item a place, and last sorts and adds the new ones. The order matters,
 * because the later steps use identifiers as indexes and expect no empty slot. A full menu carries
 * on in a submenu, reached by the item in front of RETURN.
 */
#include "search/menu_build.h"

#include "data/registry.h"
#include "platform/ascii.h"
#include "platform/heap.h"
#include "platform/reset.h"
#include "search/search_data.h"
#include "search/search_run.h"
#include "widgets/menu.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t CENTRED = 255;
constexpr int16_t MENU_COLOR = 3;
constexpr int16_t MENU_MODE = 1;

Menu* made_main = nullptr; // a main menu made here lives until the process ends (or a reset)

[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                menu_free_tree(made_main);
                                                made_main = nullptr;
                                            }),
                                            true);

int16_t place_app(Menu* main_menu, int16_t id);

int16_t last_index(const Menu* m) {
    return m->last ? m->last->index : 0;
}
bool menu_full(const Menu* m) {
    return last_index(m) >= MENU_MAX_ITEMS;
}

// The item directly in front of the menu's last (RETURN) item, or null.
MenuItem* before_last(const Menu* m) {
    return m->last ? m->last->prev : nullptr;
}

const char* app_name(int16_t id) {
    const AppRecord* a = app_get(id);
    return (a && a->name) ? a->name : "";
}

// An item the build could not add: reported, and the build ends with nothing to store.
void report_no_item_memory() {
    search_err("out of memory in menu build\n");
}

// Moves P's application into S and makes P the SUBMENU item leading to S (its text is kept):
// 0, -1 when P is no application item, -2 when memory for the item ran out.
int16_t push_down(MenuItem* p, Menu* s) {
    if (p == nullptr || p->type != APPLICATION) return -1;
    // The identifier is read out of P before its data is replaced below, and a failure here leaves
    // P as it was.
    if (add_app_item(s, menu_item_app_id(p)) != 0) {
        report_no_item_memory();
        return -2;
    }
    // P is changed in place, so a full menu gains a way into S without needing room for another
    // item.
    p->type = SUBMENU;
    p->data = s;
    return 0;
}

// A listed application without the have flag counts as gone. The first loop sets the flag for
// those on drives this run did not search, the second for those found in a new place; the rest
// lose their items and then their records.
void remove_missing(const bool* searched, Menu* main_menu, Menu* side_menu) {
    int16_t old = old_count();
    // A 32-bit counter, since old may be 32767 and a 16-bit one could never pass it.
    for (int32_t k = 1; k <= old; ++k) {
        auto i = static_cast<int16_t>(k);
        if (!app_valid(i) || have_flag(i)) continue;
        const char* drive = app_get(i)->drive;
        int d = 0;
        if (drive != nullptr) {
            // Drive c: gives 3, as A: is 1; a missing drive or one that is no letter leaves 0, and
            // the application is kept.
            char c = ascii_upper(drive[0]);
            if (c >= 'A' && c <= 'Z') d = c - 'A' + 1;
        }
        if (d == 0 || !searched[d]) set_have_flag(i); // not searched in this run: kept
    }
    for (int32_t k = 1; k <= old; ++k) {
        auto i = static_cast<int16_t>(k);
        if (!app_valid(i) || have_flag(i)) continue;
        AppRecord* a = app_get(i);
        for (int32_t m = old + 1; m <= app_count; ++m) {
            auto j = static_cast<int16_t>(m);
            if (!app_valid(j)) continue;
            AppRecord* b = app_get(j);
            if (!a->program || !b->program || !ascii_equal_fold(a->program, b->program)) continue;
            // Moved: the listed application now points where the new copy was found.
            std::swap(a->drive, b->drive);
            std::swap(a->directory, b->directory);
            set_have_flag(i);
            // The swap left the old place in record j, so each string still has one owner; with j
            // released, no other listed application can claim the same copy.
            app_free(j);
            break;
        }
    }
    // Every item of them goes, in one pass over each tree: a hand-made menu file may name an
    // application twice, and no item may be left pointing at a released record.
    std::vector<uint8_t> gone(static_cast<std::size_t>(old) + 1, 0);
    bool any = false;
    for (int32_t i = 1; i <= old; ++i) {
        auto id = static_cast<int16_t>(i);
        if (!app_valid(id) || have_flag(id)) continue;
        gone[static_cast<std::size_t>(i)] = 1;
        any = true;
    }
    if (!any) return;
    auto drop = [&gone, old](Menu* m, MenuItem* it) {
        // Items of other types give 0, which the range test turns away, because their data is not
        // an identifier.
        int16_t id = it->type == APPLICATION ? menu_item_app_id(it) : 0;
        if (id >= 1 && id <= old && gone[static_cast<std::size_t>(id)]) menu_remove_item(m, it);
        return false;
    };
    menu_tree_each(main_menu, drop);
    menu_tree_each(side_menu, drop);
    for (int32_t i = 1; i <= old; ++i)
        if (gone[static_cast<std::size_t>(i)]) app_free(static_cast<int16_t>(i));
}

// Makes the identifiers consecutive again. Example: of 5 listed applications 2 and 4 are gone, so
// 3 becomes 2, 5 becomes 3, the old count becomes 3 and the first new application, 6, becomes 4.
void close_gaps(Menu* main_menu, Menu* side_menu) {
    int16_t old = old_count();
    int16_t gaps = 0;
    // New identifiers of the listed applications, for one pass over the menu items at the end.
    std::vector<int16_t> moved_to(static_cast<std::size_t>(old) + 1, 0);
    for (int32_t k = 1; k <= old; ++k) {
        auto i = static_cast<int16_t>(k);
        if (!app_valid(i)) {
            if (app_get(i) != nullptr) app_free(i);
            ++gaps;
            continue;
        }
        if (gaps == 0) continue;
        auto to = static_cast<int16_t>(i - gaps);
        moved_to[static_cast<std::size_t>(k)] = to;
        // Slot `to` lies below i and was released or moved out of earlier, so no live record is
        // overwritten.
        app_table[to] = app_table[i];
        app_table[i] = nullptr;
        app_table[to]->id = to;
    }
    if (gaps > 0) {
        auto renumber = [&moved_to, old](Menu*, MenuItem* it) {
            int16_t id = it->type == APPLICATION ? menu_item_app_id(it) : 0;
            if (id >= 1 && id <= old && moved_to[static_cast<std::size_t>(id)])
                it->data = menu_app_data(moved_to[static_cast<std::size_t>(id)]);
            return false;
        };
        menu_tree_each(main_menu, renumber);
        menu_tree_each(side_menu, renumber);
    }
    auto next = static_cast<int16_t>(old - gaps);
    int16_t count = app_count;
    for (int32_t k = old + 1; k <= count; ++k) {
        auto j = static_cast<int16_t>(k);
        if (!app_valid(j)) { // discarded as the new place of a moved application
            if (app_get(j) != nullptr) app_free(j);
            continue;
        }
        ++next;
        // Without this test the two assignments below would set the record's own slot to null.
        if (next == j) continue;
        app_table[next] = app_table[j];
        app_table[j] = nullptr;
        app_table[next]->id = next;
    }
    set_old_count(static_cast<int16_t>(old - gaps));
    app_count = next;
}

// Which listed identifiers already have an item in a tree, found in one pass.
std::vector<uint8_t> apps_in(Menu* menu, int16_t old) {
    std::vector<uint8_t> in(static_cast<std::size_t>(old) + 1, 0);
    menu_tree_each(menu, [&in, old](Menu*, MenuItem* it) {
        int16_t id = it->type == APPLICATION ? menu_item_app_id(it) : 0;
        if (id >= 1 && id <= old) in[static_cast<std::size_t>(id)] = 1;
        return false;
    });
    return in;
}

// Only the pointers move; the identifiers are then dealt out again to match the slots. This has to
// run after close_gaps, as the comparison reads through each pointer, and before add_new, as items
// store the identifier.
void sort_new() {
    int16_t old = old_count();
    if (app_count <= old + 1) return;
    std::vector<AppRecord*> apps(app_table + old + 1, app_table + app_count + 1);
    // Stable, so applications with equal names stay in the order they had.
    std::stable_sort(apps.begin(), apps.end(), [](const AppRecord* a, const AppRecord* b) {
        return ascii_compare_fold(ascii_view(a->name), ascii_view(b->name)) < 0;
    });
    int16_t id = old;
    for (AppRecord* app : apps) {
        ++id;
        app_table[id] = app;
        app->id = id;
    }
}

// Returns false when memory for a menu ran out.
bool add_new(Menu* m) {
    // Each round fills one menu and goes on in its submenu. Example: with room for 5 and 8 to add,
    // one place goes to the submenu item, 4 applications follow, and the next round has 4 left.
    int16_t n = static_cast<int16_t>(old_count() + 1);
    // n++ past 32767 wraps to a negative number, which n > 0 catches.
    while (n > 0 && n <= app_count) {
        int16_t room = static_cast<int16_t>(MENU_MAX_ITEMS - last_index(m));
        int16_t remaining = static_cast<int16_t>(app_count - n + 1);
        Menu* s = nullptr;
        int16_t take;
        if (remaining <= room) {
            take = remaining;
        } else {
            MenuItem* p = before_last(m);
            if (p != nullptr && p->type == SUBMENU) {
                // An existing submenu at the end takes the overflow. Room may be 0 here: then
                // nothing is added and the next round starts in the submenu.
                s = static_cast<Menu*>(p->data);
                take = room;
            } else {
                s = new_other_menu();
                if (s == nullptr) return false;
                if (room < 1) {
                    const int16_t pushed = push_down(p, s);
                    if (pushed != 0) { // nothing to make room with, or no memory
                        menu_free(s);
                        // With -1 the build still goes on, and the remaining applications stay in
                        // the list without an item; only -2 is a failure.
                        return pushed == -1;
                    }
                    take = room;
                } else {
                    if (add_submenu_item(m, s) != 0) {
                        menu_free(s);
                        report_no_item_memory();
                        return false;
                    }
                    take = static_cast<int16_t>(room - 1);
                }
            }
        }
        for (; take > 0; --take) {
            if (add_app_item(m, n++) != 0) {
                report_no_item_memory();
                return false;
            }
        }
        menu_sort_apps(m);
        if (s != nullptr) m = s;
    }
    return true;
}

// Whether the menu holds anything besides its RETURN item.
bool has_entries(const Menu* m) {
    for (const MenuItem* it = m->first; it != nullptr; it = it->next)
        if (it->type != RETURN) return true;
    return false;
}

} // namespace

Menu* new_other_menu() {
    Menu* m = menu_create("Other Applications", "Other Applications Menu", CENTRED, CENTRED, 0,
                          MENU_COLOR, MENU_MODE);
    // RETURN goes in first and a menu without it is not given out, since items are later added in
    // front of the last one.
    if (m != nullptr && menu_add_item(m, "Exit", 1, 0, RETURN, nullptr, 0, 0) < 0) {
        menu_free(m);
        m = nullptr;
    }
    if (m == nullptr) search_err("out of memory in menu build\n");
    return m;
}

int16_t add_app_item(Menu* menu, int16_t id) {
    if (menu == nullptr) return -1;
    if (menu_full(menu)) return -2;
    // New applications go in front of the RETURN item, and in front of a submenu item just before
    // it: with the submenu at 4 and RETURN at 5, the position is 4.
    MenuItem* before = menu->last;
    if (before != nullptr && before->prev != nullptr && before->prev->type == SUBMENU)
        before = before->prev;
    int16_t pos = before ? before->index : 1;
    if (menu_add_item(menu, app_name(id), pos, pos, APPLICATION, menu_app_data(id), 0, 0) < 0)
        return -1;
    return 0;
}

int16_t add_submenu_item(Menu* menu, Menu* sub_menu) {
    if (menu == nullptr || sub_menu == nullptr) return -1;
    if (menu_full(menu)) return -2;
    int16_t pos = menu->last ? menu->last->index : 1;
    if (menu_add_item(menu, sub_menu->name, pos, pos, SUBMENU, sub_menu, 0, 0) < 0) return -1;
    return 0;
}

bool menu_has_app(const Menu* menu, int16_t id) {
    return menu_tree_each(const_cast<Menu*>(menu), [id](Menu*, MenuItem* it) {
        return it->type == APPLICATION && menu_item_app_id(it) == id;
    });
}

int16_t menu_renumber_app(Menu* menu, int16_t old_id, int16_t new_id) {
    bool found = menu_tree_each(menu, [old_id, new_id](Menu*, MenuItem* it) {
        if (it->type != APPLICATION || menu_item_app_id(it) != old_id) return false;
        it->data = menu_app_data(new_id);
        return true;
    });
    return found ? 1 : 0;
}

int16_t place_listed_app(Menu* main_menu, int16_t id) {
    if (main_menu == nullptr) return -1;
    if (menu_has_app(main_menu, id)) return 0;
    return place_app(main_menu, id);
}

namespace {
int16_t place_app(Menu* main_menu, int16_t id) {
    Menu* m = main_menu;
    // Follows the submenus in front of RETURN until one has room. At a full menu without one, the
    // last application moves into a new menu, which then takes this one too.
    while (menu_full(m)) {
        MenuItem* p = before_last(m);
        if (p != nullptr && p->type == SUBMENU) {
            m = static_cast<Menu*>(p->data);
            continue;
        }
        Menu* s = new_other_menu();
        if (s == nullptr) return -1;
        if (push_down(p, s) != 0) {
            menu_free(s);
            return -1;
        }
        m = s;
    }
    if (add_app_item(m, id) != 0) {
        report_no_item_memory();
        return -1;
    }
    menu_sort_apps(m);
    return 1;
}
} // namespace

Menu* build_menus(bool keep, const bool* searched, Menu* main_menu, Menu* side_menu) {
    if (main_menu == nullptr) {
        main_menu = made_main = new_other_menu();
        if (main_menu == nullptr) {
            search_err("out of memory in menu build\n");
            return nullptr;
        }
        main_menu->name = "Applications Menu";
        main_menu->title = "Applications Menu";
    }
    if (!keep) remove_missing(searched, main_menu, side_menu);
    close_gaps(main_menu, side_menu);
    // Built only now, because the indexes are the identifiers close_gaps has just given out.
    std::vector<uint8_t> in_side = apps_in(side_menu, old_count());
    std::vector<uint8_t> in_main = apps_in(main_menu, old_count());
    for (int32_t k = 1; k <= old_count(); ++k) {
        if (in_side[static_cast<std::size_t>(k)] || in_main[static_cast<std::size_t>(k)]) continue;
        if (place_app(main_menu, static_cast<int16_t>(k)) < 0) return nullptr;
    }
    sort_new();
    if (!add_new(main_menu)) return nullptr;
    // A submenu counts as an entry; a menu with RETURN alone has none.
    if (!has_entries(main_menu)) {
        search_err("No entries for main applications menu\n");
        search_exit(1);
    }
    return main_menu;
}
