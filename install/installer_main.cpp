// The installer: run from the distribution floppy, it installs the product and hands over to
// the menu shell. Any argument but --help and --version asks for the installation drive and path.
#include "install/dialogs.h"
#include "install/installer.h"
#include "install/installer_usage.h"
#include "platform/pc/console.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (installer_usage(argc, argv)) return 0;
    plat_print_profile_warnings("installer");
    if (std::string why = plat_no_terminal_message("installer"); !why.empty()) {
        std::fputs(why.c_str(), stderr);
        return CONSOLE_NO_TERMINAL_STATUS;
    }
    // Registered before the screen opens, so it runs after the terminal is given back.
    std::atexit(installer_print_leave_note);
    installer_use_dialogs();
    installer_start();
    run_installation(argc);
    leave_installer(0);
}
