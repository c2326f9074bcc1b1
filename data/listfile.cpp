// Header line, value tokens, line reading and the .bak copy shared by the three list files;
// the files written whole, and the list directory's lock.
#include "data/listfile.h"

#include "data/error_report.h"
#include "data/listlock.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/heap.h"
#include "platform/pc/clock.h"
#include "platform/reset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
void skip_spaces(const char** cursor) {
    while (**cursor == ' ')
        ++*cursor;
}

struct HeaderKind {
    const char* header;
    const char* word;
};

int16_t report(const std::string& text) {
    return error_report(text.c_str(), nullptr);
}
} // namespace

int16_t read_int(const char** cursor, int16_t* dest) {
    skip_spaces(cursor);
    const char* p = *cursor;
    if (*p < '0' || *p > '9') {
        *dest = 0;
        return -1;
    }
    uint16_t v = 0; // wraps on overflow as the 16-bit reader does
    while (*p >= '0' && *p <= '9')
        v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(*p++ - '0'));
    *dest = static_cast<int16_t>(v);
    *cursor = p;
    return *p == '\0' ? -1 : 0;
}

int16_t read_string(const char** cursor, char** dest) {
    *dest = nullptr;
    skip_spaces(cursor);
    const char* p = *cursor;
    if (ascii_starts_with_fold(p, "NULL")) {
        *cursor = p + 4;
        return 0;
    }
    if (*p != '"') return -1;
    const char* close = std::strchr(p + 1, '"');
    if (!close) return -1;
    std::size_t n = static_cast<std::size_t>(close - (p + 1));
    // A longer text is cut to the limit rather than losing its whole entry: the writers store
    // what they are given (a title from the command line may be longer), so a file this program
    // wrote must read back.
    if (n > static_cast<std::size_t>(LIST_STRING_MAX))
        n = static_cast<std::size_t>(LIST_STRING_MAX);
    if (n > 0) {
        auto* s = static_cast<char*>(far_alloc(n + 1));
        if (!s) {
            // The entry is not lost for want of memory: the file no longer reads as whole.
            list_set_read_state(LIST_READ_UNREADABLE);
            return -1;
        }
        std::memcpy(s, p + 1, n);
        s[n] = '\0';
        *dest = s;
    }
    *cursor = close + 1;
    return 0;
}

int16_t read_bool(const char** cursor, uint8_t* dest) {
    *dest = 0;
    skip_spaces(cursor);
    const char* p = *cursor;
    const char* rest;
    if (*p == 'T' || *p == 't') {
        *dest = 1;
        rest = "RUE";
    } else if (*p == 'F' || *p == 'f') {
        rest = "ALSE";
    } else {
        return -1;
    }
    ++p;
    if (ascii_starts_with_fold(p, rest)) p += std::strlen(rest);
    *cursor = p;
    return *p == '\0' ? -1 : 0;
}

namespace {
ListReadState g_read_state = LIST_READ_WHOLE;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_read_state = LIST_READ_WHOLE; }), true);
} // namespace

ListReadState list_read_state() {
    return g_read_state;
}

void list_set_read_state(ListReadState state) {
    g_read_state = state;
}

void list_note_open_failure() {
    int16_t e = rt_doserrno();
    g_read_state = (e == DOSERR_FILE_NOT_FOUND || e == DOSERR_PATH_NOT_FOUND)
                       ? LIST_READ_MISSING
                       : LIST_READ_UNREADABLE;
}

int16_t list_read_line(DosStream* file, char* buf) {
    if (!dos_fgets(buf, LIST_LINE_SIZE, file)) {
        if (dos_feof(file)) return -1;
        g_read_state = LIST_READ_UNREADABLE;
        return 1;
    }
    const std::size_t n = std::strlen(buf);
    // A line longer than the buffer: no writer of these files writes one.
    if (n == static_cast<std::size_t>(LIST_LINE_SIZE - 1) && buf[n - 1] != '\n' &&
        !dos_feof(file)) {
        int c = dos_fgetc(file);
        if (c != EOF) {
            g_read_state = LIST_READ_UNREADABLE;
            return 1;
        }
    }
    // A carriage return of its own: the file's lines end in CR only and read as one giant line.
    if (std::memchr(buf, '\r', n)) {
        g_read_state = LIST_READ_UNREADABLE;
        return 1;
    }
    return 0;
}

