// The installer's dialogs as the program shows them: message boxes, the yes/no question, the
// banners, the colour choice, the drive and path form and the user-name dialog.
#include "install/dialogs.h"

#include "install/installer.h"
#include "screen/cursor.h"
#include "screen/windraw.h"
#include "screen/winready.h"
#include "widgets/colorchoice.h"
#include "widgets/msgbox.h"

namespace {

constexpr const char* STOP_KEY_HINT = " Ctrl-F9 stops the installation ";

// After a critical error under DOS 2 the previous handler may have written on the screen: the
// next dialog brought to the front repaints the whole screen first.
void repaint_after_critical_error() {
    cursor_set_pos(0, 79);
    win_repaint_all();
}

void before_dialog() {
    crit_repaint_if_damaged();
}

} // namespace

void installer_use_dialogs() {
    crit_set_repaint(repaint_after_critical_error);
    InstallerUi ui{};
    ui.error = [](const char* format, const char* argument) {
        before_dialog();
        return msg_error(format, argument);
    };
    ui.message = [](const char* text) {
        before_dialog();
        return msg_message(text);
    };
    ui.notice = [](const char* text) {
        before_dialog();
        return msg_notice(text);
    };
    ui.confirm = [](const char* question) -> int16_t {
        before_dialog();
        return win_confirm(question, -1, -1, 0) > 0 ? 1 : 0;
    };
    ui.wait_show = [](const char* text) {
        before_dialog();
        return msg_wait_show(text);
    };
    ui.wait_close = [] { return msg_wait_close(); };
    ui.banner = [](int16_t which, const char* line1, const char* line2) {
        win_banner(which, line1, line2);
        // The stop key in the status window's frame, under every dialog's instructions.
        if (which == 2 && status_window && !status_window->footer) {
            status_window->footer = STOP_KEY_HINT;
            win_banner(which, line1, line2);
        }
    };
    ui.apply_scheme = [](int16_t) { color_apply(); };
    ui.choose_color = [] {
        before_dialog();
        color_choice(nullptr);
        return int16_t{0};
    };
    ui.choose_install_dir = [] {
        before_dialog();
        return choose_install_dir();
    };
    ui.ask_user_name = [] {
        before_dialog();
        return ask_user_name();
    };
    installer_set_ui(ui);
}
