/*
 * Guards the application list and the menu file as a pair, from taking the list directory to the
 * exit status. The lock has to come first, then loading, then storing, or another run could change
 * the files between the read and the write. Failures are reported through search_err and handed
 * back as a status. A failed write of the learned list is only remembered, in a flag that
 * lists_final_status looks at.
 */
#include "search/list_store.h"

#include "data/applist.h"
#include "data/error_report.h"
#include "data/learned.h"
#include "data/listfile.h"
#include "data/menufile.h"
#include "data/registry.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"
#include "search/search_run.h"

#include <string>

namespace {
bool g_write_failed = false;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_write_failed = false; }), true);

std::string shown_dir() {
    std::string dir = search_list_dir();
    return dir.empty() ? std::string("the current directory") : dir;
}
} // namespace

int lists_lock(const char* me, long wait_ticks) {
    if (listlock_take(search_list_dir(), wait_ticks) == 0) return 0;
    search_err("%s: error: another search is using the lists in %s; nothing written\n", me,
               shown_dir().c_str());
    return STATUS_IN_USE;
}

void lists_unlock() {
    listlock_release();
}

int lists_load(const char* me, Menu** main_menu, Menu** side_menu) {
    *main_menu = *side_menu = nullptr;
    std::string app_path = list_path(APP_LIST_NAME);
    std::string menu_path = list_path(MENU_FILE_NAME);
    // A run cut short while the lists changed places is put right before they are read.
    lists_recover(search_list_dir());
    const std::string* bad = nullptr;
    if (dos_access(app_path.c_str()) != 0) {
        // Not there: an empty list. Anything else DOS says about it is not "not there".
        int16_t e = rt_doserrno();
        if (e != DOSERR_FILE_NOT_FOUND && e != DOSERR_PATH_NOT_FOUND) bad = &app_path;
    } else if (read_app_list(app_path.c_str()) < 1) {
        // A result below 1 has two causes, and only the read state tells an unreadable file from
        // one that lists nothing; the count goes to 0 for both.
        if (list_read_state() == LIST_READ_UNREADABLE) bad = &app_path;
        app_count = 0;
    } else if (list_read_state() == LIST_READ_UNREADABLE) {
        bad = &app_path;
    } else {
        int16_t side = 0;
        int16_t n = read_menu_file(menu_path.c_str(), &side);
        if (list_read_state() == LIST_READ_UNREADABLE) {
            bad = &menu_path;
        } else if (n >= 1) {
            *main_menu = menu_get(n);
            // Menu n is the main menu, so the side menu must have a lower number: with n = 3, side
            // may be 1 or 2.
            if (side > 0 && side < n) *side_menu = menu_get(side);
        }
    }
    return bad ? lists_unreadable(me, bad->c_str()) : 0;
}

int lists_unreadable(const char* me, const char* path) {
    search_err("%s: error: %s cannot be read; it is left as it is\n", me, path);
    return STATUS_UNREADABLE;
}

int lists_store(const char* me, Menu* main_menu, Menu* side_menu) {
    std::string app_path = list_path(APP_LIST_NAME);
    std::string menu_path = list_path(MENU_FILE_NAME);
    WholeFile apps, menus;
    // Both are tried, so that each failure is reported; neither takes its place unless both can.
    bool ok = write_app_list_to(&apps, app_path.c_str()) >= 0;
    // The call stands to the left of && so that it runs even when ok is already false.
    ok = write_menu_file_to(&menus, menu_path.c_str(), main_menu, side_menu) >= 0 && ok;
    if (ok) {
        // The menu refers to the list by identifier: the two change places together.
        WholeFile* both[] = {&apps, &menus};
        // The result is 0 or the place in the array, counted from 1, of the file that failed, so
        // the array order must match the messages.
        int16_t failed = whole_install(both, 2);
        if (failed == 1) error_report("Unable to store program file:\n%s: %s", app_path.c_str());
        if (failed == 2) error_report("Unable to store menu file:\n%s: %s", menu_path.c_str());
        ok = failed == 0;
    }
    if (ok) return 0;
    search_err("%s: error: lists not written; the old files are kept\n", me);
    return STATUS_NOT_WRITTEN;
}

void lists_note_failure() {
    g_write_failed = true;
}

int lists_final_status(const char* me, int status) {
    // With the flag set, 0, 1 and 2 become 4, while a status such as 5 is passed on unchanged.
    if (!g_write_failed || (status != 0 && status != 1 && status != 2)) return status;
    search_err("%s: error: %s not written; the old file is kept\n", me,
               list_path(LEARNED_FILE_NAME).c_str());
    return STATUS_NOT_WRITTEN;
}
