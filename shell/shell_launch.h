// Starting an application of the list: from its own drive and folder, a host program directly,
// any other program in the user's DOS emulator; the pause setting holds the screen afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct AppRecord;

enum LaunchResult : int16_t {
    LAUNCH_OK = 0,           // the program ran (or its emulator did); `ending` says how it ended
    LAUNCH_NOT_FOUND = -1,   // the program file or its folder is not there
    LAUNCH_NO_EMULATOR = -2, // a DOS program, and no DOS emulator is configured or installed
    LAUNCH_FAILED = -3,      // it could not be started
    LAUNCH_NO_DISPLAY = -4,  // a DOS program, and no graphical display for the emulator
    LAUNCH_REFUSED = -5,     // a DOS program the emulator cannot be given (`problem` says why)
    LAUNCH_BUILTIN_REFUSED = -6, // the built-in machine cannot run it (`problem` says why)
};

struct Launch {
    int16_t result = LAUNCH_OK;
    std::string problem; // for a message box, when result is not LAUNCH_OK
    std::string ending;  // one line when the program did not end well: status, signal, ...
    std::string refusal; // what the program asked for, when the built-in machine refused it
};

// The DOS path of the application's program ("C:\UTIL\ARJ.EXE").
std::string launch_program_path(const AppRecord* app);
// Runs the application and waits; the DOS current drive and directory are put back afterwards.
// A DOS program runs in the emulator, or on the built-in machine (TVFC_DOS_EMULATOR=builtin).
Launch launch_app(const AppRecord* app);
// Runs the application's DOS program in DOSBox (or the emulator TVFC_DOS_EMULATOR names), for
// one the built-in machine cannot run.
Launch launch_app_in_emulator(const AppRecord* app);
// The one line saying how the program that ran last ended ("" when it ended with status 0), as
// the pause line shows it while the terminal is being taken back.
std::string launch_last_ending();
// What the pause line says as the terminal is taken back: launch_last_ending, or none at all
// (no pause) when the built-in machine refused the program: a refusal is not how a program
// ended, and it is said in a box of its own.
std::optional<std::string> launch_pause_line();
