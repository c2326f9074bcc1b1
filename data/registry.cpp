// The registry of applications and menus: two tables indexed by identifier.
#include "data/registry.h"

#include "data/menu_records.h"
#include "platform/ascii.h"
#include "platform/heap.h"
#include "platform/reset.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

// Keeps applications and menus in two pointer arrays indexed directly by identifier. app_slot and
// menu_slot grow an array on demand, and the caller then fills the slot; neither raises app_count
// or menu_count, yet app_valid depends on app_count. Menus form trees through their SUBMENU items,
// and one menu may be reached by several paths, so releases and walks carry a set of menus already
// met and use their own stack.
AppRecord** app_table = nullptr;
int16_t app_capacity = 0;
int16_t app_count = 0;

Menu** menu_table = nullptr;
int16_t menu_capacity = 0;
int16_t menu_count = 0;

namespace {
constexpr int32_t MAX_SLOTS = 32768; // identifiers are 16-bit signed

// Grows a table for identifier id to (id / 20 + 1) * 20 slots, clearing the new ones.
template <class T> bool grow(T**& table, int16_t& capacity, int16_t id) {
    // The capacity is the highest usable index, not the number of slots. Identifier 0 would pass
    // here even with no table, so both callers refuse identifiers below 1 first.
    if (id <= capacity) return true;
    // Identifier 19 gives 20 slots and capacity 19; identifier 20 gives 40 slots and capacity 39.
    int32_t slots = (id / 20 + 1) * 20;
    // Identifier 32767 would round up to 32780 slots; the cap leaves the capacity at 32767, which
    // still fits int16_t.
    if (slots > MAX_SLOTS) slots = MAX_SLOTS;
    auto* grown =
        static_cast<T**>(far_realloc(table, sizeof(T*) * static_cast<std::size_t>(slots)));
    if (!grown) return false;
    // A first allocation must clear slot 0 as well. Later ones start after the old highest index:
    // growing from 19 to 39 clears slots 20 to 39 and keeps the rest.
    int32_t from = capacity == 0 ? 0 : capacity + 1;
    for (int32_t i = from; i < slots; ++i)
        grown[i] = nullptr;
    table = grown;
    capacity = static_cast<int16_t>(slots - 1);
    return true;
}

void release_strings(AppRecord* r) {
    far_free(r->name);
    far_free(r->program);
    far_free(r->drive);
    far_free(r->directory);
    r->name = r->program = r->drive = r->directory = nullptr;
}

using ReleaseHook = void (*)();
constinit ReleaseHook g_release_hook = nullptr; // a program setting: kept by a reset

// Both tables empty, as before the list files are read.
[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                if (g_release_hook) g_release_hook();
                                                apps_free_all();
                                                menus_free_all(nullptr, nullptr);
                                            }),
                                            true);

Menu* submenu_of(const MenuItem* item) {
    return item->type == SUBMENU ? static_cast<Menu*>(item->data) : nullptr;
}

// Frees a tree, never a menu twice; the table forgets every menu freed. A stack of its own
// instead of recursion: a menu file can nest menus as deep as it holds menus.
void free_tree(Menu* root, std::unordered_set<Menu*>& freed) {
    std::vector<Menu*> pending{root};
    while (!pending.empty()) {
        Menu* menu = pending.back();
        pending.pop_back();
        // The same menu can be on the stack twice, and the second pointer may already be released,
        // so it is tested by address before anything in it is read.
        if (!menu || !freed.insert(menu).second) continue;
        // Sub-menus are collected before the menu is released, because its item list cannot be
        // followed afterwards.
        for (MenuItem* it = menu->first; it; it = it->next)
            if (Menu* sub = submenu_of(it)) pending.push_back(sub);
        if (menu->owns_texts) {
            far_free(const_cast<char*>(menu->name));
            far_free(const_cast<char*>(menu->title));
        }
        menu_free(menu);
    }
}

void forget_in_table(const std::unordered_set<Menu*>& freed) {
    // The freed pointers are only compared, never followed. The index is 32-bit because a 16-bit
    // one could not pass a capacity of 32767 to end the loop.
    for (int32_t i = 0; menu_table && i <= menu_capacity; ++i)
        if (menu_table[i] && freed.count(menu_table[i])) menu_table[i] = nullptr;
}

} // namespace

AppRecord* app_get(int16_t id) {
    // Checks only the table's bounds, so the record returned may still be one that app_valid
    // rejects.
    if (!app_table || id < 0 || id > app_capacity) return nullptr;
    return app_table[id];
}

Menu* menu_get(int16_t id) {
    if (!menu_table || id < 0 || id > menu_capacity) return nullptr;
    return menu_table[id];
}

int16_t app_slot(int16_t id) {
    if (id <= 0) return -1;
    if (!grow(app_table, app_capacity, id)) return -2;
    if (!app_table[id]) {
        // The zeroed record has id 0, which matches no usable slot, so it stays invalid until the
        // caller sets its id.
        auto* r = static_cast<AppRecord*>(far_calloc(1, sizeof(AppRecord)));
        if (!r) return -3;
        app_table[id] = r;
    }
    return app_valid(id) ? 1 : 0;
}

