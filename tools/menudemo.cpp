// A menu to try by hand or from a terminal test: arrows, hot letters and Enter work it, and the
// "Message box" item opens the message box with the name of the item chosen.
//
//   menudemo        Escape leaves (status 0); "Quit" leaves with status 1
#include "data/error_report.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "screen/winready.h"
#include "widgets/menu_select.h"
#include "widgets/msgbox.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Outlives show_choice, so the text given to msg_message does not vanish on return. The next
// choice overwrites it.
std::string g_text;

int16_t show_choice(Menu*, MenuItem* item) {
    g_text = std::string("You chose: ") + item->text;
    msg_message(g_text.c_str());
    return 0;
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: menudemo\n"
               "Shows a menu to work with the arrows, page keys, hot letters and Enter (or\n"
               "the mouse); its items open the message box with the name of the item.\n"
               "\n"
               "  --help     this text\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 left with Escape; 1 left with Quit; 2 no memory for the menu;\n"
               "255 headless and the key script was used up.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// It takes no argument: the options are looked for wherever they stand.
const ProgramUsage menudemo_usage{.name = "menudemo", .print = print_usage};

} // namespace

int main(int argc, char** argv) {
    error_report_set_handler(msg_error);
    if (int done = usage_answer(menudemo_usage, argc, argv); done != USAGE_RUN_ON) return done;
    plat_print_profile_warnings("menudemo");
    screen_open(0);
    kbd_detect_enhanced();
    win_banner(1, "Menu demonstration", "");
    const Instructions help{"Instructions", "Highlight an item, then press Enter",
                            "Escape = Exit Menu"};
    instructions_swap(nullptr, &help);
    Menu* m = menu_create("Demo", "Demo Menu", 255, 255, 0, 3, 0);
    if (!m) return 2;
    const char* texts[] = {"Apples", "Bananas", "Cherries", "Message box"};
    int16_t pos = 1;
    bool whole = true;
    for (const char* t : texts) {
        whole = whole && menu_add_item(m, t, pos, 0, ACTION_SHOWN,
                                       reinterpret_cast<void*>(show_choice), 0, 0) == 0;
        ++pos;
    }
    if (!whole || menu_add_item(m, "Quit", pos, 1, RETURN, nullptr, 0, 0) != 0) {
        menu_free(m);
        return 2;
    }
    int16_t r = menu_run(m);
    menu_free(m);
    screen_close();
    return r == 1 ? 1 : 0;
}
