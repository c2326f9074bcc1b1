// The learned-application file: applications taught beyond the built-in table.
#include "data/learned.h"

#include "data/error_report.h"
#include "data/listfile.h"
#include "platform/heap.h"

#include <string>

namespace {
// Loads the taught applications into a singly linked list and stores such a list back, one text
// line per record after a header line. Reading checks the header, then builds a record per line
// and appends it, reporting and skipping lines that do not parse. Writing goes to a temporary file
// that takes the old one's place only once it is complete. Both directions must keep the same
// field order.
const char* const kMessages[] = {
    "No error",
    "File read error",
    "Out of memory for teach list",
    "Unable to read teach application name",
    "Unable to read teach exe file name",
    "Unable to read pause value",
    "Unable to read maximum memory",
    "Unable to read mimimum file size",
    "Unable to read maximum file size",
};

// Reads one record: 0 and *out, -1 end of file, 1 read error, 2..8 the failure code.
int16_t read_record(DosStream* f, char* line, LearnedApp** out) {
    int16_t r = list_read_line(f, line);
    if (r != 0) return r;
    LearnedApp* app = learned_new();
    if (!app) return 2;
    const char* cur = line;
    int16_t memory = 0, min_size = 0, max_size = 0;
    int16_t code = 0;
    if (read_string(&cur, &app->name) != 0)
        code = 3;
    else if (read_string(&cur, &app->program) != 0)
        code = 4;
    else if (read_bool(&cur, &app->pause) != 0)
        code = 5;
    else if (read_int(&cur, &memory) != 0)
        code = 6;
    else if (read_int(&cur, &min_size) != 0)
        code = 7;
    else if (read_int(&cur, &max_size) != 0)
        code = 8;
    // The record may be half filled here, so strings already read go with it.
    if (code != 0) {
        learned_free(app);
        return code;
    }
    // The reader takes 0 to 65535 in; they are kept, and written back, as unsigned values.
    app->memory = static_cast<uint16_t>(memory);
    // 40000 arrives from read_int as -25536, and the cast makes it 40000 again.
    app->min_size = static_cast<uint16_t>(min_size);
    app->max_size = static_cast<uint16_t>(max_size);
    *out = app;
    return 0;
}
} // namespace

LearnedApp* learned_new() {
    auto* app = static_cast<LearnedApp*>(far_calloc(1, sizeof(LearnedApp)));
    if (!app) return nullptr;
    app->memory = 640;
    app->min_size = 0;
    app->max_size = 6000;
    return app;
}

// Does not unlink the record or release its found_dirs chains.
int16_t learned_free(LearnedApp* app) {
    if (!app) return -1;
    far_free(app->name);
    far_free(app->program);
    far_free(app);
    return 0;
}

void learned_free_list(LearnedApp* head) {
    while (head) {
        LearnedApp* next = head->next;
        learned_free(head);
        head = next;
    }
}

// Null can also mean an empty or unusable file; list_read_state tells these cases apart.
LearnedApp* read_learned_file(const char* path) {
    DosStreamPtr f(dos_fopen(path, "r"));
    if (!f) {
        list_note_open_failure();
        error_report("Unable to open teach file:\n%s: %s", path);
        return nullptr;
    }
    char line[LIST_LINE_SIZE] = {};
    if (header_check(f.get(), LIST_LEARNED, line) != 0) return nullptr;
    LearnedApp* head = nullptr;
    LearnedApp* tail = nullptr;
    for (long number = 2;; ++number) {
        LearnedApp* app = nullptr;
        int16_t code = read_record(f.get(), line, &app);
        if (code == -1) break;
        if (code != 0) {
            std::string text = "\n\nError reading teach line " + std::to_string(number) + ":\n%s";
            // The code is the index into kMessages, so the array order must match the codes of
            // read_record.
            error_report(text.c_str(), kMessages[code]);
            // After a read error the records gathered so far are still returned, with the read
            // state left at unreadable.
            if (code == 1) break;
            continue;
        }
        if (tail)
            tail->next = app;
        else
            head = app;
        tail = app;
    }
    return head;
}

int16_t write_learned_file(const char* path, const LearnedApp* head) {
    WholeFile w;
    DosStream* s = whole_open(&w, path, true);
    if (!s) {
        error_report("Unable to open teach file for storing:\n%s: %s", path);
        return -1;
    }
    bool ok = dos_fprintf(s, "%s %d\n", LEARNED_FILE_HEADER, LIST_FILE_VERSION) >= 0;
    int16_t count = 0;
    for (const LearnedApp* app = head; ok && app; app = app->next) {
        // A record reads like "Edit" "EDIT.EXE" F 640 0 6000; a null string is written as NULL.
        bool failed = write_string(s, app->name) != 0;
        failed |= write_string(s, app->program) != 0;
        failed |= write_bool(s, app->pause) != 0;
        failed |= write_uint(s, app->memory) != 0;
        failed |= write_uint(s, app->min_size) != 0;
        failed |= write_uint(s, app->max_size) != 0;
        // The newline also ends the last number: read_int fails on one that runs up to the end of
        // the string.
        failed |= dos_fputs("\n", s) < 0;
        failed |= dos_fflush(s) != 0;
        if (failed) {
            // The file is not whole: the old one stays.
            error_report(("\nError writing taught application\ncalled \"" +
                          report_escape(app->name) + "\"\nfile name \"" +
                          report_escape(app->program) + "\"")
                             .c_str(),
                         nullptr);
            // Leaving here lets the destructor of w delete the temporary file.
            return -1;
        }
        // Stops at 32767 so the result cannot turn negative and pass for an error; further records
        // are still written.
        if (count < INT16_MAX) ++count;
    }
    // whole_install accepts only a file that whole_finish has marked ready, so this order matters.
    if (!ok || whole_finish(&w) != 0 || whole_install(&w) != 0) {
        error_report("Unable to store teach file:\n%s: %s", path);
        return -1;
    }
    return count;
}
