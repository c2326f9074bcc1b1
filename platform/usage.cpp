/*
 * Finds a help or version request among a program's arguments and answers it, turning the outcome
 * into an exit status or the signal to run on.
 */
#include "platform/usage.h"

#include <cerrno>
#include <cstring>
#include <string_view>

UsageOption usage_option(const char* arg) {
    if (!arg) return USAGE_NONE;
    const std::string_view a = arg;
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") return USAGE_HELP;
    return a == "--version" ? USAGE_VERSION : USAGE_NONE;
}

UsageOption usage_asked(const ProgramUsage& program, int argc, char** argv) {
    switch (program.where) {
    case USAGE_ONE_ARGUMENT:
        // argc counts the program name too: "--help" alone is answered, "--help me" runs on.
        return argc == 2 ? usage_option(argv[1]) : USAGE_NONE;
    case USAGE_FIRST_ARGUMENT:
        return argc >= 2 ? usage_option(argv[1]) : USAGE_NONE;
    case USAGE_IN_OPTIONS:
        break;
    }
    for (int a = 1; a < argc; ++a) {
        // Tested before option_arguments, so a callback that ends the options at unknown words
        // cannot hide these five.
        if (UsageOption asked = usage_option(argv[a]); asked != USAGE_NONE) return asked;
        const int takes = program.option_arguments ? program.option_arguments(argv[a]) : 0;
        if (takes < 0) break;
        // With takes 2 at index 1, a becomes 3 and the loop's increment resumes at 4.
        a += takes;
    }
    return USAGE_NONE;
}

int usage_answer(const ProgramUsage& program, int argc, char** argv, std::FILE* out) {
    switch (usage_asked(program, argc, argv)) {
    case USAGE_HELP:
        program.print(out);
        break;
    case USAGE_VERSION:
        std::fprintf(out, "%s (Tovanel for Linux) %s\n", program.name, TVFC_VERSION);
        break;
    case USAGE_NONE:
        return USAGE_RUN_ON;
    }
    // An answer that did not reach its reader is not a success.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    // Also reached when the flush succeeds but an earlier write failed.
    const int e = errno;
    std::fprintf(stderr, "%s: write error: %s\n", program.name, std::strerror(e));
    return 1;
}
