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

// Where an installed copy keeps the distribution disks, from the folder of the program.
#ifndef TVFC_SHARE_FROM_BIN
#define TVFC_SHARE_FROM_BIN "../share/tovanel"
#endif

int main(int argc, char** argv) {
    if (int done = usage_answer(installer_usage, argc, argv); done != USAGE_RUN_ON) return done;
    // Installed, the installer finds its disks itself; run from elsewhere without them in A:,
    // it says where they are and which variable names them.
    const std::string share = plat_installed_share_dir(TVFC_SHARE_FROM_BIN);
    plat_use_installed_disks(share);
    plat_print_profile_warnings("installer");
    if (std::string why = plat_no_terminal_message("installer"); !why.empty()) {
        std::fputs(why.c_str(), stderr);
        return CONSOLE_NO_TERMINAL_STATUS;
    }
    if (plat_profile().drive_disks[1].empty()) {
        const std::string dist = share.empty() ? "dist" : share + "/dist";
        std::fprintf(stderr,
                     "installer: drive A: holds no distribution disk: set TVFC_DRIVE_A=%s/disk1:"
                     "%s/disk2%s\n",
                     dist.c_str(), dist.c_str(), share.empty() ? " (make dist makes them)" : "");
    }
    // Registered before the screen opens, so it runs after the terminal is given back.
    std::atexit(installer_print_leave_note);
    installer_use_dialogs();
    installer_start();
    run_installation(argc);
    leave_installer(0);
}
