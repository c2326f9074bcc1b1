// Starting an application of the list: from its own drive and folder, a host program directly,
// any other program in the user's DOS emulator; the pause setting holds the screen afterwards.
#pragma once

#include <cstdint>
#include <string>

struct AppRecord;

enum LaunchResult : int16_t {
    LAUNCH_OK = 0,           // the program ran; `status` holds its exit status
    LAUNCH_NOT_FOUND = -1,   // the program file or its folder is not there
    LAUNCH_NO_EMULATOR = -2, // a DOS program, and no DOS emulator is configured or installed
    LAUNCH_FAILED = -3,      // it could not be started
    LAUNCH_REFUSED = -4,     // the built-in machine cannot run it; `refusal` says why
};

// The DOS path of the application's program ("C:\UTIL\ARJ.EXE").
std::string launch_program_path(const AppRecord* app);
// Runs the application and waits; the DOS current drive and directory are put back afterwards.
// A DOS program runs in the emulator, or on the built-in machine (TVFC_DOS_EMULATOR=builtin),
// which may refuse it: then *refusal names what the program asked for.
int16_t launch_app(const AppRecord* app, int* status, std::string* refusal = nullptr);
// Runs the application's DOS program in DOSBox (or the emulator TVFC_DOS_EMULATOR names), for
// one the built-in machine refused.
int16_t launch_app_in_emulator(const AppRecord* app, int* status);
// The message for a program the built-in machine refused.
std::string launch_refusal_text(const AppRecord* app, const std::string& refusal);
// What to tell the user about a launch that failed (a message for a box).
std::string launch_problem(int16_t result, const AppRecord* app);
