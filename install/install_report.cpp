// The installer's error handler for the shared library: errors go to the error box. F1 does
// nothing anywhere in the installer, which the default help handler already does.
#include "data/error_report.h"
#include "install/installer.h"

namespace {
InstallerUi g_ui{};

int16_t installer_error_report(const char* format, const char* argument) {
    if (g_ui.error) g_ui.error(format, argument);
    return 0;
}
} // namespace

void installer_set_ui(const InstallerUi& ui) {
    g_ui = ui;
    error_report_set_handler(installer_error_report);
}

const InstallerUi& installer_ui() {
    return g_ui;
}
