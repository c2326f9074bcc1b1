// Tovanel: the applications menu a user lives in. The main menu of the menu file with its
// sub-menus, the title and status windows with the clock, help on every item, the Tovanel menu
// of changes (rename, move, take out, new sub-menu, search again, colours), and the programs
// started from their own folders.
#include "shell/shell_app.h"

#include "data/config.h"
#include "data/error_report.h"
#include "data/menu_records.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "doslib/drives.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/emulator.h"
#include "platform/pc/console.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "platform/usage.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "shell/shell_help.h"
#include "shell/shell_launch.h"
#include "shell/shell_lists.h"
#include "shell/shell_settings.h"
#include "widgets/clockwin.h"
#include "widgets/colorchoice.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/help.h"
#include "widgets/helpfile.h"
#include "widgets/menu_select.h"
#include "widgets/msgbox.h"
#include "widgets/wait.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

constexpr const char* PRODUCT = "Ferncast DOS Tovanel";
constexpr const char* PAUSE_PROMPT = "Press any key to return";
// How long say_briefly's line stays: about two seconds.
constexpr int BRIEF_LINE_TICKS = 36;

const Instructions MAIN_INSTRUCTIONS = {
    "Instructions", "Arrow keys or the first letter highlight an application; Enter runs it.",
    "F1 Help   F2 Tovanel menu   F3 Removed applications   Esc Leave Tovanel"};
const Instructions START_PROBLEM_INSTRUCTIONS = {
    "Instructions", "Tovanel cannot start: the message says what is missing and what to do.",
    "Enter  Leave Tovanel"};
const Instructions ACTION_INSTRUCTIONS = {
    "Tovanel menu", "Choose what to do with the highlighted item, or Escape to go back.",
    "F1 Help on the highlighted choice"};

// The application form's values while it runs: texts with room for their fields, the memory
// as a number.
struct AppFormValues {
    char name[41];
    char path[61];
    char pause[2];
    int32_t memory;
};

// What this module writes.
struct ShellState {
    std::string user_line;
    bool reload = false; // the lists changed on disk: read them again
    // The applications listed before a search, by place and program, while its result is to be
    // said.
    std::optional<std::set<std::string>> before_search;
    // What the Tovanel menu acts on: the menu and item highlighted when it was opened.
    Menu* target_menu = nullptr;
    MenuItem* target_item = nullptr;
    Menu* action_menu = nullptr; // made when first opened, kept for the next time
    AppFormValues app_form{};
};
ShellState g_shell;

// A new machine has no windows and no menus read: the action menu's window is gone already,
// the menu goes now.
void reset_shell() {
    if (g_shell.action_menu) g_shell.action_menu->window = nullptr;
    menu_free(g_shell.action_menu);
    g_shell = ShellState{};
}
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_shell), true);

// Every open menu ends as soon as the action that asked for it returns: the Tovanel menu, every
// sub-menu and the main menu, however many are open.
void close_all_menus() {
    menu_cancel_all();
}

bool is_exit_item(const MenuItem* item) {
    return item && item->type == RETURN;
}

int16_t main_exit_hook(Menu*, MenuItem* item) {
    // "Exit to Main Menu" in a sub-menu comes back here as that sub-menu's result.
    if (item && !is_exit_item(item)) return 0;
    int16_t answer = win_confirm("Leave Tovanel? (Y/N)", -1, -1, HELP_SHELL_LEAVE);
    return answer > 0 ? 1 : 0;
}

// Sub-menus open over their parents.
int16_t run_submenu(Menu*, MenuItem* item) {
    Menu* sub = static_cast<Menu*>(item->data);
    if (!sub) return 0;
    return menu_run(sub);
}

// A line shown for a moment, or until a key (which it takes): what happens next, without a
// question.
void say_briefly(std::string line) {
    if (line.size() > 76) line = line.substr(0, 73) + "...";
    Window* w = win_create("", -1, -1, static_cast<int16_t>(line.size() + 2), 3, 0, 0,
                           COLOR_ROLE_MESSAGE, WIN_HIDE);
    if (!w) return;
    win_puts(w, 0, 0, 0, line.c_str());
    win_show(w, WIN_FRONT);
    for (int tick = 0; tick < BRIEF_LINE_TICKS; ++tick) {
        if (kbd_ready()) {
            uint8_t key = 0;
            kbd_read(&key);
            break;
        }
        wait_ticks(1);
    }
    win_destroy(w);
}

