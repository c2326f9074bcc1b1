// The menu file: one line per menu, sub-menus before the menus that lead to them.
#include "data/menufile.h"

#include "data/error_report.h"
#include "data/listfile.h"
#include "data/menu_records.h"
#include "data/registry.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/pc/clock.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// The product reports, waits five seconds (91 ticks) so that the message can be read, and ends.
[[noreturn]] void fatal_no_menu_memory() {
    error_report("Fatal error: not enough memory for menus", nullptr);
    pc_wait_ticks(91);
    dos_terminate(1);
}

int16_t report(const std::string& text, const char* argument = nullptr) {
    return error_report(text.c_str(), argument);
}

// Reference counts by menu number, grown in blocks of 20.
struct RefCounts {
    int16_t* counts = nullptr;
    int32_t size = 0;
    ~RefCounts() { far_free(counts); }
    bool grow() {
        auto* c = static_cast<int16_t*>(
            far_realloc(counts, sizeof(int16_t) * static_cast<std::size_t>(size + 20)));
        if (!c) return false;
        for (int32_t j = size; j < size + 20; ++j)
            c[j] = 0;
        counts = c;
        size += 20;
        return true;
    }
};

// Past 98 items position 99 would insert; items are appended in file order instead.
int16_t append_position(const Menu* m) {
    return m->item_count + 1 > MENU_APPEND ? static_cast<int16_t>(m->item_count + 1) : MENU_APPEND;
}

// The code read_menu_line gives when an item of the menu could not be had: the menu is not
// what the file holds.
constexpr int16_t LINE_NO_MEMORY = 7;

// False when memory for an item ran out.
bool read_entries(const char* cur, Menu* menu, int16_t i, RefCounts& refs) {
    for (;;) {
        while (*cur == ' ')
            ++cur;
        char c = *cur;
        if (c == '\n' || c == '\0') return true;
        if (c != 'A' && c != 'M') {
            ++cur;
            continue;
        }
        ++cur;
        int16_t n = 0;
        if (read_int(&cur, &n) != 0) return true; // the rest of the line is ignored
        if (c == 'A') {
            if (app_valid(n)) {
                if (menu_add_item(menu, app_table[n]->name, append_position(menu), n, APPLICATION,
                                  menu_app_data(n), 0, HELP_MENU_APPLICATION) < 0)
                    return false;
            } else {
                report("Menu application " + std::to_string(n) + " not defined\n");
            }
        } else {
            // Only menus on earlier lines, and each at most once: a menu has one owner.
            Menu* sub = (n >= 1 && n < i) ? menu_get(n) : nullptr;
            if (sub && refs.counts[n] == 0) {
                ++refs.counts[n];
                if (menu_add_item(menu, sub->name, append_position(menu), n, SUBMENU, sub, 0,
                                  HELP_MENU_SUBMENU) < 0)
                    return false;
            } else if (sub) {
                report("Sub menu " + std::to_string(n) + " referenced more than once\n");
            } else {
                report("Sub menu " + std::to_string(n) + " not defined\n");
            }
        }
    }
}

// Reads menu line i: 0 for a line that produced a menu, -1 end of file, 1 read error, else the
// code of the failure.
int16_t read_menu_line(DosStream* f, int16_t i, char* line, RefCounts& refs) {
    int16_t r = list_read_line(f, line);
    if (r != 0) return r;
    const char* cur = line;
    int16_t number = 0;
    if (read_int(&cur, &number) != 0) return 3;
    if (number != i) {
        report("Error reading menus:\nid " + std::to_string(number) + " should be " +
               std::to_string(i));
        return 4;
    }
    char* name = nullptr;
    char* title = nullptr;
    if (read_string(&cur, &name) != 0) return 5;
    if (read_string(&cur, &title) != 0) {
        far_free(name);
        return 6;
    }
    Menu* menu = menu_create(name, title, 255, 255, 0, 3, 1);
    if (!menu) {
        far_free(name);
        far_free(title);
        fatal_no_menu_memory();
    }
    menu->owns_texts = 1;
    menu_table[i] = menu;
    if (!read_entries(cur, menu, i, refs) ||
        menu_add_item(menu, "Exit to Main Menu", append_position(menu), MENU_EXIT_VALUE, RETURN,
                      nullptr, 0, HELP_MENU_EXIT) < 0)
        return LINE_NO_MEMORY;
    return 0;
}

