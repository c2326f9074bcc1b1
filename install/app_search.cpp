// The application search: the search tool run as a child process for every local hard disk and
// the first network drive.
#include "install/installer.h"

#include "platform/reset.h"

#include "data/applist.h"
#include "data/config.h"
#include "data/listlock.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "doslib/drives.h"
#include "platform/dos/dosapi.h"

#include <string>
#include <vector>

namespace {

// The drives whose run could not start or ended in a failure of the tool itself (its statuses
// 0, 1 and 2 are results: written, nothing new, nothing found).
std::string g_failed_drives;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_failed_drives.clear(); }), true);

} // namespace

void write_empty_lists() {
    std::string etc = settings.FC_ETC ? settings.FC_ETC : "";
    // Under the list lock, and only for lists that are not there once a save cut short is put
    // right: the lists of a save killed between its renames are not emptied.
    ListLock lock(etc);
    if (!lock.ok()) return; // another program is writing them
    lists_recover(etc);
    if (dos_access((etc + APP_LIST_NAME).c_str()) == 0) return;
    int16_t saved = app_count;
    app_count = 0; // no applications: the header line only
    const std::string apps = etc + APP_LIST_NAME, menus = etc + MENU_FILE_NAME;
    WholeFile a, m;
    // As a pair, as every writer puts them in place: a menu file never refers to a list that is
    // not there.
    if (write_app_list_to(&a, apps.c_str()) >= 0 &&
        write_menu_file_to(&m, menus.c_str(), nullptr, nullptr) >= 0) {
        WholeFile* both[] = {&a, &m};
        // Best effort: lists that are not there read as empty lists all the same.
        (void)whole_install(both, 2);
    }
    app_count = saved;
}

int16_t run_search_tool(int16_t n) {
    std::string program = std::string(settings.FC_BIN ? settings.FC_BIN : "") + "tvfcsrch.exe";
    char letter[2] = {static_cast<char>(n + 64), 0};
    const char* argv[] = {program.c_str(), "-s", letter, nullptr};
    int status = dos_spawn_wait(program.c_str(), argv);
    if (status < 0 || status > 2) g_failed_drives += letter;
    return status == 0 ? 1 : 0;
}

int16_t run_search(const char* directory) {
    const InstallerUi& ui = installer_ui();
    std::string d = directory;
    if (dos_access((d + APP_LIST_NAME).c_str()) != 0) write_empty_lists();
    ui.wait_show("\n\n        Searching for Applications ...");
    std::string dir = d.size() > 3 && d.back() == '\\' ? d.substr(0, d.size() - 1) : d;
    dos_chdir(dir.c_str());
    char c = d.empty() ? 'C' : d[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    dos_set_drive(static_cast<uint16_t>(c - 'A' + 1));
    g_failed_drives.clear();
    const std::vector<int16_t> drives = search_drives();
    for (int16_t n : drives)
        run_search_tool(n);
    ui.wait_close();
    if (drives.empty())
        ui.error("\n\n     No network or local hard disks found!\n     This will mean no "
                 "applications.",
                 nullptr);
    else if (!g_failed_drives.empty()) {
        // Not passed over: the menu the user is about to see lacks these drives' applications.
        std::string text = "\n\n     The application search failed on drive";
        text += g_failed_drives.size() > 1 ? "s " : " ";
        for (std::size_t i = 0; i < g_failed_drives.size(); ++i) {
            if (i) text += ", ";
            text += g_failed_drives[i];
            text += ':';
        }
        text += "\n     Their applications are not in the menu.";
        ui.error("%s", text.c_str());
    }
    return 0;
}