int16_t header_check(DosStream* file, int16_t file_type, char* line) {
    g_read_state = LIST_READ_WHOLE;
    int16_t r = list_read_line(file, line);
    if (r != 0) return r;
    // From here a failure means a file this program cannot take for a list.
    g_read_state = LIST_READ_UNREADABLE;
    static const HeaderKind kinds[] = {
        {APP_FILE_HEADER, "application"},
        {MENU_FILE_HEADER, "menu"},
        {LEARNED_FILE_HEADER, "teach"},
    };
    if (file_type < LIST_APPLICATIONS || file_type > LIST_LEARNED) {
        report("Internal error in header_check()\nUnknown file type " + std::to_string(file_type));
        return 2;
    }
    const HeaderKind& k = kinds[file_type - 1];
    std::size_t len = std::strlen(k.header);
    if (!ascii_starts_with_fold(line, k.header)) {
        std::string shown(line, strnlen(line, len));
        report(std::string("Invalid ") + k.word + " file header string\n\"" +
               report_escape(shown.c_str()) + "\" should have been\n\"" + k.header + "\"");
        return 3;
    }
    const char* cursor = line + len;
    int16_t version = 0;
    read_int(&cursor, &version); // no digits give 0
    if (version != LIST_FILE_VERSION) {
        report(std::string("Invalid ") + k.word + " file version number\n" +
               std::to_string(version) + " should have been " + std::to_string(LIST_FILE_VERSION));
        return 4;
    }
    g_read_state = LIST_READ_WHOLE;
    return 0;
}

int16_t write_int(DosStream* file, int16_t value) {
    return dos_fprintf(file, " %d", value) < 0 ? -1 : 0;
}

int16_t write_uint(DosStream* file, uint16_t value) {
    return dos_fprintf(file, " %u", static_cast<unsigned>(value)) < 0 ? -1 : 0;
}

int16_t write_string(DosStream* file, const char* value) {
    int r =
        value ? dos_fprintf(file, " \"%.*s\"", LIST_STRING_MAX, value) : dos_fputs(" NULL", file);
    return r < 0 ? -1 : 0;
}

std::size_t written_string_size(const char* value) {
    return value ? strnlen(value, LIST_STRING_MAX) + 3 : 5;
}

int16_t write_bool(DosStream* file, int value) {
    return dos_fputs(value ? " T" : " F", file) < 0 ? -1 : 0;
}

int16_t write_app_ref(DosStream* file, int16_t id) {
    return dos_fprintf(file, " A %d", id) < 0 ? -1 : 0;
}

int16_t write_menu_ref(DosStream* file, int16_t id) {
    return dos_fprintf(file, " M %d", id) < 0 ? -1 : 0;
}

namespace {
// The .bak name of a file: same drive, folder and name, extension ".bak".
std::string with_extension(const std::string& p, const char* ext) {
    std::size_t name_at = p.find_last_of("\\/:");
    name_at = name_at == std::string::npos ? 0 : name_at + 1;
    std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot < name_at) dot = p.size();
    return p.substr(0, dot) + ext;
}

// Printed whether or not the program is quiet: a backup that cannot be made matters.
void print_backup_failure(const std::string& path) {
    std::fprintf(stderr, "%s: %s\n", cp437_printable(path).c_str(), rt_last_error_text());
    std::fflush(stderr);
}
} // namespace

int16_t backup_file(const char* path) {
    if (!path || dos_access(path) != 0) return 0;
    std::string p(path);
    std::string backup = with_extension(p, ".bak");
    // Backing up a .bak file onto itself would only delete it.
    if (ascii_equal_fold(backup, p)) return 0;

    if (dos_unlink(backup.c_str()) == DOSERR_ACCESS_DENIED) {
        print_backup_failure(backup);
        return -1;
    }
    if (dos_rename(path, backup.c_str()) == DOSERR_ACCESS_DENIED) {
        print_backup_failure(p);
        return -2;
    }
    return 0;
}

