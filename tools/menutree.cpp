// menutree: the applications menu as the menu shell will show it, read from the list directory
// of tvfc.cfg: each menu's title, its items indented below it, each application with the DOS
// path of its program.
//   menutree [DIR]      DIR: a DOS directory that holds the lists instead of FC_ETC
// Errors reading the lists go through the default report handler, onto the error stream.
#include "data/applist.h"
#include "data/config.h"
#include "data/listfile.h"
#include "data/listlock.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "doslib/dosserv.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "widgets/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// std::string and strlen must not be given a null pointer, so texts, titles and path parts pass
// through here first.
const char* or_empty(const char* s) {
    return s ? s : "";
}

// The column where program paths start: past the longest item text of the whole tree.
size_t widest(const Menu* m, size_t indent, int depth = 0) {
    size_t w = 0;
    // The depth cap also ends the recursion when a submenu leads back to a menu above it.
    if (!m || depth > 64) return w;
    for (const MenuItem* it = m->first; it; it = it->next) {
        // print_menu prints no line for a RETURN item, so its text must not widen the column.
        if (it->type == RETURN) continue;
        // Two blanks stand before the text and three after it: at indent 0 a six-letter item gives
        // 0 + 2 + 6 + 3 = 11, and one level down, at indent 4, it gives 15.
        w = std::max(w, indent + 2 + std::strlen(or_empty(it->text)) + 3);
        if (it->type == SUBMENU)
            w = std::max(w, widest(static_cast<const Menu*>(it->data), indent + 4, depth + 1));
    }
    return w;
}

// Prints the title at indent and the items two further in; a submenu prints its own title and
// items at indent + 4, directly below its item. column must come from widest over the same tree
// for the paths to line up.
void print_menu(const Menu* m, size_t indent, size_t column, int depth = 0) {
    if (!m || depth > 64) return;
    std::printf("%*s%s\n", static_cast<int>(indent), "", or_empty(m->title));
    for (const MenuItem* it = m->first; it; it = it->next) {
        std::string line(indent + 2, ' ');
        line += or_empty(it->text);
        if (it->type == SUBMENU) {
            std::printf("%s...\n", line.c_str());
            print_menu(static_cast<const Menu*>(it->data), indent + 4, column, depth + 1);
        } else if (it->type == APPLICATION) {
            // The id is checked before the lookup; an application without a valid record still
            // gets its line, only without a path.
            const AppRecord* a =
                app_valid(menu_item_app_id(it)) ? app_get(menu_item_app_id(it)) : nullptr;
            // Pads to the common column, but by at least one blank, so text and path never run
            // together: a line of 8 characters with column 11 gets three blanks.
            line.resize(std::max(line.size() + 1, column), ' ');
            if (a) {
                std::string drive = or_empty(a->drive);
                for (char& c : drive)
                    c = ascii_upper(c);
                line += drive + or_empty(a->directory) + or_empty(a->program);
            }
            std::printf("%s\n", line.c_str());
        }
    }
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: menutree [DIR]\n"
               "Prints the applications menu (tvfcmenu.lst) as the indented tree of titles the\n"
               "menu shell shows, each application with the DOS path of its program (from\n"
               "tvfcexec.lst). The lists are read from the list directory FC_ETC of tvfc.cfg\n"
               "(found as the search tool finds it), or from the DOS directory DIR.\n"
               "\n"
               "  --help     this text (also -h, -?, /?)\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 printed; 1 no menu could be read, a list not read whole or the\n"
               "lists held by another program.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// Its one argument is a directory: the options come before it or not at all.
const ProgramUsage menutree_usage{
    .name = "menutree", .print = print_usage, .where = USAGE_FIRST_ARGUMENT};

} // namespace

int main(int argc, char** argv) {
    if (int done = usage_answer(menutree_usage, argc, argv); done != USAGE_RUN_ON) return done;
    plat_print_profile_warnings("menutree");
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
        if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    } else if (char* found = config_locate(CONFIG_FILE_NAME)) {
        // Only read: a viewer never creates or rewrites the configuration.
        const bool kept = config_set_path(found) == 0;
        release_block(found);
        if (!kept) {
            std::fprintf(stderr, "menutree: out of memory\n");
            return 1;
        }
        config_read();
        dir = or_empty(settings.FC_ETC);
    } else {
        std::fprintf(stderr,
                     "menutree: no %s found; reading the lists in the current "
                     "directory\n",
                     CONFIG_FILE_NAME);
    }
    const std::string apps = dir + APP_LIST_NAME, menus = dir + MENU_FILE_NAME;
    // Read as the other programs read: under the lock, after a save cut short is put right.
    ListLock lock(dir);
    if (!lock.ok()) {
        std::fprintf(stderr, "menutree: the lists in %s are in use by another program\n",
                     dir.empty() ? "the current directory" : dir.c_str());
        return 1;
    }
    lists_recover(dir);
    // A list there but not read whole is not printed as if it were the menu.
    if (read_app_list(apps.c_str()) < 0) app_count = 0;
    if (list_read_state() == LIST_READ_UNREADABLE) {
        std::fprintf(stderr, "menutree: %s cannot be read\n", apps.c_str());
        return 1;
    }
    int16_t side = 0;
    int16_t n = read_menu_file(menus.c_str(), &side);
    if (n >= 0 && list_read_state() == LIST_READ_UNREADABLE) {
        std::fprintf(stderr, "menutree: %s cannot be read\n", menus.c_str());
        return 1;
    }
    if (n < 1) {
        std::fprintf(stderr, "menutree: %s holds no menu\n", menus.c_str());
        return 1;
    }
    const Menu* main_menu = menu_get(n);
    std::printf("%s\n", menus.c_str());
    const Menu* side_menu = side > 0 && side < n ? menu_get(side) : nullptr;
    size_t column = std::max(widest(main_menu, 0), widest(side_menu, 2));
    print_menu(main_menu, 0, column);
    if (side_menu) {
        std::printf("kept out of the main menu:\n");
        print_menu(side_menu, 2, column);
    }
    return 0;
}