// A program the built-in machine refused: true when it is to run in DOSBox instead, as the
// settings say (asked, at once, or never).
bool to_dosbox_instead(const AppRecord* app, const Launch& run) {
    const BuiltinFallback choice = dos_emulator_settings().fallback;
    const bool there = !dos_fallback_emulator().empty();
    if (choice == FALLBACK_DOSBOX && there) {
        say_briefly(std::string("Starting ") + (app->program ? app->program : "it") +
                    " in DOSBox: it asked for " + run.refusal + ".");
        return true;
    }
    msg_message(run.problem.c_str());
    return choice == FALLBACK_ASK && there &&
           win_confirm("Start it in DOSBox instead? (Y/N)", -1, -1, HELP_SHELL_MAIN) > 0;
}

int16_t run_application(Menu*, MenuItem* item) {
    const AppRecord* app = app_get(menu_item_app_id(item));
    if (!app) {
        msg_message("This application is no longer in the application list.");
        return 0;
    }
    // The pause line says how the program ended, before the prompt.
    console_set_child_pause(app->pause ? PAUSE_PROMPT : nullptr);
    console_set_child_pause_line(launch_pause_line);
    Launch run = launch_app(app);
    if (run.result == LAUNCH_BUILTIN_REFUSED) {
        // What the built-in machine cannot run may still run in DOSBox.
        console_set_child_pause(nullptr);
        if (!to_dosbox_instead(app, run)) {
            console_set_child_pause_line(nullptr);
            return 0;
        }
        console_set_child_pause(app->pause ? PAUSE_PROMPT : nullptr);
        run = launch_app_in_emulator(app);
    }
    console_set_child_pause(nullptr);
    console_set_child_pause_line(nullptr);
    if (run.result != LAUNCH_OK) {
        msg_message(run.problem.c_str());
    } else if (app->pause && !console_attach()) {
        // Without a terminal the prompt is the shell's own.
        std::string line = run.ending.empty() ? PAUSE_PROMPT : run.ending + "  " + PAUSE_PROMPT;
        if (line.size() > 76) line = run.ending;
        win_message(line.c_str(), -1, -1, HELP_SHELL_MAIN);
    } else if (!app->pause && !run.ending.empty()) {
        win_message(run.ending.c_str(), -1, -1, HELP_SHELL_MAIN);
    }
    return 0;
}

// ---- The Tovanel menu ------------------------------------------------------------------------

// A change that was not saved is not left on the screen as if it were: the user is told, and
// the lists are read again, so that the menus show what the disk holds.
void after_change(int16_t rc) {
    if (rc == 0) return;
    const char* text =
        rc == SHELL_SAVE_IN_USE
            ? "Another program is changing the lists. The change is not saved; the menus are "
              "read again from the disk."
        : rc == SHELL_SAVE_STALE
            ? "Another program changed the lists since Tovanel read them. The change is not "
              "saved; the menus are read again from the disk: make it again there."
            : "The change could not be saved. The menus are read again from the disk, as they "
              "are saved.";
    msg_message(text);
    g_shell.reload = true;
    close_all_menus();
}

bool target_is_changeable() {
    if (g_shell.target_item &&
        (g_shell.target_item->type == APPLICATION || g_shell.target_item->type == SUBMENU))
        return true;
    msg_message("Highlight an application or a sub-menu first; the Exit item stays as it is.");
    return false;
}

int16_t act_rename(Menu*, MenuItem*) {
    if (!target_is_changeable()) return 0;
    char text[MENU_TEXT_MAX + 1] = {};
    std::strncpy(text, g_shell.target_item->text ? g_shell.target_item->text : "", MENU_TEXT_MAX);
    int16_t key = input_box(EDIT_NO_QUOTE, " Rename ", "New name:", text, nullptr, -1, -1, 40,
                            HELP_SHELL_RENAME);
    if (key != EDIT_END_ENTER || !text[0]) return 0;
    after_change(shell_rename_item(g_shell.target_menu, g_shell.target_item, text));
    return 1;
}