std::string whole_temp_name(const std::string& path) {
    return with_extension(path, ".$$$");
}

std::string whole_ready_name(const std::string& path) {
    return with_extension(path, ".new");
}

WholeFile::~WholeFile() {
    whole_discard(this);
}

DosStream* whole_open(WholeFile* w, const char* path, bool backup) {
    whole_discard(w);
    if (!path || !*path) {
        rt_set_errno(RT_ENOENT);
        return nullptr;
    }
    // A read-only file is not written over, as DOS refuses to create over one; the rename would
    // not ask.
    uint16_t attr = 0;
    if (dos_get_attr(path, &attr) == 0 && (attr & DOS_ATTR_READONLY)) {
        rt_set_errno(RT_EACCES);
        return nullptr;
    }
    w->path = path;
    w->temp = whole_temp_name(w->path);
    w->backup = backup;
    // What a run that ended early left behind is taken away; but while another program holds
    // the folder's list lock they are its files, being written: this write waits its turn.
    const std::string ready = whole_ready_name(w->path);
    const bool left = dos_access(w->temp.c_str()) == 0 || dos_access(ready.c_str()) == 0;
    if (left && listlock_other_holds_file(w->path)) {
        w->temp.clear();
        rt_set_errno(RT_EACCES);
        return nullptr;
    }
    for (const std::string& name : {w->temp, ready}) {
        if (dos_access(name.c_str()) != 0) continue;
        dos_set_attr(name.c_str(), DOS_ATTR_NORMAL);
        dos_unlink(name.c_str());
    }
    w->stream = dos_fopen(w->temp.c_str(), "w");
    return w->stream;
}

int16_t whole_finish(WholeFile* w) {
    if (!w->stream) return DOSERR_INVALID_HANDLE;
    int16_t err = 0;
    if (dos_fflush(w->stream) != 0 || dos_ferror(w->stream))
        err = dos_extended_error() ? dos_extended_error() : int16_t{DOSERR_WRITE_FAULT};
    if (!err) err = dos_commit(dos_fileno(w->stream));
    int closed = dos_fclose(w->stream);
    w->stream = nullptr;
    if (!err && closed != 0)
        err = dos_extended_error() ? dos_extended_error() : int16_t{DOSERR_WRITE_FAULT};
    // Only a complete file bears the ready name: a file cut short while written never looks
    // like one that may take the list's place.
    std::string ready = whole_ready_name(w->path);
    if (!err) err = dos_rename(w->temp.c_str(), ready.c_str());
    if (err) {
        int16_t e = rt_errno();
        whole_discard(w);
        rt_set_errno(e);
        return err;
    }
    w->temp = ready;
    w->ready = true;
    return 0;
}

void whole_discard(WholeFile* w) {
    if (w->stream) {
        (void)dos_fclose(w->stream); // the file is dropped: what it held does not matter
        w->stream = nullptr;
    }
    if (!w->temp.empty()) {
        int16_t e = rt_errno();
        dos_unlink(w->temp.c_str());
        rt_set_errno(e);
    }
    w->temp.clear();
    w->ready = false;
}

namespace {
struct InstallStep {
    WholeFile* file;
    bool to_backup; // the old file became the .bak; else the new file took its place
};

bool there(const std::string& path) {
    return dos_access(path.c_str()) == 0;
}
} // namespace

