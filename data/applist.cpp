// The application list file: one entry line per identifier, " 0 EMPTY" for an empty slot.
#include "data/applist.h"

#include "data/error_report.h"
#include "data/listfile.h"
#include "data/registry.h"
#include "platform/heap.h"

#include <string>

namespace {
// Reads entry i into its slot: 0 for a good or skipped line, -1 end of file, 1 read error, or
// the code of the failing token.
int16_t read_entry(DosStream* f, int16_t i, char* line) {
    int16_t r = list_read_line(f, line);
    if (r != 0) return r;
    AppRecord* rec = app_table[i];
    // A slot read again drops what it held.
    for (char** s : {&rec->name, &rec->program, &rec->drive, &rec->directory}) {
        far_free(*s);
        *s = nullptr;
    }
    const char* cur = line;
    if (read_int(&cur, &rec->id) != 0) return 2;
    if (rec->id != i) return 0; // " 0 EMPTY" and lines out of place: not a valid application
    if (read_string(&cur, &rec->name) != 0) return 4;
    if (read_string(&cur, &rec->program) != 0) return 5;
    if (read_string(&cur, &rec->drive) != 0) return 6;
    if (read_string(&cur, &rec->directory) != 0) return 7;
    if (read_bool(&cur, &rec->pause) != 0) return 11;
    int16_t memory = 0;
    if (read_int(&cur, &memory) != 0) return 14;
    rec->memory = static_cast<uint16_t>(memory);
    return 0;
}
} // namespace

int16_t read_app_list(const char* path) {
    DosStreamPtr f(dos_fopen(path, "r"));
    if (!f) {
        list_note_open_failure();
        error_report("Unable to open program file:\n%s: %s", path);
        return -1;
    }
    char line[LIST_LINE_SIZE] = {};
    if (header_check(f.get(), LIST_APPLICATIONS, line) != 0) return -1;

    int16_t last = 0;
    int32_t i = 1;
    for (; i <= INT16_MAX; ++i) {
        auto id = static_cast<int16_t>(i);
        if (app_slot(id) < 0) {
            // Without room for its entries the list cannot be read whole.
            list_set_read_state(LIST_READ_UNREADABLE);
            break;
        }
        int16_t r = read_entry(f.get(), id, line);
        if (r == -1) break;
        app_count = id;
        last = id;
        if (r != 0) {
            app_table[id]->id = 0;
            error_report(
                ("Error reading execute program list entry " + std::to_string(i) + "\n").c_str(),
                nullptr);
            if (r == 1) break;
        }
    }
    if (i > INT16_MAX && list_read_line(f.get(), line) != -1) {
        // Identifiers are 16-bit: a longer list is not this program's to shorten.
        error_report(
            ("Execute program list holds more than " + std::to_string(INT16_MAX) + " entries:\n%s")
                .c_str(),
            path);
        list_set_read_state(LIST_READ_UNREADABLE);
    }
    return last;
}

int16_t write_app_list_to(WholeFile* w, const char* path) {
    DosStream* s = whole_open(w, path, true);
    if (!s) {
        error_report("Unable to open program file for storing:\n%s: %s", path);
        return -1;
    }
    bool ok = dos_fprintf(s, "%s %d\n", APP_FILE_HEADER, LIST_FILE_VERSION) >= 0;
    int16_t written = 0;
    for (int32_t i = 1; ok && i <= app_count; ++i) {
        auto id = static_cast<int16_t>(i);
        if (!app_valid(id)) {
            ok = dos_fputs(" 0 EMPTY\n", s) >= 0;
            continue;
        }
        const AppRecord* r = app_table[id];
        bool entry = write_int(s, r->id) == 0 && write_string(s, r->name) == 0 &&
                     write_string(s, r->program) == 0 && write_string(s, r->drive) == 0 &&
                     write_string(s, r->directory) == 0 && write_bool(s, r->pause) == 0 &&
                     write_uint(s, r->memory) == 0;
        // Flushing each entry makes a full disk show at the entry it hit.
        entry = dos_fputs("\n", s) >= 0 && dos_fflush(s) == 0 && entry;
        if (!entry) {
            // The file is not whole: it does not replace the old one, and one report is enough.
            error_report(("Error writing execute program list entry " + std::to_string(i) +
                          ",\ncalled \"" + report_escape(r->name) + "\"")
                             .c_str(),
                         nullptr);
            whole_discard(w);
            return -1;
        }
        ++written;
    }
    if (!ok || whole_finish(w) != 0) {
        whole_discard(w);
        error_report("Unable to store program file:\n%s: %s", path);
        return -1;
    }
    return written;
}

int16_t write_app_list(const char* path) {
    WholeFile w;
    int16_t n = write_app_list_to(&w, path);
    if (n < 0) return -1;
    if (whole_install(&w) != 0) {
        error_report("Unable to store program file:\n%s: %s", path);
        return -1;
    }
    return n;
}