int16_t act_move(int16_t direction) {
    if (!target_is_changeable()) return 0;
    after_change(shell_move_item(g_shell.target_menu, g_shell.target_item, direction));
    return 1;
}
int16_t act_move_up(Menu*, MenuItem*) {
    return act_move(-1);
}
int16_t act_move_down(Menu*, MenuItem*) {
    return act_move(1);
}

int16_t act_take_out(Menu*, MenuItem*) {
    if (!target_is_changeable()) return 0;
    const bool back = shell_in_side_tree(g_shell.target_menu);
    std::string q = std::string(back ? "Put \"" : "Take \"") + g_shell.target_item->text +
                    (back ? "\" back into the Applications Menu? (Y/N)"
                          : "\" off the menu? It stays under F3. (Y/N)");
    if (q.size() > 76)
        q = back ? "Put it back into the Applications Menu? (Y/N)"
                 : "Take it off the menu? It stays under F3. (Y/N)";
    if (win_confirm(q.c_str(), -1, -1, HELP_SHELL_TAKE_OUT) <= 0) return 0;
    after_change(shell_take_out_item(g_shell.target_menu, g_shell.target_item));
    return 1;
}

int16_t act_new_submenu(Menu*, MenuItem*) {
    if (!target_is_changeable()) return 0;
    char name[41] = {};
    int16_t key = input_box(EDIT_NO_QUOTE, " New sub-menu ", "Name of the sub-menu:", name, nullptr,
                            -1, -1, 40, HELP_SHELL_SUBMENU);
    if (key != EDIT_END_ENTER || !name[0]) return 0;
    after_change(shell_new_submenu(g_shell.target_menu, g_shell.target_item, name));
    return 1;
}

// ---- Applications by hand: "Add an application" and "Properties" ---------------------------

const int32_t MEMORY_LOW = 0, MEMORY_HIGH = 65535;

std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

ShellAppFields fields_of_form() {
    ShellAppFields f;
    f.name = trimmed(g_shell.app_form.name);
    f.path = trimmed(g_shell.app_form.path);
    f.memory = static_cast<uint16_t>(g_shell.app_form.memory);
    f.pause = g_shell.app_form.pause[0] == 'Y';
    return f;
}

// Each field edits in the mode its text needs.
int16_t name_enter(Form*, FormField*) {
    edit_mode_set(EDIT_NO_QUOTE);
    return 1;
}
int16_t path_enter(Form*, FormField*) {
    edit_mode_set(EDIT_UPPER); // the drive's colon too
    return 1;
}
int16_t number_enter(Form*, FormField*) {
    edit_mode_set(EDIT_NUMBER);
    return 1;
}
int16_t pause_enter(Form*, FormField*) {
    edit_mode_set(EDIT_LETTER);
    return 1;
}

std::string refusal_text(int16_t rc, const ShellAppFields& f) {
    switch (rc) {
    case SHELL_APP_BAD_NAME:
        return "Type the name the menu shows; it cannot hold a double quote.";
    case SHELL_APP_BAD_PATH:
        return "Type the program's DOS path with its drive, folder and file name, as "
               "C:\\GAMES\\DIGGER.COM.";
    case SHELL_APP_NO_DRIVE:
        return "This machine has no drive " + f.path.substr(0, 2) + ".";
    case SHELL_APP_NO_FILE:
        return "There is no program " + f.path + ".";
    default:
        return "The application list is full.";
    }
}

// A form walked to its end is checked: a refusal is said and the form goes on.
int16_t app_form_hook(Form*, int16_t result) {
    if (result != 1) return result;
    const char p = g_shell.app_form.pause[0];
    if (p != 'Y' && p != 'N') {
        msg_message("Type Y to wait for a key after the program ends, N not to wait.");
        return -1;
    }
    const ShellAppFields f = fields_of_form();
    const int16_t rc = shell_check_app(f);
    if (rc == 0) return 1;
    msg_message(refusal_text(rc, f).c_str());
    return -1;
}