// In two rounds: every old file makes way first, then every new file takes its place. A run cut
// between the two (a drive gone, the program killed) leaves a state whole_recover can read: a
// list missing beside its temporary file.
int16_t whole_install(WholeFile* const* files, int count) {
    dos_critical_begin();
    std::vector<InstallStep> done;
    std::vector<WholeFile*> removed; // old files gone for good: their new ones are kept
    int16_t failed = 0;
    for (int i = 0; i < count && !failed; ++i) {
        WholeFile* f = files[i];
        if (!f || !f->ready) {
            rt_set_errno(RT_EINVAL);
            failed = static_cast<int16_t>(i + 1);
            break;
        }
        const char* path = f->path.c_str();
        if (!there(f->path)) continue;
        bool moved = false;
        std::string backup = with_extension(f->path, ".bak");
        if (f->backup && !ascii_equal_fold(backup, f->path)) {
            // A backup refused (a read-only .bak) is said and passed over, as it always was;
            // any other failure (the drive) ends the change with nothing lost.
            int16_t rc = dos_unlink(backup.c_str());
            if (rc == DOSERR_ACCESS_DENIED) {
                print_backup_failure(backup);
            } else if (rc != 0 && rc != DOSERR_FILE_NOT_FOUND) {
                failed = static_cast<int16_t>(i + 1);
                break;
            } else if (rc = dos_rename(path, backup.c_str()); rc == 0) {
                moved = true;
                done.push_back({f, true});
            } else if (rc == DOSERR_ACCESS_DENIED) {
                print_backup_failure(f->path);
            } else {
                failed = static_cast<int16_t>(i + 1);
                break;
            }
        }
        // Without a backup the old file goes just before the new one takes its name.
        if (!moved) {
            if (dos_unlink(path) != 0)
                failed = static_cast<int16_t>(i + 1);
            else
                removed.push_back(f);
        }
    }
    for (int i = 0; i < count && !failed; ++i) {
        WholeFile* f = files[i];
        if (dos_rename(f->temp.c_str(), f->path.c_str()) != 0) {
            failed = static_cast<int16_t>(i + 1);
            break;
        }
        done.push_back({f, false});
    }
    if (failed) {
        // Back to the old files, newest step first; the temporary files are removed later.
        int16_t e = rt_errno();
        auto gone = [&removed](WholeFile* f) {
            return std::find(removed.begin(), removed.end(), f) != removed.end();
        };
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            WholeFile* f = it->file;
            if (it->to_backup)
                dos_rename(with_extension(f->path, ".bak").c_str(), f->path.c_str());
            else if (!gone(f))
                dos_rename(f->path.c_str(), f->temp.c_str());
        }
        // A file whose old version is gone keeps its new one, in place or under the ready name
        // (where the next run puts it in place): it is never removed with the temporary files.
        for (WholeFile* f : removed) {
            f->temp.clear();
            f->ready = false;
        }
        rt_set_errno(e);
    } else {
        for (int i = 0; i < count; ++i) {
            files[i]->temp.clear(); // in place: nothing to remove
            files[i]->ready = false;
        }
    }
    dos_critical_end();
    return failed;
}

int16_t whole_recover(const std::string* paths, int count) {
    // A file missing beside its complete new file: an install of this set was cut short. Its
    // new files were all complete before the first old file made way.
    // The new files take their places in set order, so an install cut there leaves the first
    // files in place and the rest missing beside their new files. Any other picture (a file of
    // the set that was not there before, missing beside a new file while a later one is still
    // old) is an install that never began.
    std::vector<int> missing;
    bool others_in_place = true;
    for (int i = 0; i < count; ++i) {
        bool has_temp = there(whole_ready_name(paths[i]));
        if (!there(paths[i]) && has_temp)
            missing.push_back(i);
        else if (has_temp || !there(paths[i]) || !missing.empty())
            others_in_place = false;
    }
    if (missing.empty()) return 0;
    int16_t rc = 0;
    dos_critical_begin();
    if (others_in_place) {
        // The rest of the set is new already: the cut files follow it.
        for (int i : missing)
            if (dos_rename(whole_ready_name(paths[i]).c_str(), paths[i].c_str()) != 0) rc = -1;
    } else {
        // Nothing new is in place yet: the old files come back from their .bak.
        for (int i = 0; i < count; ++i) {
            std::string backup = with_extension(paths[i], ".bak");
            if (!there(paths[i]) && there(backup) &&
                dos_rename(backup.c_str(), paths[i].c_str()) != 0)
                rc = -1;
            std::string temp = whole_ready_name(paths[i]);
            if (there(temp)) dos_unlink(temp.c_str());
        }
    }
    dos_critical_end();
    return rc < 0 ? rc : 1;
}

int16_t whole_install(WholeFile* file) {
    return whole_install(&file, 1);
}

// ---- The list directory's lock ---------------------------------------------------------------

