// The install drive and path: the form's checks and the creation of every missing directory
// level of the chosen path.
#include "install/dialogs.h"

#include "install/installer.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"

#include <cstdio>
#include <string>

namespace {

int16_t g_drive = 3;
char g_result[80] = "";
[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                g_drive = 3;
                                                g_result[0] = 0;
                                            }),
                                            true);

} // namespace

int16_t chosen_drive() {
    return g_drive;
}

void set_chosen_drive(int16_t drive) {
    g_drive = drive;
}

const char* install_path_result() {
    return g_result;
}

int16_t create_install_path(const char* t) {
    if (!t || !*t) return -1;
    std::string path;
    path += static_cast<char>(g_drive + 64);
    path += ":\\";
    const std::string text = t;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of("\\/", i);
        if (i == std::string::npos) break;
        std::size_t end = text.find_first_of("\\/", i);
        path += text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end;
        DosStat st{};
        if (dos_stat(path.c_str(), &st) == 0) {
            if (!(st.mode & DOS_S_IFDIR)) {
                installer_ui().error("\n\nError: %s already exists and is not a directory",
                                     path.c_str());
                return -2;
            }
        } else if (dos_mkdir(path.c_str()) != 0) {
            installer_ui().error("\nError creating directory %s:\n\n%s", path.c_str());
            return -3;
        }
        path += '\\';
    }
    // The result buffer holds 80 characters; DOS refuses longer paths before this.
    std::snprintf(g_result, sizeof g_result, "%s", path.c_str());
    return 0;
}
