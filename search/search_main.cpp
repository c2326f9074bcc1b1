// Tvfcsrch: searches the named drives for installed applications, merges them into the
// application list, rebuilds the applications menu and reports by exit status.
#include "data/applist.h"
#include "data/config.h"
#include "data/error_report.h"
#include "data/learned.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "search/drive_scan.h"
#include "search/list_store.h"
#include "search/menu_build.h"
#include "search/name_search.h"
#include "search/search_data.h"
#include "search/search_run.h"
#include "search/search_usage.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool searched[27];
bool done[27];   // drives already searched in this run, in either mode
bool absent[27]; // drives the machine does not have: named once at start, never searched
Menu* main_menu = nullptr;
Menu* side_menu = nullptr;

void set_quiet() {
    search_set_quiet(true);
}

// Drive number of a drive argument: a letter, a decimal number (0: the current drive), else 0.
long drive_number(const char* arg) {
    char c = arg[0];
    if (ascii_is_letter(static_cast<unsigned char>(c))) return ascii_upper(c) - 'A' + 1;
    if (c < '0' || c > '9') return 0;
    long n = 0;
    for (const char* p = arg; *p >= '0' && *p <= '9'; ++p)
        n = n > (INT_MAX - 9) / 10 ? INT_MAX : n * 10 + (*p - '0');
    return n == 0 ? dos_get_drive() : n;
}

// Names every drive argument the machine does not have, before anything is searched: a
// mistyped folder must not look like a drive whose applications have all gone.
void name_absent_drives(const char* me, int argc, char** argv, int first, bool quiet) {
    std::vector<int16_t> drives;
    for (int a = first; a < argc; ++a) {
        long d = drive_number(argv[a]);
        if (d >= 3 && d <= 26) drives.push_back(static_cast<int16_t>(d));
    }
    if (first >= argc) drives.push_back(3);
    for (int16_t d : drives) {
        std::string why = plat_drive_absence(static_cast<uint16_t>(d));
        if (why.empty() || absent[d]) continue;
        absent[d] = true;
        if (!quiet)
            std::fprintf(stderr, "%s: error: drive %c: does not exist, not searched: %s\n", me,
                         'A' + d - 1, why.c_str());
    }
    std::fflush(stderr);
}

void search_one(int16_t d, bool by_name, const char* program, const char* title) {
    if (done[d]) return; // a drive named twice is searched once
    done[d] = true;
    if (by_name) {
        name_search_drive(d, program, title);
    } else {
        search_drive(d);
        searched[d] = true;
    }
}

// The options as the run acts on them: 0, or the negative status of a refused one (its message
// printed).
struct RunOptions {
    bool by_name = false, learned_only = false;
    const char* title = nullptr;
    const char* program = nullptr;
    int first_drive = 1;
};
int parse_options(const char* me, int argc, char** argv, RunOptions* o) {
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        switch (argv[a][1]) {
        case 'n':
        case 'N':
            if (a + 2 >= argc) {
                search_err("%s: error: not enough options for name search\n", me);
                return -10;
            }
            o->by_name = true;
            o->title = argv[++a];
            o->program = argv[++a];
            break;
        case 's':
        case 'S':
            set_quiet();
            break;
        case 't':
        case 'T':
            o->learned_only = true;
            break;
        default:
            search_err("%s: error: unknown option %s\n", me, argv[a]);
            return -11;
        }
    }
    o->first_drive = a;
    return 0;
}

} // namespace

static int search_main(int argc, char** argv) {
    const char* me = argc > 0 && argv[0] ? argv[0] : "Tvfcsrch";
    error_report_set_handler(search_error_report);
    if (int answered = usage_answer(search_usage, argc, argv); answered != USAGE_RUN_ON)
        return answered;
    EarlyOptions early = search_early_options(argc, argv);
    // A refused option ends the run before anything is read or written.
    if (early.bad_option) {
        RunOptions refused;
        return parse_options(me, argc, argv, &refused);
    }
    if (!early.quiet) plat_print_profile_warnings(me);
    if (early.first_drive > 0) name_absent_drives(me, argc, argv, early.first_drive, early.quiet);
    // A configuration that is there but cannot be read is not replaced by defaults elsewhere.
    if (config_start() == -3) return lists_unreadable(me, config_path);
    search_set_list_dir(settings.FC_ETC);

    RunOptions o;
    if (int status = parse_options(me, argc, argv, &o)) return status;
    const bool by_name = o.by_name, learned_only = o.learned_only;
    const char* title = o.title;
    const char* program = o.program;
    int a = o.first_drive;

    // One run at a time per list directory, from reading the lists to the last rename.
    if (int status = lists_lock(me)) return status;
    if (int status = lists_load(me, &main_menu, &side_menu)) return status;
    if (build_search_data(learned_only, by_name) == SEARCH_DATA_UNREADABLE)
        return lists_unreadable(me, list_path(LEARNED_FILE_NAME).c_str());
    set_old_count(app_count);

    if (a < argc) {
        int valid = 0;
        for (; a < argc; ++a) {
            long d = drive_number(argv[a]);
            if (d >= 27) {
                search_err("%s: error: %s: %d ( \"%s\" )\n", me, "drive number too high",
                           static_cast<int>(d), argv[a]);
            } else if (d >= 3) {
                if (absent[d]) continue; // named at start
                search_one(static_cast<int16_t>(d), by_name, program, title);
                ++valid;
            } else if (d >= 1) {
                search_err("%s: error: %s %c ( \"%s\" )\n", me, "search not valid for floppy",
                           static_cast<char>('a' + d - 1), argv[a]);
            } else {
                search_err("%s: error: %s \"%s\"\n", me, "don't know how to search a", argv[a]);
            }
        }
        if (valid == 0) {
            search_err("%s: error: %s\n", me, "no valid search drives given");
            return 10;
        }
    } else if (absent[3]) {
        search_err("%s: error: %s\n", me, "no valid search drives given");
        return 10;
    } else {
        search_one(3, by_name, program, title);
    }

    finish_learned();

    if (app_count < 1) {
        search_err("%s: error: %s\n", me, "no applications found");
        return 2;
    }
    if (app_count <= old_count()) {
        bool all_seen = true;
        for (int32_t i = 1; i <= app_count && all_seen; ++i) // app_count may be 32767
            all_seen = have_flag(static_cast<int16_t>(i));
        if (all_seen || by_name) {
            search_out("%s: %s\n", me, "no new applications found");
            return 1;
        }
    }

    Menu* built = build_menus(by_name || learned_only, searched, main_menu, side_menu);
    if (built == nullptr) return 1; // both list files are kept as they were: they stay consistent
    return lists_store(me, built, side_menu);
}

int main(int argc, char** argv) {
    const char* me = argc > 0 && argv[0] ? argv[0] : "Tvfcsrch";
    search_exit(lists_final_status(me, search_main(argc, argv)));
}
