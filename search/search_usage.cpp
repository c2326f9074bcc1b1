/*
 * Answers questions about the command line without running a search. One function maps an option's
 * letter to the number of arguments it consumes, and the early walk uses that count to step from
 * option to option until it meets a drive or an error. The same function is handed out with the
 * usage printer in a ProgramUsage record, so both readers of the options share one rule. No state
 * is kept between calls.
 */
#include "search/search_usage.h"

#include "platform/profile.h"

int search_option_arguments(const char* arg) {
    if (arg[0] != '-') return -1;
    // A lone "-" has the terminating zero here and gets -1 like an unknown letter; so does
    // "--help", whose second character is a dash.
    switch (arg[1]) { // only the letter after the dash counts
    case 'n':
    case 'N':
        return 2;
    case 's':
    case 'S':
    case 't':
    case 'T':
        return 0;
    default:
        return -1;
    }
}

// A namespace-scope const is private to its file by default; the extern declaration in the header
// is what lets other files link to this one.
const ProgramUsage search_usage{
    .name = "Tvfcsrch", .print = search_print_usage, .option_arguments = search_option_arguments};

// For "-s -n TITLE PROGRAM C" argc is 6: -s sets quiet at 1, -n at 2 passes since 2 + 2 < 6, and
// the walk stops at 5, the first drive.
EarlyOptions search_early_options(int argc, char** argv) {
    EarlyOptions e;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const int takes = search_option_arguments(argv[a]);
        // An unknown option, or -n without its two arguments, ends the run before any drive.
        if (takes < 0 || a + takes >= argc) {
            // A quiet set by an earlier -s is still returned with the error, while first_drive
            // keeps its 0.
            e.bad_option = true;
            return e;
        }
        if (argv[a][1] == 's' || argv[a][1] == 'S') e.quiet = true;
        // Steps onto the option's last argument; the loop's ++a then moves past it.
        a += takes;
    }
    // Without a drive argument this equals argc, so check it before indexing argv.
    e.first_drive = a;
    return e;
}

// The option letters and argument counts listed here must agree with search_option_arguments.
void search_print_usage(std::FILE* out) {
    std::fputs("Usage: Tvfcsrch [-s] [-t] [-n TITLE PROGRAM] [DRIVE ...]\n"
               "Finds the applications installed on the named hard and network drives, merges\n"
               "them into the application list tvfcexec.lst and rebuilds the applications menu\n"
               "tvfcmenu.lst, both in the list directory FC_ETC of tvfc.cfg.\n"
               "\n"
               "Options come before the drives; only the letter after the dash counts\n"
               "(-sq is -s):\n"
               "  -s                quiet: print nothing from here on\n"
               "  -t                learned-only: use the learned list tvfctch.lst, not the\n"
               "                    built-in table; listed applications not found again stay\n"
               "  -n TITLE PROGRAM  name search: record every copy of PROGRAM not yet listed,\n"
               "                    under TITLE (without extension: .bat, then .exe, .com)\n"
               "  --help, -h, -?, /?\n"
               "                    this text; nothing is read or searched\n"
               "  --version         the version; nothing is read or searched\n"
               "Drives: a letter (C, c:, cdrive) or a number (3 is C:, 0 the current drive).\n"
               "No drive argument searches C:. Floppy drives (A:, B:) are refused; a drive the\n"
               "machine does not have is named and skipped.\n"
               "\n"
               "Exit status:\n"
               "  0    the application list and the applications menu were rewritten\n"
               "  1    nothing new was found (or the main menu would have no entries);\n"
               "       nothing written\n"
               "  2    no application at all after the search; nothing written\n"
               "  3    the built-in table is damaged\n"
               "  4    a list file could not be written; the old lists are kept\n"
               "  5    a list file or tvfc.cfg is there but cannot be read; nothing written\n"
               "  6    another run holds the list directory (waited about five seconds)\n"
               "  10   no valid search drive given; nothing written\n"
               "  244  no memory for the search data\n"
               "  245  unknown option\n"
               "  246  -n without its two arguments\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
    std::fputs("\nThe list file formats are in the manual page: man Tvfcsrch\n", out);
}