// Shows the fields in the form: true when the user walked it to its end with fields that pass.
bool run_app_form(const char* title, int16_t help_topic, ShellAppFields* fields) {
    std::snprintf(g_shell.app_form.name, sizeof g_shell.app_form.name, "%s", fields->name.c_str());
    std::snprintf(g_shell.app_form.path, sizeof g_shell.app_form.path, "%s", fields->path.c_str());
    std::snprintf(g_shell.app_form.pause, sizeof g_shell.app_form.pause, "%s",
                  fields->pause ? "Y" : "N");
    g_shell.app_form.memory = fields->memory;
    Form* form = form_create("Application Form", title, -1, -1, 64, 8, 1);
    if (!form) return false;
    const bool made =
        form_add_field(form, "Name:", "%s", g_shell.app_form.name, nullptr, nullptr, 1, 2, 40, TEXT,
                       99, 1, help_topic, name_enter, nullptr) == 0 &&
        form_add_field(form, "Program:", "%s", g_shell.app_form.path, nullptr, nullptr, 2, 2, 50,
                       TEXT, 99, 0, help_topic, path_enter, nullptr) == 0 &&
        form_add_field(form, "Memory (KB):", "%ld", &g_shell.app_form.memory,
                       const_cast<int32_t*>(&MEMORY_LOW), const_cast<int32_t*>(&MEMORY_HIGH), 3, 2,
                       5, LONG, 99, 0, help_topic, number_enter, nullptr) == 0 &&
        form_add_field(form, "Wait for a key after it ends (Y/N):", "%s", g_shell.app_form.pause,
                       nullptr, nullptr, 4, 2, 1, TEXT, 99, 0, help_topic, pause_enter,
                       nullptr) == 0;
    int16_t result = 0;
    if (made) {
        form_set_hook(form, app_form_hook);
        const int16_t mode = edit_mode_get();
        result = form_run(form);
        edit_mode_set(mode);
    }
    form_free(form);
    if (result != 1) return false;
    *fields = fields_of_form();
    return true;
}

int16_t act_add(Menu*, MenuItem*) {
    if (!g_shell.target_menu) return 0;
    ShellAppFields f;
    if (!run_app_form("Add an application", HELP_SHELL_ADD, &f)) return 0;
    after_change(shell_add_app(g_shell.target_menu, f));
    return 1;
}

int16_t act_properties(Menu*, MenuItem*) {
    if (!g_shell.target_item || g_shell.target_item->type != APPLICATION) {
        msg_message("Highlight an application first: its properties are shown and can be changed.");
        return 0;
    }
    const int16_t id = menu_item_app_id(g_shell.target_item);
    ShellAppFields f = shell_app_fields(id);
    if (!run_app_form("Properties", HELP_SHELL_PROPERTIES, &f)) return 0;
    after_change(shell_edit_app(id, f));
    return 1;
}

// The listed applications, each as its drive, directory and program (case folded): what a search
// adds or takes away.
std::set<std::string> listed_applications() {
    std::set<std::string> out;
    for (int16_t id = 1; id <= app_count; ++id) {
        const AppRecord* a = app_get(id);
        if (!a || !app_valid(id)) continue;
        std::string key = std::string(a->drive ? a->drive : "") +
                          (a->directory ? a->directory : "") + (a->program ? a->program : "");
        for (char& c : key)
            c = ascii_upper(c);
        out.insert(key);
    }
    return out;
}

// After the lists were read again: how many applications the search added and took away.
void report_search() {
    if (!g_shell.before_search) return;
    const std::set<std::string> now = listed_applications();
    int added = 0, removed = 0;
    for (const std::string& k : now)
        added += g_shell.before_search->count(k) ? 0 : 1;
    for (const std::string& k : *g_shell.before_search)
        removed += now.count(k) ? 0 : 1;
    g_shell.before_search.reset();
    char text[160];
    if (added == 0 && removed == 0)
        std::snprintf(text, sizeof text, "No new applications were found.");
    else
        std::snprintf(text, sizeof text,
                      "The search added %d application%s to the menus and removed %d no longer "
                      "found on the drives.",
                      added, added == 1 ? "" : "s", removed);
    msg_message(text);
}