// Writes menu trees in post-order without recursion: a tree of any depth the file can hold
// is written with a stack of its own.
struct Writer {
    DosStream* f = nullptr;
    int16_t counter = 0;
    bool failed = false;            // some line could not be written: the file is not whole
    bool too_many = false;          // more menus than a menu number can count
    std::unordered_set<Menu*> open; // menus being written: a loop is not followed

    struct Frame {
        Menu* menu;
        MenuItem* next;              // next item of the first pass
        MenuItem* waiting = nullptr; // sub-menu item whose tree is being written
        std::vector<std::pair<MenuItem*, int16_t>> numbers;
    };

    int16_t write_tree(Menu* root) {
        std::vector<Frame> stack;
        stack.push_back(Frame{root, root->first, nullptr, {}});
        open.insert(root);
        int16_t returned = 0;
        for (;;) {
            std::size_t top = stack.size() - 1;
            if (stack[top].waiting) {
                stack[top].numbers.emplace_back(stack[top].waiting, returned);
                stack[top].waiting = nullptr;
            }
            Menu* menu = stack[top].menu;
            bool descended = false;
            while (MenuItem* it = stack[top].next) {
                stack[top].next = it->next;
                if (it->type != SUBMENU) continue;
                auto* sub = static_cast<Menu*>(it->data);
                if (!sub) {
                    menu_remove_item(menu, it);
                } else if (sub->item_count <= 1 && !sub->window) {
                    menu_remove_item(menu, it);
                    menu_free_tree(sub);
                } else if (!open.count(sub)) {
                    stack[top].waiting = it;
                    open.insert(sub);
                    stack.push_back(Frame{sub, sub->first, nullptr, {}});
                    descended = true;
                    break;
                }
            }
            if (descended) continue;
            returned = write_line(menu, stack[top].numbers);
            open.erase(menu);
            stack.pop_back();
            if (stack.empty()) return returned;
        }
    }

    // The characters of the line write_line writes, without its line end.
    static std::size_t line_size(const Menu* menu, int16_t number,
                                 const std::vector<std::pair<MenuItem*, int16_t>>& numbers) {
        auto digits = [](int v) { return std::to_string(v).size(); };
        std::size_t n =
            1 + digits(number) + written_string_size(menu->name) + written_string_size(menu->title);
        for (const MenuItem* it = menu->first; it; it = it->next) {
            if (it->type == SUBMENU) {
                for (auto& [item, sub] : numbers)
                    if (item == it && sub != 0) n += 3 + digits(sub);
            } else if (it->type == APPLICATION) {
                n += 3 + digits(menu_item_app_id(it));
            }
        }
        return n;
    }

    int16_t write_line(Menu* menu, const std::vector<std::pair<MenuItem*, int16_t>>& numbers) {
        if (counter == INT16_MAX) {
            // A menu number is a 16-bit count: the file cannot hold more menus.
            if (!too_many) report("Too many menus for the menu file");
            too_many = failed = true;
            return 0;
        }
        int16_t number = ++counter;
        if (line_size(menu, number, numbers) > static_cast<std::size_t>(LIST_LINE_MAX)) {
            // The readers take lines up to the limit: a longer one would not be read back.
            if (!failed)
                report("Menu \"" + report_escape(menu->name) +
                       "\" holds too many items for the menu file");
            failed = true;
            return number;
        }
        bool line_failed = write_int(f, number) != 0;
        line_failed |= write_string(f, menu->name) != 0;
        line_failed |= write_string(f, menu->title) != 0;
        for (MenuItem* it = menu->first; it; it = it->next) {
            if (it->type == SUBMENU) {
                int16_t sub_number = 0;
                for (auto& [item, n] : numbers)
                    if (item == it) sub_number = n;
                if (sub_number == 0) continue; // leads back into its own tree
                if (write_menu_ref(f, sub_number) != 0) {
                    line_failed = true;
                    report("Error writing sub menu id number " + std::to_string(sub_number) +
                               ":\n%s",
                           rt_last_error_text());
                }
            } else if (it->type == APPLICATION) {
                int16_t id = menu_item_app_id(it);
                if (write_app_ref(f, id) != 0) {
                    line_failed = true;
                    report("Error writing application id number " + std::to_string(id) + ":\n%s",
                           rt_last_error_text());
                }
            } else if (it->type == RETURN) {
                if (!it->text || std::strncmp(it->text, "Exit", 4) != 0)
                    error_report("Invalid menu entry ( type RETURN )\nnamed \"%s\"",
                                 it->text ? it->text : "");
            } else {
                report("Invalid menu entry type " + std::to_string(it->type));
            }
        }
        line_failed |= dos_fputs("\n", f) < 0;
        line_failed |= dos_fflush(f) != 0;
        if (line_failed) {
            // After the first failure the file cannot be whole; one report is enough.
            if (!failed)
                report("Error writing execute menu " + std::to_string(number) + ",\ncalled \"" +
                       report_escape(menu->name) + "\"");
            failed = true;
        }
        return number;
    }
};
} // namespace