namespace {
// The list lock this process holds.
struct LockState {
    int16_t handle = -1;
    std::string dir; // the folder whose lock is held
};
LockState g_lock;

// The handle table is reset on its own (files left open are closed): only the note goes.
[[maybe_unused]] const bool g_lock_registered =
    (machine_reset_register([] { g_lock = LockState{}; }), true);

std::string folder_of(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Opens the lock file, making it when it is not there yet: its handle, or -1.
int16_t open_lock_file(const std::string& path) {
    int16_t h = -1;
    if (dos_open(path.c_str(), DOS_OPEN_RDWR, &h) == 0) return h;
    if (dos_create(path.c_str(), DOS_ATTR_NORMAL, &h) == 0) return h;
    // Another program made it in between.
    if (dos_open(path.c_str(), DOS_OPEN_RDWR, &h) == 0) return h;
    return -1;
}
} // namespace

int16_t listlock_take(const std::string& dir, long wait_ticks) {
    if (g_lock.handle >= 0) return 0;
    int16_t h = open_lock_file(dir + LISTS_LOCK_NAME);
    if (h < 0) return 0;
    for (long tick = 0;; ++tick) {
        int16_t rc = dos_lock(h, 0, 1);
        if (rc == 0) {
            g_lock.handle = h;
            g_lock.dir = dir;
            return 0;
        }
        if (rc != DOSERR_LOCK_VIOLATION) { // no SHARE: a lock cannot be had, nor held against us
            (void)dos_close(h);            // the lock file: nothing is written to it
            return 0;
        }
        if (tick >= wait_ticks) break;
        pc_wait_ticks(1);
    }
    (void)dos_close(h); // the lock file: nothing is written to it
    return -1;
}

void listlock_release() {
    if (g_lock.handle < 0) return;
    (void)dos_close(g_lock.handle); // the lock file: nothing is written to it
    g_lock.handle = -1;
    g_lock.dir.clear();
}

bool listlock_held_for_file(const std::string& path) {
    return g_lock.handle >= 0 && ascii_equal_fold(folder_of(path), g_lock.dir);
}

bool listlock_other_holds_file(const std::string& path) {
    if (listlock_held_for_file(path)) return false;
    const std::string lock = folder_of(path) + LISTS_LOCK_NAME;
    int16_t h = -1;
    if (dos_open(lock.c_str(), DOS_OPEN_RDWR, &h) != 0) return false;
    bool other = dos_lock(h, 0, 1) == DOSERR_LOCK_VIOLATION;
    (void)dos_close(h); // lets go of the lock, if it was had; nothing written
    return other;
}

ListLock::ListLock(const std::string& dir, long wait_ticks) {
    const bool held = g_lock.handle >= 0;
    ok_ = listlock_take(dir, wait_ticks) == 0;
    took_ = ok_ && !held && g_lock.handle >= 0;
}

ListLock::~ListLock() {
    if (took_) listlock_release();
}

void lists_recover(const std::string& dir) {
    const std::string pair[] = {dir + APP_LIST_NAME, dir + MENU_FILE_NAME};
    whole_recover(pair, 2);
    const std::string learned[] = {dir + LEARNED_FILE_NAME};
    whole_recover(learned, 1);
}

ListStamp list_stamp(const std::string& path) {
    ListStamp s;
    int16_t h = -1;
    if (dos_open(path.c_str(), DOS_OPEN_READ, &h) != 0) {
        int16_t e = rt_doserrno();
        if (e != DOSERR_FILE_NOT_FOUND && e != DOSERR_PATH_NOT_FOUND) {
            s.there = true;
            s.size = -1;
        }
        return s;
    }
    s.there = true;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    std::vector<unsigned char> buf(32768);
    for (;;) {
        uint16_t got = 0;
        if (dos_read(h, buf.data(), static_cast<uint16_t>(buf.size()), &got) != 0) {
            s.size = -1;
            break;
        }
        if (got == 0) break;
        for (uint16_t i = 0; i < got; ++i)
            hash = (hash ^ buf[i]) * 1099511628211ull;
        s.size += got;
    }
    (void)dos_close(h); // only read
    s.hash = hash;
    return s;
}
