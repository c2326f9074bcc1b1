// Starting an application of the list from its own drive and folder.
#include "shell/shell_launch.h"

#include "data/registry.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/emulator.h"

#include <cctype>

namespace {

// Puts the DOS current drive and directory back when the launch is over, whatever happened.
struct PlaceKeeper {
    uint16_t drive = dos_get_drive();
    std::string dir;
    PlaceKeeper() { dos_getcwd(0, &dir); }
    ~PlaceKeeper() {
        dos_set_drive(drive);
        if (!dir.empty()) dos_chdir(dir.c_str());
    }
};

std::string folder_of(const AppRecord* app) {
    std::string drive = app->drive ? app->drive : "";
    std::string dir = app->directory ? app->directory : "\\";
    if (drive.size() >= 1)
        drive =
            std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])))) +
            ":";
    if (dir.empty() || dir[0] != '\\') dir = "\\" + dir;
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    return drive + dir;
}

} // namespace

std::string launch_program_path(const AppRecord* app) {
    if (!app || !app->program) return "";
    std::string folder = folder_of(app);
    if (folder.back() != '\\') folder += '\\';
    return folder + app->program;
}

namespace {

int16_t launch(const AppRecord* app, int* status, std::string* refusal, bool fallback) {
    if (status) *status = 0;
    const std::string program = launch_program_path(app);
    if (program.size() < 3 || dos_access(program.c_str()) != 0) return LAUNCH_NOT_FOUND;
    PlaceKeeper keep;
    const std::string folder = folder_of(app);
    const uint16_t drive = static_cast<uint16_t>(folder[0] - 'A' + 1);
    if (dos_set_drive(drive) != 0 || dos_chdir(folder.c_str()) != 0) return LAUNCH_NOT_FOUND;
    int rc;
    switch (dos_program_kind(program.c_str())) {
    case PROGRAM_MISSING:
        return LAUNCH_NOT_FOUND;
    case PROGRAM_HOST: {
        const char* argv[] = {program.c_str(), nullptr};
        rc = dos_spawn_wait(program.c_str(), argv);
        break;
    }
    default:
        if (fallback) {
            const std::string emulator = dos_fallback_emulator();
            if (emulator.empty()) return LAUNCH_NO_EMULATOR;
            rc = dos_spawn_emulated(program.c_str(), emulator);
            break;
        }
        if (dos_emulator_command().empty()) return LAUNCH_NO_EMULATOR;
        if (dos_emulator_is_builtin()) {
            std::string why;
            rc = dos_spawn_builtin(program.c_str(), &why);
            if (rc == DOS_BUILTIN_REFUSED) {
                if (refusal) *refusal = why;
                return LAUNCH_REFUSED;
            }
            break;
        }
        rc = dos_spawn_emulated(program.c_str());
        break;
    }
    if (rc < 0) return LAUNCH_FAILED;
    if (status) *status = rc;
    return LAUNCH_OK;
}

} // namespace

int16_t launch_app(const AppRecord* app, int* status, std::string* refusal) {
    return launch(app, status, refusal, false);
}

int16_t launch_app_in_emulator(const AppRecord* app, int* status) {
    return launch(app, status, nullptr, true);
}

std::string launch_refusal_text(const AppRecord* app, const std::string& refusal) {
    return "The built-in machine cannot run " + launch_program_path(app) + ": it asked for " +
           refusal + ".";
}

std::string launch_problem(int16_t result, const AppRecord* app) {
    const std::string program = launch_program_path(app);
    switch (result) {
    case LAUNCH_NOT_FOUND:
        return program + " is not there any more. Search the drives again to bring the menus "
                         "up to date.";
    case LAUNCH_NO_EMULATOR: {
        const char* named = dos_getenv("TVFC_DOS_EMULATOR");
        if (dos_emulator_is_builtin())
            return program + " is a DOS program for the built-in machine (TVFC_DOS_EMULATOR="
                             "builtin), and its program dosvm is neither beside Tovanel nor on "
                             "the PATH.";
        if (named && *named)
            return program +
                   " is a DOS program, and the DOS emulator that TVFC_DOS_EMULATOR "
                   "names (" +
                   std::string(named) +
                   ") cannot be found or run. Set TVFC_DOS_EMULATOR to the emulator's program, "
                   "or unset it to use DOSBox (the Debian package dosbox).";
        return program + " is a DOS program. To run it, install DOSBox (the Debian package "
                         "dosbox), or set TVFC_DOS_EMULATOR to the DOS emulator to use.";
    }
    case LAUNCH_FAILED:
        return program + " could not be started: " + dos_error_text(dos_extended_error());
    default:
        return "";
    }
}