int16_t read_menu_file(const char* path, int16_t* side) {
    int16_t dummy = 0;
    if (!side) side = &dummy;
    *side = 0;
    DosStreamPtr f(dos_fopen(path, "r"));
    if (!f) {
        list_note_open_failure();
        error_report("Unable to open menu file:\n%s: %s", path);
        return -1;
    }
    char line[LIST_LINE_SIZE] = {};
    if (header_check(f.get(), LIST_MENUS, line) != 0) return -1;
    RefCounts refs;
    if (!refs.grow()) {
        error_report("Out of memory reading Applications Menu", nullptr);
        list_set_read_state(LIST_READ_UNREADABLE);
        return -2;
    }
    int16_t n = 0;
    int32_t k = 1;
    for (; k <= INT16_MAX; ++k) {
        auto i = static_cast<int16_t>(k);
        if (menu_slot(i) < 0) {
            list_set_read_state(LIST_READ_UNREADABLE);
            break;
        }
        int16_t r = read_menu_line(f.get(), i, line, refs);
        if (r == -1) break;
        menu_count = i;
        n = i;
        if (r == LINE_NO_MEMORY) {
            // A menu without all its items must not be written back over the file.
            error_report("Out of memory reading Applications Menu", nullptr);
            list_set_read_state(LIST_READ_UNREADABLE);
            return -2;
        }
        if (r != 0) {
            report("Error reading application menu " + std::to_string(i) + "\n");
            if (r == 1) break;
        }
        while (k + 1 >= refs.size) {
            if (!refs.grow()) {
                error_report("Out of memory reading Applications Menu", nullptr);
                list_set_read_state(LIST_READ_UNREADABLE);
                return -2;
            }
        }
    }
    if (k > INT16_MAX && list_read_line(f.get(), line) != -1) {
        // Menu numbers are 16-bit: a longer file is not this program's to shorten.
        error_report(
            ("Menu file holds more than " + std::to_string(INT16_MAX) + " menus:\n%s").c_str(),
            path);
        list_set_read_state(LIST_READ_UNREADABLE);
    }
    f.reset();
    // The side tree is the first menu before the main one that nothing leads to.
    for (int16_t j = 1; j < n; ++j) {
        if (refs.counts[j] == 0 && menu_get(j)) {
            *side = j;
            break;
        }
    }
    return n;
}

int16_t write_menu_file_to(WholeFile* w, const char* path, Menu* main_menu, Menu* side_menu) {
    DosStream* s = whole_open(w, path, true);
    if (!s) {
        error_report("Unable to open menu file for storing:\n%s: %s", path);
        return -1;
    }
    bool ok = dos_fprintf(s, "%s %d\n", MENU_FILE_HEADER, LIST_FILE_VERSION) >= 0;
    Writer wr;
    wr.f = s;
    if (side_menu) wr.write_tree(side_menu);
    if (main_menu) wr.write_tree(main_menu);
    if (wr.failed) {
        whole_discard(w);
        return -1;
    }
    if (!ok || whole_finish(w) != 0) {
        whole_discard(w);
        error_report("Unable to store menu file:\n%s: %s", path);
        return -1;
    }
    return wr.counter;
}

int16_t write_menu_file(const char* path, Menu* main_menu, Menu* side_menu) {
    WholeFile w;
    int16_t n = write_menu_file_to(&w, path, main_menu, side_menu);
    if (n < 0) return -1;
    if (whole_install(&w) != 0) {
        error_report("Unable to store menu file:\n%s: %s", path);
        return -1;
    }
    return n;
}