int16_t act_search(Menu*, MenuItem*) {
    const std::string dir = settings.FC_BIN ? settings.FC_BIN : ""; // ends in a backslash
    // The installer copies Tvfcsrch.exe; a tree built here holds it without the extension.
    std::string program = dir + "Tvfcsrch.exe";
    if (dos_access(program.c_str()) != 0 && dos_access((dir + "Tvfcsrch").c_str()) == 0)
        program = dir + "Tvfcsrch";
    if (dos_access(program.c_str()) != 0) {
        std::string text = "The search tool " + program + " is not there.";
        msg_message(text.c_str());
        return 0;
    }
    msg_wait_show("Searching the drives for new applications ...");
    const std::set<std::string> before = listed_applications();
    bool changed = false;
    int worst = 0;
    for (int16_t d : search_drives()) {
        char letter[2] = {static_cast<char>('A' + d - 1), 0};
        const char* argv[] = {program.c_str(), "-s", letter, nullptr};
        int status = dos_spawn_wait(program.c_str(), argv);
        if (status == 0) changed = true;
        if (status != 0 && status != 1 && status != 2) worst = status;
    }
    msg_wait_close();
    if (worst != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "The search ended with status %d; the menus are kept.",
                      worst);
        msg_message(text);
    } else if (!changed) {
        msg_message("No new applications were found.");
    }
    if (changed) {
        g_shell.before_search = before; // said once the lists are read again
        g_shell.reload = true;
        close_all_menus();
    }
    return 1;
}

int16_t act_colours(Menu* menu, MenuItem*) {
    return color_choice(menu);
}

int16_t act_settings(Menu*, MenuItem*) {
    shell_settings_edit();
    return 0;
}

int16_t act_help(Menu*, MenuItem*) {
    help_show(HELP_SHELL_MAIN);
    return 0;
}

int16_t act_leave(Menu*, MenuItem*) {
    if (win_confirm("Leave Tovanel? (Y/N)", -1, -1, HELP_SHELL_LEAVE) <= 0) return 0;
    close_all_menus();
    return 1;
}

Menu* action_menu() {
    if (g_shell.action_menu) return g_shell.action_menu;
    Menu* m = menu_create("Tovanel Menu", "Tovanel Menu", 255, 255, 0, 4, 1);
    if (!m) return nullptr;
    g_shell.action_menu = m;
    struct Action {
        const char* text;
        MenuItemFn fn;
        int16_t help;
    };
    static const Action ACTIONS[] = {
        {"Rename the item", act_rename, HELP_SHELL_RENAME},
        {"Up: move the item up", act_move_up, HELP_SHELL_MOVE},
        {"Down: move the item down", act_move_down, HELP_SHELL_MOVE},
        {"Take the item off the menu / put it back", act_take_out, HELP_SHELL_TAKE_OUT},
        {"New sub-menu holding the item", act_new_submenu, HELP_SHELL_SUBMENU},
        {"Add an application", act_add, HELP_SHELL_ADD},
        {"Properties of the application", act_properties, HELP_SHELL_PROPERTIES},
        {"Search the drives for new applications", act_search, HELP_SHELL_SEARCH},
        {"Colours", act_colours, HELP_SHELL_COLOURS},
        {"Settings", act_settings, HELP_SHELL_SETTINGS},
        {"Help on Tovanel", act_help, HELP_SHELL_MAIN},
        {"Leave Tovanel", act_leave, HELP_SHELL_LEAVE},
    };
    bool whole = true;
    for (const Action& a : ACTIONS)
        whole = whole && menu_add_item(m, a.text, MENU_APPEND, 0, ACTION_SHOWN,
                                       reinterpret_cast<void*>(a.fn), 0, a.help) == 0;
    whole = whole && menu_add_item(m, "Exit to Main Menu", MENU_APPEND, 0, RETURN, nullptr, 0,
                                   HELP_MENU_EXIT) == 0;
    if (!whole) { // no memory for an item: the menu is not shown without it
        menu_free(m);
        m = nullptr;
    }
    return m;
}

int16_t open_action_menu(Menu* menu, MenuItem* item) {
    Menu* m = action_menu();
    // F2 in the Tovanel menu itself, or in a dialog it opened, would run it a second time.
    if (!m || m->window) return 0;
    g_shell.target_menu = menu;
    g_shell.target_item = item;
    Instructions saved{};
    instructions_swap(&saved, &ACTION_INSTRUCTIONS);
    menu_run(m);
    instructions_swap(nullptr, &saved);
    g_shell.target_menu = nullptr;
    g_shell.target_item = nullptr;
    return 0;
}

