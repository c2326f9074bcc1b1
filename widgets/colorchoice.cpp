// The colour scheme choice menu.
#include "widgets/colorchoice.h"

#include "data/config.h"
#include "platform/reset.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"
#include "widgets/menu_select.h"
#include "widgets/msgbox.h"

namespace {
// Shares one range of results with the scheme numbers 1 to 6, so it must stay outside them.
constexpr int16_t EXIT_TO_MAIN = 1000;
constexpr int16_t EXIT_HELP_TOPIC = 186;
constexpr int16_t FIRST_SCHEME_TOPIC = 231;

const char* const SCHEME_TEXTS[COLOR_SCHEMES] = {
    "All American Colors", "Tasteful Variety of Colors", "Southern Gray Colors",
    "Christmas Colors",    "Light Gray Monochrome",      "Dark Monochrome",
};

const Instructions COLOR_INSTRUCTIONS = {"Instructions",
                                         "Highlight desired color, then press Enter",
                                         "F1 = Help        Escape = Exit Menu"};

// What this module writes: the menu, made at the first choice and kept for the next.
struct ChoiceState {
    Menu* menu = nullptr;
};
ChoiceState g_choice;

// A new machine has no windows: the menu's window is gone already, the menu goes now.
void reset_choice() {
    if (g_choice.menu) g_choice.menu->window = nullptr;
    menu_free(g_choice.menu);
    g_choice = ChoiceState{};
}
// The comma expression runs the registration during static initialisation; the flag exists only to
// carry it.
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_choice), true);

// Builds the menu whole or not at all: when an item cannot be added the menu is freed and null
// returned, so the next color_choice tries afresh.
Menu* make_menu(bool with_exit) {
    Menu* m =
        menu_create("Color Choice Menu", "Color Options", 255, 255, 35, 3, MENU_ENDS_ON_RESULT);
    if (!m) return nullptr;
    for (int16_t n = 1; n <= COLOR_SCHEMES; ++n) {
        // Item n carries n as its result, which color_choice stores as the scheme number. The help
        // topics run in step: n = 6 gives 231 + 6 - 1 = 236.
        if (menu_add_item(m, SCHEME_TEXTS[n - 1], n, n, RETURN, nullptr,
                          n == settings.FC_COLOR ? 1 : 0,
                          static_cast<int16_t>(FIRST_SCHEME_TOPIC + n - 1)) != 0) {
            menu_free(m);
            return nullptr;
        }
    }
    if (with_exit && menu_add_item(m, "Exit to Main Menu", 7, EXIT_TO_MAIN, RETURN, nullptr, 0,
                                   EXIT_HELP_TOPIC) != 0) {
        menu_free(m);
        return nullptr;
    }
    return m;
}
} // namespace

Menu* color_choice_menu() {
    return g_choice.menu;
}

int16_t color_apply() {
    const int16_t n = settings.FC_COLOR;
    // Scheme 1 and numbers outside 2 to 6 pass null; the others take the entry one below, so
    // FC_COLOR 3 selects color_schemes[2].
    screen_set_scheme(n >= 2 && n <= COLOR_SCHEMES ? color_schemes[n - 1] : nullptr);
    win_repaint_all();
    return 0;
}

int16_t color_choice(Menu* parent) {
    if (parent && parent->window) win_show(parent->window, WIN_HIDE);
    Instructions saved{};
    // From here on every way out has to swap the saved instructions back.
    instructions_swap(&saved, &COLOR_INSTRUCTIONS);
    if (!g_choice.menu) g_choice.menu = make_menu(parent != nullptr);
    if (!g_choice.menu) {
        instructions_swap(nullptr, &saved);
        return -1;
    }
    int16_t r = menu_run(g_choice.menu);
    instructions_swap(nullptr, &saved);
    // Tested before the result is stored, or 1000 would end up in FC_COLOR as a scheme.
    if (r == EXIT_TO_MAIN) return EXIT_TO_MAIN;
    if (r < 0) return -1;
    if (r == 0 || r == settings.FC_COLOR) return 0;
    // Must come before color_apply, which takes the scheme from FC_COLOR.
    settings.FC_COLOR = r;
    (void)config_write(); // a failure is shown by the program's error routine
    color_apply();
    return 1;
}
