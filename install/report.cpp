// The installer's two routines for the shared library: errors go to the error box, and F1 does
// nothing anywhere in the installer.
#include "data/error_report.h"
#include "install/installer.h"

namespace {
InstallerUi g_ui{};
}

void installer_set_ui(const InstallerUi& ui) {
    g_ui = ui;
}

const InstallerUi& installer_ui() {
    return g_ui;
}

int16_t error_report(const char* format, const char* argument) {
    if (g_ui.error) g_ui.error(format, argument);
    return 0;
}

int16_t program_help(int16_t) {
    return 0;
}
