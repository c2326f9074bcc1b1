// Starting an application of the list from its own drive and folder.
#include "shell/shell_launch.h"

#include "data/registry.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/emulator.h"
#include "platform/reset.h"

#include <cctype>

namespace {

// Puts the DOS current drive and directory back when the launch is over, whatever happened.
struct PlaceKeeper {
    // The initialiser reads the drive before the constructor body asks for the directory of that
    // drive (0 is the current one). The destructor puts the drive back first, then the directory.
    // An empty `dir`, as when none could be read, leaves the directory alone.
    uint16_t drive = dos_get_drive();
    std::string dir;
    PlaceKeeper() { dos_getcwd(0, &dir); }
    ~PlaceKeeper() {
        dos_set_drive(drive);
        if (!dir.empty()) dos_chdir(dir.c_str());
    }
};

// Builds the folder from the record's texts, null ones included: "c:" and "\UTIL\" give "C:\UTIL",
// while a missing directory gives the root, "C:\". The result always holds at least a backslash,
// so callers may look at its first and last character.
std::string folder_of(const AppRecord* app) {
    std::string drive = app->drive ? app->drive : "";
    std::string dir = app->directory ? app->directory : "\\";
    if (drive.size() >= 1)
        drive =
            std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])))) +
            ":";
    if (dir.empty() || dir[0] != '\\') dir = "\\" + dir;
    // The size test keeps the root's only backslash.
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    return drive + dir;
}

// What ran last, for the line saying how it ended.
enum class Ran { NOTHING, HOST, EMULATED, BUILTIN };
// Shared by the launch functions and the ending lines. `ran` is set before the program is spawned,
// because the ending may be asked for before the spawn call has returned, and goes back to NOTHING
// when the launch turns out not to have run.
struct LaunchState {
    Ran ran = Ran::NOTHING;
    std::string ran_name; // the program's file name
};
LaunchState g_launch;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_launch = LaunchState{}; }), true);

// A line of a one-row box: at most 76 characters.
std::string one_line(std::string text) {
    // 73 characters and three dots make the 76.
    if (text.size() > 76) text = text.substr(0, 73) + "...";
    return text;
}

// `status` is an exit status or a signal number, depending on the outcome. Outcomes not listed
// give no line.
std::string emulator_ending(const EmulatorEnd& end) {
    switch (end.outcome) {
    case EMULATOR_ENDED:
        if (end.status > 0)
            return g_launch.ran_name + " ended with status " + std::to_string(end.status) + ".";
        return "";
    case EMULATOR_FAILED:
        return "The DOS emulator ended with status " + std::to_string(end.status) + ".";
    case EMULATOR_KILLED:
        return "The DOS emulator was ended by signal " + std::to_string(end.status) + ".";
    case EMULATOR_NOT_RUN:
        return "The DOS emulator found no " + end.problem + ".";
    case EMULATOR_NOT_STARTED:
        return "The DOS emulator could not be started: " + end.problem;
    default:
        return "";
    }
}

// Names the place where the user can put the choice right: a command in the settings comes first,
// then TVFC_DOS_EMULATOR, and with neither the advice is to install DOSBox.
std::string no_emulator_text(const std::string& program) {
    const std::string& chosen = dos_emulator_settings().command;
    if (!chosen.empty())
        return program + " is a DOS program, and the DOS emulator the settings name (" + chosen +
               ") cannot be found or run. Choose the emulator's program under Settings in the "
               "Tovanel menu.";
    const char* named = dos_getenv("TVFC_DOS_EMULATOR");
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

// A DOS program on the built-in machine (dosvm). False with `out` set when it did not run.
bool run_builtin(const std::string& program, Launch* out) {
    if (dos_builtin_command().empty()) {
        out->result = LAUNCH_NO_EMULATOR;
        out->problem = program + " is a DOS program for the built-in machine (TVFC_DOS_EMULATOR="
                                 "builtin), and its program dosvm is neither beside Tovanel nor "
                                 "on the PATH.";
        return false;
    }
    g_launch.ran = Ran::BUILTIN;
    std::string why;
    const int rc = dos_spawn_builtin(program.c_str(), &why);
    // A refusal is tested ahead of the general negative check so that it keeps its own result and
    // passes on in `refusal` what the program asked for.
    if (rc == DOS_BUILTIN_REFUSED) {
        g_launch.ran = Ran::NOTHING;
        out->result = LAUNCH_BUILTIN_REFUSED;
        out->problem = "The built-in machine cannot run " + program + ": it asked for " + why + ".";
        out->refusal = why;
        return false;
    }
    if (rc < 0) {
        g_launch.ran = Ran::NOTHING;
        out->result = LAUNCH_FAILED;
        out->problem = program + " could not be started: " + dos_error_text(dos_extended_error());
        return false;
    }
    return true;
}

// A DOS program goes to the DOS emulator (or the built-in machine): the one place that chooses
// it. `in_emulator`: the emulator even when the built-in machine is chosen, the settings'
// command set aside for the run. False with `out` set when it did not run.
bool run_dos_program(const std::string& program, Launch* out, bool in_emulator) {
    if (!in_emulator && dos_emulator_is_builtin()) return run_builtin(program, out);
    // A copy, since the settings may be replaced below. It is declared before `restore`, whose
    // destructor reads it through a pointer, and so outlives it.
    const EmulatorSettings chosen = dos_emulator_settings();
    // Does nothing while `settings` is null. Once set, it puts the user's settings back on every
    // return below.
    struct Restore {
        const EmulatorSettings* settings = nullptr;
        ~Restore() {
            if (settings) dos_emulator_configure(*settings);
        }
    } restore;
    if (in_emulator) {
        EmulatorSettings fallback = chosen;
        fallback.command = dos_fallback_emulator();
        dos_emulator_configure(fallback);
        restore.settings = &chosen;
    }
    // Asked only after the fallback is in place, so the answer is about the emulator this run
    // would use.
    if (dos_emulator_command().empty()) {
        out->result = LAUNCH_NO_EMULATOR;
        out->problem = no_emulator_text(program);
        return false;
    }
    g_launch.ran = Ran::EMULATED;
    EmulatorEnd end;
    if (!dos_spawn_emulated(program.c_str(), &end)) {
        g_launch.ran = Ran::NOTHING;
        out->result = LAUNCH_NO_EMULATOR;
        out->problem = no_emulator_text(program);
        return false;
    }
    // This outcome and the refusal below mean that the program did not run, so `ran` is cleared
    // and no ending line appears for it.
    if (end.outcome == EMULATOR_NO_DISPLAY) {
        g_launch.ran = Ran::NOTHING;
        out->result = LAUNCH_NO_DISPLAY;
        out->problem = program +
                       " is a DOS program, and the DOS emulator needs a graphical session: "
                       "neither DISPLAY nor WAYLAND_DISPLAY is set. Start Tovanel in a "
                       "graphical session, or turn on \"Run without a display\" under "
                       "Settings in the Tovanel menu to let the emulator draw in text mode.";
        return false;
    }
    if (end.outcome == EMULATOR_REFUSED) {
        g_launch.ran = Ran::NOTHING;
        out->result = LAUNCH_REFUSED;
        out->problem = end.problem;
        return false;
    }
    // Other outcomes, such as EMULATOR_FAILED or EMULATOR_KILLED, count as a run too: the launch
    // is LAUNCH_OK and its `ending` tells what happened.
    return true;
}

} // namespace