bool app_valid(int16_t id) {
    return id >= 1 && id <= app_count && id <= app_capacity && app_table && app_table[id] &&
           app_table[id]->id == id;
}

// Leaves app_count alone, so applications with higher identifiers stay valid.
int16_t app_free(int16_t id) {
    AppRecord* r = app_get(id);
    if (!r) return -1;
    app_table[id] = nullptr;
    // A rejected entry may still hold the strings read before its bad token.
    release_strings(r);
    far_free(r);
    return 0;
}

int16_t apps_free_all() {
    if (!app_table) {
        app_capacity = app_count = 0;
        return 1;
    }
    for (int32_t i = app_capacity; i >= 0; --i) {
        if (AppRecord* r = app_table[i]) {
            release_strings(r);
            far_free(r);
        }
    }
    far_free(app_table);
    app_table = nullptr;
    app_capacity = app_count = 0;
    return 0;
}

int16_t menu_slot(int16_t id) {
    if (id < 1) return -1;
    if (!grow(menu_table, menu_capacity, id)) return -2;
    return menu_table[id] ? 1 : 0;
}

int16_t menu_free_tree(Menu* menu) {
    if (!menu) return -1;
    std::unordered_set<Menu*> freed;
    free_tree(menu, freed);
    forget_in_table(freed);
    return 0;
}

void menus_set_release_hook(void (*release)()) {
    g_release_hook = release;
}

void menus_free_all(Menu* main_menu, Menu* side_menu) {
    // One set serves both trees and the table sweep, since a menu of either tree may also sit in
    // the table. Null trees are simply skipped.
    std::unordered_set<Menu*> freed;
    free_tree(main_menu, freed);
    free_tree(side_menu, freed);
    // Menus read but reachable from neither tree are released too.
    for (int32_t i = menu_capacity; menu_table && i >= 1; --i)
        if (menu_table[i] && !freed.count(menu_table[i])) free_tree(menu_table[i], freed);
    far_free(menu_table);
    menu_table = nullptr;
    menu_capacity = menu_count = 0;
}

bool menu_tree_each(Menu* root, const std::function<bool(Menu*, MenuItem*)>& visit) {
    struct Frame {
        Menu* menu;
        MenuItem* next;
    };
    if (!root) return false;
    std::unordered_set<Menu*> seen{root};
    std::vector<Frame> stack{{root, root->first}};
    while (!stack.empty()) {
        // This reference points into the vector, so it must not be used after the push_back below,
        // which can move the frames.
        Frame& f = stack.back();
        MenuItem* it = f.next;
        if (!it) {
            stack.pop_back();
            continue;
        }
        // Advanced before visit runs, because visit may remove the current item and its link with
        // it.
        f.next = it->next;
        Menu* menu = f.menu;
        Menu* sub = submenu_of(it); // taken before visit may remove the item
        if (visit(menu, it)) return true;
        // Pushing the sub-menu on top puts its items before the remaining siblings: for A, S
        // (holding B and C), D the order is A, S, B, C, D.
        if (sub && seen.insert(sub).second) stack.push_back({sub, sub->first});
    }
    return false;
}

int16_t menu_remove_app(Menu* menu, int16_t id) {
    if (!menu || id <= 0) return -1;
    bool removed = menu_tree_each(menu, [id](Menu* m, MenuItem* it) {
        if (it->type != APPLICATION || menu_item_app_id(it) != id) return false;
        menu_remove_item(m, it);
        return true;
    });
    return removed ? 1 : 0;
}

// Copies the leading run's pointers into an array, sorts that and relinks the items in place. B,
// A, a sub-menu, C becomes A, B, the sub-menu, C: the run ends at the first item of another type.
int16_t menu_sort_apps(Menu* menu) {
    if (!menu) return -1;
    std::size_t n = 0;
    for (MenuItem* it = menu->first; it && it->type == APPLICATION; it = it->next)
        ++n;
    if (n == 0) return 0;
    auto** run = static_cast<MenuItem**>(far_alloc(n * sizeof(MenuItem*)));
    // Nothing has been relinked yet, so failing here leaves the menu as it was.
    if (!run) return -1;
    MenuItem* rest = menu->first;
    // After the loop, rest is the first item behind the run, or null when the run is the whole
    // menu.
    for (std::size_t i = 0; i < n; ++i, rest = rest->next)
        run[i] = rest;
    std::stable_sort(run, run + n, [](const MenuItem* a, const MenuItem* b) {
        int c = ascii_compare_fold(ascii_view(a->text), ascii_view(b->text));
        if (c != 0) return c < 0;
        return menu_item_app_id(a) < menu_item_app_id(b);
    });
    for (std::size_t i = 0; i < n; ++i) {
        run[i]->prev = i ? run[i - 1] : nullptr;
        run[i]->next = i + 1 < n ? run[i + 1] : rest;
        // The run starts the menu, so its items are numbered 1 to n again and those behind it keep
        // their index.
        run[i]->index = static_cast<int16_t>(i + 1);
    }
    menu->first = run[0];
    if (rest)
        rest->prev = run[n - 1];
    else
        menu->last = run[n - 1];
    far_free(run);
    return 0;
}
