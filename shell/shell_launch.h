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
};

// The DOS path of the application's program ("C:\UTIL\ARJ.EXE").
std::string launch_program_path(const AppRecord* app);
// Runs the application and waits; the DOS current drive and directory are put back afterwards.
int16_t launch_app(const AppRecord* app, int* status);
// What to tell the user about a launch that failed (a message for a box).
std::string launch_problem(int16_t result, const AppRecord* app);
