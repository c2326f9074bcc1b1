// DOS programs that are not host programs: they run in the user's DOS emulator (DOSBox, or one
// that takes DOSBox's command line), with every drive of the machine mounted at its letter and
// the program's folder current. The emulator is an outside program the user installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ProgramKind : int16_t {
    PROGRAM_MISSING = -1, // no such file (the DOS error is recorded)
    PROGRAM_HOST = 0,     // a host executable (ELF or a script with #!): run it directly
    PROGRAM_DOS = 1,      // anything else: a DOS program for the emulator
};
ProgramKind dos_program_kind(const char* path);

// The emulator's host command: TVFC_DOS_EMULATOR (a command name looked up on the host PATH, or
// a path), else "dosbox" when it is on the host PATH; "" when there is none.
std::string dos_emulator_command();

// The arguments after the emulator's own name that run `program` (a DOS path) and then leave
// the emulator. Empty when the program is not on a drive or a drive's host folder cannot be
// named in the emulator's command language (a double quote in it).
std::vector<std::string> dos_emulator_args(const char* program);

// Runs `program` in the emulator and waits, the terminal handed over as for any child. The
// emulator's exit status, or -1 when there is no emulator or it cannot be started.
int dos_spawn_emulated(const char* program);
