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

// Runs `program` in the emulator (`emulator`, or dos_emulator_command when empty) and waits,
// the terminal handed over as for any child. The emulator's exit status, or -1 when there is
// no emulator or it cannot be started.
int dos_spawn_emulated(const char* program, const std::string& emulator = "");

// TVFC_DOS_EMULATOR=builtin: the built-in machine (the program dosvm) runs the DOS programs in
// the terminal itself; dos_emulator_command is then dosvm's host path.
bool dos_emulator_is_builtin();
// dosvm beside the running program, else on the host PATH; "" when there is none.
std::string dos_builtin_command();
// Where a program the built-in machine cannot run goes instead: TVFC_DOS_EMULATOR when it names
// an emulator, else DOSBox when it is on the host PATH; "" when there is none.
std::string dos_fallback_emulator();
// Runs `program` (a DOS path) in dosvm and waits, the terminal handed over as for any child:
// the program's exit status, DOS_BUILTIN_REFUSED with *refusal set to what the program asked
// for when the built-in machine cannot run it, or -1 when dosvm cannot be started.
constexpr int DOS_BUILTIN_REFUSED = -2;
int dos_spawn_builtin(const char* program, std::string* refusal);