std::string launch_program_path(const AppRecord* app) {
    if (!app || !app->program) return "";
    std::string folder = folder_of(app);
    // Only the root already ends in a backslash: "C:\UTIL" needs one before the program's name,
    // "C:\" does not.
    if (folder.back() != '\\') folder += '\\';
    return folder + app->program;
}

std::string launch_last_ending() {
    switch (g_launch.ran) {
    case Ran::HOST:
    case Ran::BUILTIN: {
        // During the spawn `ran` is still BUILTIN, so a refusal has to be asked for here and not
        // read from `ran`.
        if (g_launch.ran == Ran::BUILTIN && !dos_builtin_last_refusal().empty()) return "";
        const int status = dos_last_child_status();
        // The signal is looked at first: a program ended by one is reported by it, whatever the
        // status says.
        if (const int sig = dos_last_child_signal())
            return one_line(g_launch.ran_name + " was ended by signal " + std::to_string(sig) +
                            ".");
        if (status > 0)
            return one_line(g_launch.ran_name + " ended with status " + std::to_string(status) +
                            ".");
        return "";
    }
    case Ran::EMULATED:
        return one_line(emulator_ending(dos_emulator_last_end()));
    default:
        return "";
    }
}

std::optional<std::string> launch_pause_line() {
    if (g_launch.ran == Ran::BUILTIN && !dos_builtin_last_refusal().empty()) return std::nullopt;
    return launch_last_ending();
}

namespace {

// Checks the file, moves to its folder, then spawns by the kind of program. `ran` and `ran_name`
// are set afresh first, so an early return leaves no ending from the launch before.
Launch launch(const AppRecord* app, bool in_emulator) {
    Launch out;
    g_launch.ran = Ran::NOTHING;
    const std::string program = launch_program_path(app);
    g_launch.ran_name = app && app->program ? app->program : "";
    // The answer prepared for each early return up to the spawn; later failures overwrite it.
    out.result = LAUNCH_NOT_FOUND;
    out.problem = program + " is not there any more. Search the drives again to bring the "
                            "menus up to date.";
    // The length test catches the empty path of a null application or one without a program.
    if (program.size() < 3 || dos_access(program.c_str()) != 0) return out;
    // Made before the drive changes, so that every return from here on puts the user's place back.
    PlaceKeeper keep;
    const std::string folder = folder_of(app);
    // DOS numbers drives from 1 here: 'C' - 'A' + 1 is 3.
    const uint16_t drive = static_cast<uint16_t>(folder[0] - 'A' + 1);
    if (dos_set_drive(drive) != 0 || dos_chdir(folder.c_str()) != 0) return out;
    switch (dos_program_kind(program.c_str())) {
    case PROGRAM_MISSING:
        return out;
    case PROGRAM_HOST: {
        // The program gets its own path as the only argument; the null ends the list.
        const char* argv[] = {program.c_str(), nullptr};
        g_launch.ran = Ran::HOST;
        if (dos_spawn_wait(program.c_str(), argv) < 0) {
            g_launch.ran = Ran::NOTHING;
            out.result = LAUNCH_FAILED;
            out.problem =
                program + " could not be started: " + dos_error_text(dos_extended_error());
            return out;
        }
        break;
    }
    // Whatever is neither missing nor a host program is treated as a DOS program. On false, `out`
    // already holds the reason.
    default:
        if (!run_dos_program(program, &out, in_emulator)) return out;
        break;
    }
    out.result = LAUNCH_OK;
    // Removes the "not there any more" text prepared above.
    out.problem.clear();
    out.ending = launch_last_ending();
    return out;
}

} // namespace

Launch launch_app(const AppRecord* app) {
    return launch(app, false);
}

Launch launch_app_in_emulator(const AppRecord* app) {
    return launch(app, true);
}
