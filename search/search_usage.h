// The search tool's --help and --version, and the look at the command line that comes before
// the configuration is read.
#pragma once

#include <cstdio>

struct EarlyOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;  // -s among the options
    int first_drive = 0; // index of the first drive argument; 0 when the options end in an error
    bool bad_option = false; // an unknown option or -n without its arguments: refused before
                             // anything is read or written
};

// Reads the options as the run will (-n takes two arguments whatever they are, the first argument
// without a dash starts the drives) without acting on them. The help options ("--help", "-h",
// "-?", "/?") and "--version" are looked for there only, so a title or program of -n is never
// taken for one.
EarlyOptions search_early_options(int argc, char** argv);

void search_print_usage(std::FILE* out);
void search_print_version(std::FILE* out);
