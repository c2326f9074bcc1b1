// The search tool's --help and --version, and the look at the command line that comes before
// the configuration is read.
#pragma once

#include "platform/usage.h"

#include <cstdio>

// The usage text and the version, and where they are asked for: among the options before the
// first drive, the two arguments of -n passed over, so a title or program is never taken for one.
extern const ProgramUsage search_usage;

// The arguments an option takes (-n: 2, -s and -t: none); negative for a drive or an unknown
// option, where the options end.
int search_option_arguments(const char* arg);

struct EarlyOptions {
    bool quiet = false;  // -s among the options
    int first_drive = 0; // index of the first drive argument; 0 when the options end in an error
    bool bad_option = false; // an unknown option or -n without its arguments: refused before
                             // anything is read or written
};

// Reads the options as the run will (-n takes two arguments whatever they are, the first argument
// without a dash starts the drives) without acting on them.
EarlyOptions search_early_options(int argc, char** argv);

void search_print_usage(std::FILE* out);
