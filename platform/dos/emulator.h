// DOS programs that are not host programs: they run in the user's DOS emulator (DOSBox, DOSBox-X,
// DOSBox Staging, or one that takes DOSBox's command line), with every drive of the machine
// mounted at its letter and the program's folder current. The emulator is an outside program the
// user installs; it is told what to do by a configuration file written into a scratch folder for
// the run (its [autoexec] section), never by command-line commands, and the folder is removed
// afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum ProgramKind : int16_t {
    PROGRAM_MISSING = -1, // no such file (the DOS error is recorded)
    PROGRAM_HOST = 0,     // a host executable (ELF or a script with #!): run it directly
    PROGRAM_DOS = 1,      // anything else: a DOS program for the emulator
};
ProgramKind dos_program_kind(const char* path);

// Which emulator a command is, from what it prints for -version: each takes the same
// configuration file but wants its own options around it.
enum EmulatorFlavour : int16_t {
    EMULATOR_OTHER = 0,  // not recognised: treated as DOSBox
    EMULATOR_DOSBOX = 1, // DOSBox 0.74
    EMULATOR_DOSBOX_X = 2,
    EMULATOR_STAGING = 3, // DOSBox Staging
};
EmulatorFlavour dos_emulator_flavour_of(std::string_view version_output);
const char* dos_emulator_flavour_name(EmulatorFlavour flavour);

// What the menu shell does with a program the built-in machine cannot run.
enum BuiltinFallback : int16_t {
    FALLBACK_ASK = 0,    // offer to start it in DOSBox
    FALLBACK_DOSBOX = 1, // start it in DOSBox without asking, the refusal said in one line
    FALLBACK_NEVER = 2,  // only say why
};

// How the user set the emulator up (the menu shell's settings file); the defaults are the
// emulator in a window, left when the program ends.
struct EmulatorSettings {
    std::string command;                     // "": TVFC_DOS_EMULATOR, else dosbox on the PATH
    bool full_screen = false;                // start in full screen instead of a window
    bool stay_open = false;                  // keep the emulator's prompt after the program
    bool text_output = false;                // start it without a graphical display too
    BuiltinFallback fallback = FALLBACK_ASK; // a program the built-in machine refuses
    std::vector<std::string> commands;       // run before the program (cycles, keyb, ...)
};
void dos_emulator_configure(const EmulatorSettings& settings);
const EmulatorSettings& dos_emulator_settings();

// Why a command cannot be passed to the emulator (a control byte, a character outside ASCII,
// longer than a DOS command line), or "" when it can.
std::string dos_emulator_command_problem(std::string_view command);

// The emulator's host command: the settings' command, else TVFC_DOS_EMULATOR (a command name
// looked up on the host PATH, or a path), else "dosbox" when it is on the host PATH; "" when
// there is none.
std::string dos_emulator_command();
// A command name looked up on the host PATH, or a path taken as it is: the program's host path
// when it can be run, else "".
std::string dos_emulator_host_command(const std::string& name);
// The flavour of dos_emulator_command(), asked once per command and remembered.
EmulatorFlavour dos_emulator_flavour();

// The program's DOS path as the emulator names it: a long host name of a folder or of the file
// gets the emulator's own alias, read from the folder in the order the emulator reads it. "" with
// `problem` set when the emulator cannot take the path (a name outside ASCII, a character its
// command line would read, a drive it keeps for itself).
std::string dos_emulator_path(const char* program, std::string* problem);

// What a run gives the emulator, built for a scratch folder (a plain host path): the options
// after its name, the configuration file (written as `conf_path`) and the batch file that
// records the program's exit status on the status drive (empty when no drive letter is free).
struct EmulatorPlan {
    std::vector<std::string> args;
    std::string conf_path, conf;
    std::string status_bat; // written as scratch/s/ENDED.BAT
    char status_drive = 0;  // the letter the scratch folder's s/ is mounted at, 0 for none
    std::vector<std::pair<char, std::string>> links; // drive letter, host folder it stands for
    std::string problem;                             // why the program cannot be run
};
EmulatorPlan dos_emulator_plan(const char* program, const std::string& scratch,
                               EmulatorFlavour flavour);

// How a run in the emulator ended.
enum EmulatorOutcome : int16_t {
    EMULATOR_ENDED = 0,       // the program ended; `status` is its exit status, -1 unknown
    EMULATOR_FAILED = 1,      // the emulator ended with the non-zero status `status`
    EMULATOR_KILLED = 2,      // the emulator was ended by the signal `status`
    EMULATOR_NOT_RUN = 3,     // the emulator did not find the program (`problem` names it)
    EMULATOR_NOT_STARTED = 4, // the emulator could not be started (`problem` says why)
    EMULATOR_REFUSED = 5,     // the program cannot be handed to the emulator (`problem`)
    EMULATOR_NO_DISPLAY = 6,  // no graphical display, and the settings do not allow text output
};
struct EmulatorEnd {
    EmulatorOutcome outcome = EMULATOR_ENDED;
    int status = -1;
    std::string problem;
};

// True when the emulator can show a window: DISPLAY or WAYLAND_DISPLAY is set, or the caller
// chose SDL's video driver (SDL_VIDEODRIVER).
bool dos_emulator_has_display();

// Runs `program` in the emulator and waits, the terminal handed over as for any child. A
// SIGTERM or SIGHUP to this program while it waits ends the emulator too, and the emulator is
// told to end when this program dies. False when there is no emulator (DOS error file not found
// recorded); otherwise true with `end` saying how it went.
bool dos_spawn_emulated(const char* program, EmulatorEnd* end);
// How the last dos_spawn_emulated run ended; already set while the terminal is taken back.
EmulatorEnd dos_emulator_last_end();

// The built-in machine: TVFC_DOS_EMULATOR=builtin (or "builtin" as the settings' command) runs
// DOS programs in the program dosvm, in the terminal itself.
bool dos_emulator_is_builtin();
// dosvm beside the running program, else on the host PATH; "" when there is none.
std::string dos_builtin_command();
// Where a program the built-in machine cannot run goes instead: TVFC_DOS_EMULATOR when it names
// an emulator, else DOSBox when it is on the host PATH; "" when there is none.
std::string dos_fallback_emulator();
// Runs `program` (a DOS path) in dosvm and waits, the terminal handed over as for any child
// (its status also in dos_last_child_status): the program's exit status, DOS_BUILTIN_REFUSED
// with *refusal set to what the program asked for when the built-in machine cannot run it, or
// -1 when dosvm cannot be started (the DOS error recorded).
constexpr int DOS_BUILTIN_REFUSED = -2;
int dos_spawn_builtin(const char* program, std::string* refusal);
// What the last dos_spawn_builtin run was refused for, "" when it was not; already set while the
// terminal is taken back.
std::string dos_builtin_last_refusal();