int16_t open_side_menu(Menu*, MenuItem*) {
    if (!shell_menus.side) {
        msg_message("No application has been taken off the menus. The Tovanel menu (F2) takes "
                    "the highlighted one off.");
        return 0;
    }
    if (shell_menus.side->window) return 0; // already open

    menu_run(shell_menus.side);
    return 0;
}

void show_frame(const Instructions* instructions) {
    const char* user = settings.FC_USER;
    // The second line is there without a user name too: the clock's date is written into it.
    g_shell.user_line = user && *user ? std::string("User: ") + user + "\\" : std::string(" ");
    win_banner(1, PRODUCT, g_shell.user_line.c_str());
    instructions_set(instructions);
    instructions_show();
    if (title_window && !clk_current()) {
        // The day and the date at the left of the title window, the time at its right.
        int16_t last = static_cast<int16_t>(title_window->buf_cols - 10);
        int16_t two = title_window->buf_rows >= 2 ? 2 : -1;
        clk_attach(title_window, 1, 2, two, 2, 1, last);
    }
}

void install_handlers() {
    // The handlers are bound to item types and function keys, not to one menu, so a single call
    // before the first menu_run also serves the menus of later reloads. F10 does the same as F2.
    menu_set_type_handler(APPLICATION, run_application);
    menu_set_type_handler(SUBMENU, run_submenu);
    menu_set_fkey_handler(1, help_for_menu_item);
    menu_set_fkey_handler(2, open_action_menu);
    menu_set_fkey_handler(10, open_action_menu);
    menu_set_fkey_handler(3, open_side_menu);
}

void print_usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: Tovanel [--help | -h | -? | /? | --version]\n"
                 "The applications menu: run the applications of the list, with help on every\n"
                 "item (F1) and the Tovanel menu (F2) to rename, move, take off or group items,\n"
                 "search the drives again and choose the colours.\n"
                 "\n"
                 "It reads tvfc.cfg (current directory, the program's directory, the DOS PATH,\n"
                 "then every directory of the hard and network drives) and the lists\n"
                 "tvfcexec.lst and tvfcmenu.lst from its FC_ETC directory; the help file\n"
                 "tvfchelp.msg from FC_BIN.\n"
                 "\n"
                 "Exit status: 0 left normally; 2 no tvfc.cfg found or it cannot be read;\n"
                 "3 the application list or the menu file is missing; 4 one of them cannot be\n"
                 "read whole; 5 out of memory; 6 another program kept the lists in use;\n"
                 "254 no usable terminal; 255 headless and the key script ran out.\n"
                 "\n"
                 "DOS programs run in the DOS emulator that the settings file tovanel.ini in\n"
                 "FC_ETC names (the Tovanel menu's Settings), else TVFC_DOS_EMULATOR, else\n"
                 "dosbox when it is on the PATH, with every drive of the machine mounted.\n"
                 "\n");
    std::fputs(plat_profile_usage(), out);
    std::fputs("  TVFC_DOS_EMULATOR   the DOS emulator for DOS programs (default dosbox)\n", out);
}

// It takes no other argument: the options are looked for wherever they stand.
const ProgramUsage shell_usage{.name = "Tovanel", .print = print_usage};

// The profile's warnings about drive variables, joined: where the files are not found, these
// are the likely cause, not a missing installation.
std::string drive_warnings() {
    std::string out;
    for (const std::string& w : plat_profile().warnings)
        if (w.size() >= 10 && ascii_equal_fold(std::string_view(w).substr(0, 10), "TVFC_DRIVE"))
            out += (out.empty() ? "" : "; ") + w;
    return out;
}

