// The options every program answers before it looks at the machine: "--help", "-h", "-?" and
// "/?" print the program's usage text, "--version" its name and version ("NAME (Tovanel for
// Linux) VERSION"), on standard output, and the program ends with status 0.
#pragma once

#include <cstdint>
#include <cstdio>

enum UsageOption : int8_t { USAGE_NONE = 0, USAGE_HELP = 1, USAGE_VERSION = 2 };

// Which of the five arg is: the spelling is exact ("--HELP" and "-help" are neither).
UsageOption usage_option(const char* arg);

// Where a program reads its options, so the five are looked for there and nowhere else.
enum UsageWhere : uint8_t {
    USAGE_IN_OPTIONS,     // as option_arguments tells, in order from the first argument
    USAGE_FIRST_ARGUMENT, // the first argument only: the program reads no other option there
    USAGE_ONE_ARGUMENT,   // only as the one argument: its arguments may be any word
};

struct ProgramUsage {
    const char* name;              // as --version prints it
    void (*print)(std::FILE* out); // the program's own usage text
    UsageWhere where = USAGE_IN_OPTIONS;
    // With USAGE_IN_OPTIONS, the number of arguments option arg takes (-n TITLE PROGRAM: 2),
    // passed over, so a title is never taken for a help option; negative where the options end
    // (the first word that is not an option, or an option the program refuses). Null: every
    // argument may be an option and none takes arguments.
    int (*option_arguments)(const char* arg) = nullptr;
};

// The first of the five among the program's options, or USAGE_NONE.
UsageOption usage_asked(const ProgramUsage& program, int argc, char** argv);

// USAGE_RUN_ON when none of the five is among the options; else the first one found is
// answered on `out` and the result is the status the program ends with: 0, or 1 when the answer
// could not be written (a full disk, a closed pipe), which is said on standard error.
constexpr int USAGE_RUN_ON = -1;
int usage_answer(const ProgramUsage& program, int argc, char** argv, std::FILE* out = stdout);
