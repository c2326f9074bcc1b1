// Internal to platform/: DOS names of host files, cached folder listings and path resolution.
#pragma once

#include "platform/dos/dosapi.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// ---- Names (dos_names.cpp) ----------------------------------------------------------------------

// A host name (UTF-8 bytes) becomes a string of code page 437 characters, case kept, by
// cp437_text_from_utf8(host, '_'): characters without a CP437 byte, and bytes that are not UTF-8,
// become '_'. Names a program creates go back by cp437_text_to_utf8.
// Upper-casing in code page 437 (accented letters too, where the capital exists).
unsigned char dosname_upper(unsigned char c);
std::string dosname_upper(std::string_view cp437);
// A character DOS accepts in a file name (CP437, any case).
bool dosname_char_ok(unsigned char c);
// True when `cp437` (a host name in code page 437) is a valid 8.3 name.
bool dosname_is_83(std::string_view cp437);
// The cut base (at most 6 characters) and the extension (at most 3) of an alias.
struct AliasParts {
    std::string base;
    std::string ext;
};
AliasParts dosname_alias_parts(std::string_view cp437);
// "BASE~N.EXT" with the base cut so that "~N" fits in 8 characters.
std::string dosname_alias(const AliasParts& p, unsigned n);

// The names DOS shows for the entries of one folder, whose host names `hosts` are sorted by byte
// order; the result is in the same order. A valid 8.3 name stands for itself, upper-cased; of
// names that upper-case alike the first keeps it and the others get aliases, as do the names
// that are not 8.3: "BASE~N.EXT", N counting up per cut base in host order and skipping every
// name already shown. A pure function: the same names always give the same result.
std::vector<std::string> dosname_assign(const std::vector<std::string_view>& hosts);

// The 11-character blank-padded form of a shown name or of a search pattern.
using Fcb11 = std::array<char, 11>;
Fcb11 dosname_fcb(std::string_view shown);
// A search pattern: '*' fills the rest of its field with '?', letters are upper-cased.
Fcb11 dosname_pattern(std::string_view pattern);
bool dosname_match(const Fcb11& pattern, const Fcb11& name);

// One path component as a program writes it, normalised as DOS does: the base cut to 8
// characters, the extension to 3. `key` is the upper-cased form used for lookups, `as_written`
// keeps the case for a name being created. False for names DOS refuses.
bool dosname_component(std::string_view comp, std::string* key, std::string* as_written);

// Packed DOS time and date of a host time (local time, clamped to 1980..2107).
void dos_pack_time(time_t t, uint16_t* time, uint16_t* date);

// ---- Listings (dos_paths.cpp) -------------------------------------------------------------------

struct DirEntry {
    std::string host; // host name
    std::string dos;  // name as DOS shows it (CP437)
    Fcb11 fcb;        // blank-padded 8+3 form of `dos`, for wildcard matching
    bool is_dir = false;
    bool is_link = false; // a host link (to a folder: its ".." is not this folder)
};

// Hidden, system and archive bits last read for an entry, valid while its change time stays.
struct AttrMemo {
    ino_t ino = 0;
    struct timespec ctime {};
    uint8_t bits = 0;
    bool valid = false;
};

struct DirListing {
    std::string dir;  // host path of the folder
    std::string root; // real host path of the drive's folder this listing was made under
    bool is_root = false;
    struct timespec mtime {};
    struct timespec ctime {};
    ino_t ino = 0;
    dev_t dev = 0;
    std::vector<DirEntry> entries;      // sorted by host name (byte order)
    std::vector<uint32_t> by_dos;       // entries sorted by DOS name
    std::vector<uint32_t> find_order;   // directories by DOS name, then files by DOS name
    mutable std::vector<AttrMemo> memo; // per entry; touched only under fs_mutex()

    const DirEntry* find_dos(std::string_view key) const;
    const DirEntry* find_host(std::string_view host) const;
};

// The one lock of the path services.
std::recursive_mutex& fs_mutex();

// Drive state. A drive exists when its folder exists; a floppy of the equipment word without a
// folder exists but is not ready.
enum DriveState { DRIVE_ABSENT, DRIVE_NOT_READY, DRIVE_READY };
DriveState fs_drive_state(uint16_t drive);
const std::string& fs_drive_root(uint16_t drive); // real host path; "" unless ready
uint16_t fs_current_drive();

// Floppy drives and their disks. A drive that is no floppy counts as ready and never
// write-protected here.
bool fs_floppy_ready(uint16_t drive);        // the change line quiet, or the disk's folder there
bool fs_write_protected(uint16_t drive);     // the disk's folder has no owner write bit (or the
                                             // host file system is mounted read-only)
uint32_t fs_disk_generation(uint16_t drive); // grows with every disk change
bool fs_take_change_line(uint16_t drive);    // true once after a disk change
// The drive's disks starting with the one in it (what a child program is given).
std::vector<std::string> fs_floppy_disks_from_current(uint16_t drive);

// The listing of a host folder (cached; rebuilt when the folder changed). Null when it cannot be
// read. `dirfd`, when given, is an open descriptor of the folder that is used (and read) instead
// of opening it again.
std::shared_ptr<const DirListing> fs_listing(const std::string& dir, const std::string& root,
                                             bool is_root, int dirfd = -1);