int load_error(int16_t rc, const std::string& detail) {
    instructions_set(&START_PROBLEM_INSTRUCTIONS);
    instructions_show();
    std::string text;
    int status = 5;
    const std::string drives = drive_warnings();
    if (!drives.empty() && rc != SHELL_NO_MEMORY) {
        text = std::string("Tovanel cannot ") +
               (rc == SHELL_NO_CONFIG || rc == SHELL_NO_LISTS ? "find " : "read ") + detail + ": " +
               drives + ".";
        msg_message(text.c_str());
        return rc == SHELL_NO_LISTS ? 3 : rc == SHELL_BAD_LISTS ? 4 : 2;
    }
    switch (rc) {
    case SHELL_NO_CONFIG:
        text = "Tovanel cannot find its configuration file " + detail +
               ". Install Tovanel with the installer, or start it from the folder that holds "
               "tvfc.cfg.";
        status = 2;
        break;
    case SHELL_BAD_CONFIG:
        text = "The configuration file " + detail + " cannot be read.";
        status = 2;
        break;
    case SHELL_NO_LISTS:
        text = "The applications menu has not been built: " + detail +
               " is missing. Run the search tool (Tvfcsrch C) to build it.";
        status = 3;
        break;
    case SHELL_BAD_LISTS:
        text = detail + " cannot be read; it is left as it is. Run the search tool "
                        "(Tvfcsrch C) to build the menus again.";
        status = 4;
        break;
    case SHELL_LISTS_IN_USE:
        text = "Another program is changing the lists in " + detail +
               " and did not finish; start Tovanel again when it has.";
        status = 6;
        break;
    default:
        text = "Not enough memory for the applications menu.";
        break;
    }
    msg_message(text.c_str());
    return status;
}

int shell_main(int argc, char** argv) {
    const char* me = "Tovanel";
    if (int done = usage_answer(shell_usage, argc, argv); done != USAGE_RUN_ON) return done;
    plat_print_profile_warnings(me);
    if (std::string why = plat_no_terminal_message(me); !why.empty()) {
        std::fputs(why.c_str(), stderr);
        return CONSOLE_NO_TERMINAL_STATUS;
    }
    screen_open(1);
    std::string detail;
    int16_t rc = shell_load_config(&detail);
    if (rc == SHELL_LOADED) color_apply();
    show_frame(&MAIN_INSTRUCTIONS);
    if (rc != SHELL_LOADED) {
        int status = load_error(rc, detail);
        screen_close();
        return status;
    }
    help_open_default();
    install_handlers();
    {
        EmulatorSettings emulator;
        std::string problem;
        if (shell_settings_load(&emulator, &problem) < 0) msg_message(problem.c_str());
        dos_emulator_configure(emulator);
    }
    int status = 0;
    for (;;) {
        rc = shell_load_lists(&detail);
        // A search or another shell saving: the user may wait for it.
        while (rc == SHELL_LISTS_IN_USE &&
               win_confirm("Another program is changing the lists. Try again? (Y/N)", -1, -1,
                           HELP_SHELL_MAIN) > 0)
            rc = shell_load_lists(&detail);
        if (rc != SHELL_LOADED) {
            status = load_error(rc, detail);
            break;
        }
        g_shell.reload = false;
        report_search();
        menu_set_exit_hook(shell_menus.main, main_exit_hook);
        menu_run(shell_menus.main);
        if (!g_shell.reload) break;
    }
    clk_detach();
    shell_free_lists();
    help_close();
    screen_close();
    return status;
}

} // namespace

int tovanel_run(int argc, char** argv) {
    return shell_main(argc, argv);
}

namespace {
// The windows of menus a run left open (it was left from inside): gone before the menus and
// their titles are released.
void close_menu_windows(Menu* m, int depth = 0) {
    // The depth limit ends the walk should sub-menus ever lead back to a menu above them.
    if (!m || depth > 64) return;
    if (m->window) {
        win_destroy(m->window);
        m->window = nullptr;
    }
    // Only the data of a SUBMENU item is a menu; following it for other types would treat
    // something else as one.
    for (MenuItem* it = m->first; it; it = it->next)
        if (it->type == SUBMENU) close_menu_windows(static_cast<Menu*>(it->data), depth + 1);
}
} // namespace

void tovanel_release() {
    close_menu_windows(action_menu());
    close_menu_windows(shell_menus.main);
    close_menu_windows(shell_menus.side);
    clk_detach();
    shell_free_lists();
    help_close();
    g_shell.reload = false;
    g_shell.before_search.reset();
    g_shell.target_menu = nullptr;
    g_shell.target_item = nullptr;
    dos_emulator_configure({});
}
