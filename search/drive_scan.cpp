#include "search/drive_scan.h"

#include "data/learned.h"
#include "data/registry.h"
#include "doslib/dirwalk.h"
#include "doslib/dosserv.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/reset.h"
#include "search/list_store.h"
#include "search/search_data.h"
#include "search/search_run.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t LIST_ATTRS = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;

// Whether `file` in `dir` has a size in kilobytes within the record's range.
bool size_fits(const KnownApp* r, const std::string& dir, const char* file) {
    DosStat st{};
    std::string path = dir + file;
    if (dos_stat(path.c_str(), &st) != 0) return false;
    long kb = static_cast<long>(st.size) / 1024;
    return long{r->min_size} <= kb && kb <= long{r->max_size};
}

struct FitCheck {
    const std::string* dir;
    const char* file; // null: the record's own program name
};

bool fits_here(const KnownApp* r, void* context) {
    auto* c = static_cast<FitCheck*>(context);
    return size_fits(r, *c->dir, c->file ? c->file : r->program);
}

// A learned record without extension whose base name and size fit: remembers the directory.
bool try_bare(const char* name, int16_t kind, const std::string& dir) {
    std::size_t len = std::strlen(name);
    if (kind == PROGRAM_KIND_OTHER && !ascii_equal_fold(name + len - 4, ".bat")) return false;
    FitCheck check{&dir, name};
    KnownApp* q = bare_fit(name, len - 4, fits_here, &check);
    if (q == nullptr) return false;
    if (have_mark(name, kind, dir.c_str())) return false;
    auto* node = static_cast<FoundDir*>(far_alloc(sizeof(FoundDir)));
    if (node == nullptr) return false;
    node->directory = dup_string(dir);
    if (node->directory == nullptr) {
        far_free(node);
        return false;
    }
    node->next = q->found_dirs[kind];
    q->found_dirs[kind] = node;
    return true;
}

void judge_file(const char* name, const std::string& dir) {
    if (std::strlen(name) < 5) return;
    int16_t kind = program_kind(name);
    FitCheck check{&dir, nullptr};
    if (KnownApp* r = wanted_fit(name, fits_here, &check)) {
        if (!have_mark(r->program, kind, dir.c_str())) add_application(r, dir.c_str());
        return;
    }
    if (try_bare(name, kind, dir)) return;
    // Still listed here, even if no record matches it any more (size changed, added by hand).
    have_mark(name, kind, dir.c_str());
}

// Every folder once, sub-directories walked as the listing meets them.
void walk(const std::string& root) {
    DirWalk walk;
    walk.attrs = LIST_ATTRS;
    walk.dos_changes_only = true;
    walk.file = [](const std::string& dir, const DosFind& f) {
        judge_file(f.name, dir);
        return WALK_GO_ON;
    };
    dir_walk(root, walk);
}

void free_found(FoundDir* n) {
    while (n != nullptr) {
        FoundDir* next = n->next;
        far_free(n->directory);
        far_free(n);
        n = next;
    }
}

} // namespace

namespace {
bool full_reported = false; // the full application list is said once a run
[[maybe_unused]] const bool g_full_registered =
    (machine_reset_register([] { full_reported = false; }), true);
} // namespace

int16_t add_found_app(const char* name, const char* program, const char* directory, uint8_t pause,
                      uint16_t memory) {
    // Identifiers are 16-bit: the list holds at most 32767 applications. Reaching that is said
    // once, not for every further program file of the drives.
    if (app_count >= INT16_MAX) {
        if (!full_reported)
            search_err("application list full: at most %d applications; no more are added\n",
                       INT16_MAX);
        full_reported = true;
        return -1;
    }
    auto id = static_cast<int16_t>(app_count + 1);
    if (app_slot(id) < 0) {
        search_err("out of memory in application storage");
        return -1;
    }
    AppRecord* a = app_get(id);
    char drive[3] = {directory[0], ':', 0};
    drive[0] = ascii_lower(drive[0]);
    char* strings[4] = {dup_string(name ? name : ""), dup_string(program), dup_string(drive),
                        dup_string(directory + 2)};
    if (!strings[0] || !strings[1] || !strings[2] || !strings[3]) {
        for (char* s : strings)
            far_free(s);
        search_err("out of memory in application storage");
        return -1;
    }
    // A slot above the count may still hold strings of an entry that was dropped.
    far_free(a->name);
    far_free(a->program);
    far_free(a->drive);
    far_free(a->directory);
    a->name = strings[0];
    a->program = strings[1];
    a->drive = strings[2];
    a->directory = strings[3];
    a->id = id;
    a->pause = pause;
    a->memory = memory;
    app_count = id;
    return 0;
}

int16_t add_application(const KnownApp* record, const char* directory) {
    return add_found_app(record->name, record->program, directory, record->pause, record->memory);
}

int16_t search_drive(int16_t drive) {
    if (drive < 1 || drive > 26) return -1;
    search_out("searching drive %c...\n", 'A' + drive - 1);
    std::string root = {static_cast<char>('a' + drive - 1), ':', '\\'};
    walk(root);
    return 0;
}

int16_t finish_learned() {
    static const char* const exts[3] = {".exe", ".com", ".bat"};
    bool changed = false;
    for (KnownApp* q = learned_list(); q != nullptr; q = q->next) {
        int16_t k = 0;
        while (k < 3 && q->found_dirs[k] == nullptr)
            ++k;
        if (k == 3) continue;
        char* program = dup_string(std::string(q->program) + exts[k]);
        if (program == nullptr) { // no memory: the directories are dropped, nothing is added
            for (FoundDir*& list : q->found_dirs) {
                free_found(list);
                list = nullptr;
            }
            continue;
        }
        far_free(q->program);
        q->program = program;
        for (FoundDir* n = q->found_dirs[k]; n != nullptr;) {
            FoundDir* next = n->next;
            add_application(q, n->directory);
            far_free(n->directory);
            far_free(n);
            n = next;
        }
        q->found_dirs[k] = nullptr;
        for (FoundDir*& list : q->found_dirs) {
            free_found(list);
            list = nullptr;
        }
        changed = true;
    }
    if (!changed) return 0;
    if (write_learned_file(list_path(LEARNED_FILE_NAME).c_str(), learned_list()) < 0) {
        lists_note_failure(); // the old file stays; the run says so by its status
        return -1;
    }
    return 1;
}
