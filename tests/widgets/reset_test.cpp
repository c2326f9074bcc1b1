// Every widgets module with state is put back by machine_reset: the handlers and modes a program
// installs are gone after one reset, as in a freshly started program.
#include "support/machine_fixture.h"
#include "support/reset_check.h"

#include "platform/pc/keyboard.h"
#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/window.h"
#include "widgets/clockwin.h"
#include "widgets/colorchoice.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/helpfile.h"
#include "widgets/menu_select.h"
#include "widgets/msgbox.h"

#include <functional>

namespace {

using WidgetsResetTest = MachineTest;

int16_t some_item_fn(Menu*, MenuItem*) {
    return 0;
}
int16_t some_field_hook(Form*, FormField*) {
    return 0;
}

const Instructions SOME_INSTRUCTIONS = {"Title", "first line", "second line"};

bool no_instructions() {
    Instructions now{};
    instructions_get(&now);
    return !now.title && !now.line1 && !now.line2;
}

// The clock on a window of its own, its texts not shown (a second attach is refused).
void attach_clock() {
    if (clk_current()) return;
    Window* w = win_create("clock", 0, 0, 30, 3, 0, 0, COLOR_ROLE_BANNER, WIN_HIDE);
    clk_attach(w, -1, -1, -1, -1, -1, -1);
}

// The colour choice left with Escape keeps its menu for the next choice.
void choose_no_colour() {
    kbd_host_push(KEY_ESCAPE);
    color_choice(nullptr);
}

const ResetModule MODULES[] = {
    {"edit mode", [] { edit_mode_set(EDIT_UPPER); },
     [] { return edit_mode_set(EDIT_FREE) == EDIT_FREE; }},
    {"menu F-key handlers", [] { menu_set_fkey_handler(3, some_item_fn); },
     [] { return menu_set_fkey_handler(3, nullptr) == nullptr; }},
    {"menu type handlers", [] { menu_set_type_handler(APPLICATION, some_item_fn); },
     [] { return menu_set_type_handler(APPLICATION, nullptr) == nullptr; }},
    {"form F-key handlers", [] { form_set_fkey_handler(2, some_field_hook); },
     [] { return form_set_fkey_handler(2, nullptr) == nullptr; }},
    {"help file", [] { help_open("C:\\NONE.MSG"); }, [] { return help_last_error() == HELP_OK; }},
    {"clock", attach_clock, [] { return clk_current() == nullptr; }},
    {"wait message", [] { msg_wait_show("working"); }, [] { return msg_wait_window() == nullptr; }},
    {"instructions", [] { instructions_set(&SOME_INSTRUCTIONS); }, no_instructions},
    {"colour choice", choose_no_colour, [] { return color_choice_menu() == nullptr; }},
};

TEST_F(WidgetsResetTest, EveryWidgetsModuleIsPutBackByOneReset) {
    expect_one_reset_puts_back(MODULES, ResetLook::undoes);
}

} // namespace
