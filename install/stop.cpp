// The stop key: a way out of the installer from every dialog, saying what is already written.
#include "install/installer.h"

#include "platform/reset.h"

#include "screen/kbd.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What this module writes: the stage reached and the files written so far.
struct StopState {
    InstallStage stage = STAGE_SETUP;
    std::vector<std::string> written;
};
StopState g_stop;

void reset_stop() {
    g_stop = StopState{};
}
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_stop), true);

// A written file as the box names it: the name alone inside the installation directory.
std::string short_name(const std::string& path, bool full) {
    const std::string& dir = installation_directory();
    if (full) return path;
    if (!dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0)
        return path.substr(dir.size());
    return path;
}

const char* not_written() {
    switch (g_stop.stage) {
    case STAGE_SETUP:
        return "Nothing was copied to the hard disk, and no start-up file was changed.";
    case STAGE_COPY:
        return "Not written: the other product files, the start-up files, the application lists.";
    case STAGE_STARTUP:
        return "Not written: the start-up files not named, the application lists.";
    case STAGE_SEARCH:
        return "Not written: the application lists of the drives not searched.";
    default:
        return "Everything is installed; the menu shell is not started.";
    }
}

} // namespace

void installer_set_stage(InstallStage stage) {
    g_stop.stage = stage;
}

void installer_note_written(const std::string& path) {
    g_stop.written.push_back(path);
}

std::string installer_stop_report(bool full_paths) {
    std::string text = "The installation was stopped.\n";
    if (!g_stop.written.empty()) {
        // In the box the installation directory is named once, its files after it.
        const std::string& dir = installation_directory();
        std::string outside, inside;
        for (const std::string& path : g_stop.written) {
            const std::string name = short_name(path, full_paths);
            std::string& list = name == path ? outside : inside;
            list += (list.empty() ? "" : ", ") + name;
        }
        text += "Written: " + outside;
        if (!inside.empty()) text += (outside.empty() ? "in " : "; in ") + dir + ": " + inside;
        text += ".\n";
    }
    text += not_written();
    if (g_stop.stage != STAGE_SETUP) text += "\nNo file is left half copied.";
    return text;
}

void installer_stop() {
    const InstallerUi& ui = installer_ui();
    if (!ui.confirm(" Stop the installation? ( YES / NO ) ")) return;
    // The product files copied so far, whole: in their places, and named in the report.
    (void)installer_place_staged(nullptr); // the report names only the files that took their places
    const std::string report = installer_stop_report(false);
    ui.message(report.c_str());
    // Said again where it stays: on the standard error stream once the screen is given back.
    installer_set_leave_note(installer_stop_report(true));
    leave_installer(INSTALL_STOPPED);
}

void installer_enable_stop() {
    kbd_set_stop_key(KEY_CTRL_F9, installer_stop);
}