// A listing read ahead (and found still valid) becomes the cached one.
std::shared_ptr<const DirListing> fs_listing_adopt(std::shared_ptr<DirListing> l);
// The layer changed the folder: drop its cached listing.
void fs_invalidate(const std::string& dir);
// Reads a folder's listing from `fd` (open on `dir`, status `st`) into a new listing, using
// `buf` for the raw entries. Touches no shared state: the walk's reading threads call it.
std::shared_ptr<DirListing> fs_build_listing(const std::string& dir, const std::string& root,
                                             bool is_root, const struct stat& st, int fd, char* buf,
                                             size_t buf_size);

struct Resolved {
    uint16_t drive = 0;
    std::vector<std::string> comps; // DOS names from the root, as shown
    std::string host;
    bool exists = false;
    bool is_dir = false;
    std::string parent_host;      // host folder holding the last component ("" for the root)
    std::string dos() const;      // "C:\DIR\FILE"
    std::string dir_part() const; // "\DIR" of the components but the last
};

// Resolves a DOS path. `for_create`: the last component may be new. Returns a DOS error code
// without recording it.
int16_t fs_resolve(const char* path, bool for_create, Resolved* r);
// As fs_resolve, but the last component is a search pattern: resolves the folder part and gives
// the pattern text back.
int16_t fs_resolve_pattern(const char* path, Resolved* dir, std::string* pattern);

// The drive a DOS path names (its letter, else the current drive); 0 for a bad letter.
uint16_t fs_path_drive(const char* path);

// True when some drive's current directory is `host` or lies inside it.
bool fs_is_current_dir(const std::string& host);

// ---- Attributes (dos_find.cpp) ------------------------------------------------------------------

// Hidden, system and archive bits from the extended attribute (0 when absent or unparsable).
uint8_t fs_xattr_bits(const std::string& host, dev_t dev);
// All DOS attribute bits of a host file: `name` is its host name, `st` its status.
uint8_t fs_attr_of(const std::string& host, std::string_view name, const struct stat& st);
// The hidden, system and archive bits of `name` in the folder `dir` open as `dirfd`. Touches no
// shared state; `*unsupported` tells that the file system keeps no extended attributes.
uint8_t fs_read_bits(int dirfd, const std::string& dir, const char* name, bool* unsupported);

// ---- Walk read-ahead (dos_ahead.cpp) ------------------------------------------------------------

// The status of an entry as a walk's reading thread found it: what find first / find next
// show of it and what tells a later change, kept small since a walk holds many.
struct AheadStat {
    bool ok = false;
    mode_t mode = 0;
    off_t size = 0;
    time_t mtime = 0;
    long mtime_ns = 0;
    struct timespec ctime {};
    ino_t ino = 0;
    dev_t dev = 0;
    void set(const struct stat& st);
    struct stat to_stat() const; // the fields above, the rest zero
};

// A folder read ahead: its listing with every entry's attribute memo filled, and the status of
// each entry (by index in `entries`), of "." and of "..".
struct AheadFolder {
    std::shared_ptr<DirListing> listing;
    std::vector<AheadStat> stats;
    AheadStat dot, dotdot;
    bool no_xattrs = false; // the folder's file system keeps no extended attributes
    uint64_t epoch = 0;     // fs_epoch() when the read began
    int fd = -1;            // the folder, open; handed to the search that lists it
    AheadFolder() = default;
    AheadFolder(const AheadFolder&) = delete;
    AheadFolder& operator=(const AheadFolder&) = delete;
    ~AheadFolder();
};

// Grows with every change the layer makes to files or folders: what was read ahead before a
// change is not used after it.
uint64_t fs_epoch();
void fs_changed();

// The folder read ahead for the open walk, if it is there and still valid: `st` (the folder's
// status now) matches the one it was read with, and the layer changed nothing since. Null
// otherwise, and then the caller reads the folder itself.
std::shared_ptr<const AheadFolder> fs_ahead_take(const std::string& host, const std::string& root,
                                                 bool is_root, const struct stat& st);
// The listing of a folder of the open walk that the walk has not listed yet (a look at a file
// in it before listing it), when read ahead and still valid; null otherwise.
std::shared_ptr<DirListing> fs_ahead_listing(const std::string& host, const std::string& root,
                                             bool is_root, const struct stat& st);
// A folder of the open walk named as the walk names it: `dos_dir` is the walk's root as given
// to dos_walk_begin followed by the shown names of the folders on the way, each with its
// backslash ("C:\DIR\SUB\"). Read now if no thread has read it, it is handed over when its host
// path still leads to the folder as it was read and the layer changed nothing since: then the
// search needs no path resolution and no opening of its own. `*fd` becomes the caller's and
// `*drive` is the walk's drive. Null when the walk does not know the folder that way.
std::shared_ptr<const AheadFolder> fs_ahead_claim(std::string_view dos_dir, uint16_t* drive,
                                                  int* fd);
// Closes `fd` (when not -1) and drops `ref`, what a folder of `entries` entries held: while a
// walk reads ahead and the folder is small, in one of its threads, soon; else now.
void fs_ahead_dispose(int fd, std::shared_ptr<const void> ref, size_t entries);
// Threads that read folders in a walk, the walk's own included (TVFC_THREADS, else the cores).
int fs_walk_threads();
