// DOS services (the interrupt 21h stand-in): files, directories, drives, environment, programs.
//
// Conventions: functions returning int16_t give 0 on success or a positive DOS error code (the
// carry-flag form); every failure also sets the run-time error numbers below. Stream functions
// follow the C run-time library of DOS compilers (null or EOF on failure). Paths are DOS paths
// ("C:\DIR\FILE.EXT", "FILE.EXT", "..\X"), resolved against the DOS current drive and directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ---- Errors ---------------------------------------------------------------------------------

enum DosError : int16_t {
    DOSERR_OK = 0,
    DOSERR_BAD_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_NO_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DATA = 13,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_CURRENT_DIR = 16,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_NOT_READY = 21,
    DOSERR_SEEK = 25,
    DOSERR_WRITE_FAULT = 29,
    DOSERR_READ_FAULT = 30,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_SHARING = 32,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_WRONG_DISK = 34, // invalid disk change: a file of a disk that was taken out
    DOSERR_DISK_FULL = 39,
    DOSERR_FILE_EXISTS = 80,
    DOSERR_CANNOT_MAKE = 82,
};

const char* dos_error_text(int16_t dos_error); // "File not found", ...
int16_t dos_extended_error();                  // function 59h: the DOS error of the last failure

// The C run-time library's error numbers (errno and _doserrno of a DOS compiler).
enum RtErrno : int16_t {
    RT_EZERO = 0,
    RT_EINVFNC = 1,  // Invalid function number
    RT_ENOENT = 2,   // No such file or directory
    RT_ENOPATH = 3,  // Path not found
    RT_EMFILE = 4,   // Too many open files
    RT_EACCES = 5,   // Permission denied
    RT_EBADF = 6,    // Bad file number
    RT_ENOMEM = 8,   // Not enough memory
    RT_EFAULT = 14,  // Invalid memory address
    RT_ENODEV = 15,  // Invalid drive specified
    RT_ENMFILE = 18, // No more files
    RT_EINVAL = 19,  // Invalid argument
    RT_ENOSPC = 28,  // No space left on device
    RT_EEXIST = 35,  // File already exists
    RT_EIO = 36,     // Drive not ready / device error
};

int16_t rt_errno();
void rt_set_errno(int16_t e);
int16_t rt_doserrno();
void rt_set_doserrno(int16_t dos_error);
const char* rt_strerror(int16_t e); // the text that perror/strerror show for e
const char* rt_last_error_text();   // rt_strerror(rt_errno())
// What a DOS error hides, for messages: the host's reason for the last failed call when the host
// refused it ("Read-only file system"; "" when DOS itself refused), and the host folder or file
// a DOS path names ("" when it names none).
std::string dos_last_host_reason();
std::string dos_host_path_of(const char* dos_path);

// ---- Drives ---------------------------------------------------------------------------------

uint16_t dos_get_drive();              // current drive, 1 = A:
int16_t dos_set_drive(uint16_t drive); // 0, or DOSERR_INVALID_DRIVE
uint16_t dos_last_drive();             // highest drive letter DOS knows (LASTDRIVE), 1-based

struct DiskFree {
    uint16_t avail_clusters;
    uint16_t total_clusters;
    uint16_t bytes_per_sector;
    uint16_t sectors_per_cluster; // FFFFh: DOS rejects the drive
};
// Function 36h. Drive 0 = current. Clusters are clamped to FFFFh as DOS does for large disks.
void dos_get_free_space(uint16_t drive, DiskFree* out);

// ---- Current directory ----------------------------------------------------------------------

// Full current path of a drive with letter, e.g. "C:\" or "C:\DIR\SUB". Drive 0 = current.
int16_t dos_getcwd(uint16_t drive, std::string* out);
int16_t dos_chdir(const char* path); // also moves the host working directory

// ---- Names and attributes -------------------------------------------------------------------

enum DosAttr : uint8_t {
    DOS_ATTR_NORMAL = 0x00,
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

int16_t dos_access(const char* path); // 0 when the file or directory exists
int16_t dos_get_attr(const char* path, uint16_t* attr);
int16_t dos_set_attr(const char* path, uint16_t attr);
int16_t dos_mkdir(const char* path); // fails when the name exists
int16_t dos_rmdir(const char* path);
int16_t dos_unlink(const char* path);
int16_t dos_rename(const char* from, const char* to);

// Where an entry's data lives on its disk (on a DOS disk: the first cluster). Two names with the
// same place are the same file or folder, reached through links on the host.
struct DosPlace {
    uint64_t disk = 0;
    uint64_t cluster = 0;
    bool operator==(const DosPlace&) const = default;
};

struct DosStat {
    uint16_t mode; // DOS_S_IFDIR or DOS_S_IFREG, plus read/write bits
    int32_t size;  // bytes; 0 for a directory
    uint16_t attr; // DOS attribute bits
    uint16_t time; // DOS packed time and date of last write
    uint16_t date;
    DosPlace place;
};
enum : uint16_t {
    DOS_S_IFDIR = 0x4000,
    DOS_S_IFREG = 0x8000,
    DOS_S_IWRITE = 0x0080,
    DOS_S_IREAD = 0x0100
};
int16_t dos_stat(const char* path, DosStat* out);
int16_t dos_fstat(int16_t handle, DosStat* out);
// Function 5701h: sets the open file's time and date of last write (the DOS packed forms of
// DosStat). A date or time that does not exist is DOSERR_INVALID_DATA; a device has none to set.
int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date);

// ---- Find first / find next (functions 4Eh, 4Fh) ---------------------------------------------

struct DosFindState; // snapshot of one directory listing
struct DosFind {
    char name[13]; // DOS name as shown, "NAME.EXT"
    uint8_t attrib;
    int32_t size;
    uint16_t time;
    uint16_t date;
    DosPlace place;
    // private to the platform
    std::shared_ptr<DosFindState> state;
    uint32_t pos = 0;
};
// Normal files always match; hidden, system and directory entries only when their bit is in the
// mask; volume labels never. Returns DOSERR_NO_MORE_FILES (18) when nothing (more) matches,
// DOSERR_PATH_NOT_FOUND when the directory does not exist.
int16_t dos_find_first(const char* pattern, uint16_t attr_mask, DosFind* f);
int16_t dos_find_next(DosFind* f);

// A walk of the tree under `dir` ("C:\\") is starting: depth first, each folder listed with
// "*.*" and `attr_mask`, sub-directories in listing order, each real folder once. Until
// dos_walk_end, a pool of threads reads ahead the listings the walk will need, in its order and a
// bounded number ahead; find first / find next give exactly what they give without it. A second
// walk begun while one is open starts no pool of its own. With one thread (TVFC_THREADS=1, or one
// core) nothing is read ahead. Not DOS services: they do not count as DOS calls.
// `recheck`: each folder read ahead is looked at again when it is listed, so that a change made
// on the host meanwhile (by the walk's caller itself, not through DOS) is seen. Without it a folder
// is listed as it was read: a change through DOS still drops what was read, and a change another
// program makes on the host in the moment between the read and the listing shows as one made
// just after the listing.
void dos_walk_begin(const char* dir, uint16_t attr_mask, bool recheck = true);
void dos_walk_end();

// ---- Handles (functions 3Ch to 42h) -------------------------------------------------------------

enum : uint16_t { DOS_OPEN_READ = 0, DOS_OPEN_WRITE = 1, DOS_OPEN_RDWR = 2 };
enum : int16_t { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

int16_t dos_open(const char* path, uint16_t mode, int16_t* handle);
// dos_create truncates an existing file; a short dos_write means a full disk.
[[nodiscard]] int16_t dos_create(const char* path, uint16_t attr, int16_t* handle);
[[nodiscard]] int16_t dos_close(int16_t handle);
int16_t dos_read(int16_t handle, void* buf, uint16_t count, uint16_t* done);
[[nodiscard]] int16_t dos_write(int16_t handle, const void* buf, uint16_t count, uint16_t* done);
int16_t dos_seek(int16_t handle, int32_t offset, int16_t whence, int32_t* pos);
// Function 68h, commit file: everything written through the handle (and the file's entry in its
// folder) is on the disk when it returns 0; else the DOS error.
[[nodiscard]] int16_t dos_commit(int16_t handle);
// Function 5Ch, lock and unlock a region of an open file, as SHARE keeps them: a region locked
// through one handle cannot be locked through another (of this or any other program) and the
// call fails at once with DOSERR_LOCK_VIOLATION. Locks go when their handle is closed or the
// program ends.
int16_t dos_lock(int16_t handle, int32_t offset, int32_t length);
int16_t dos_unlock(int16_t handle, int32_t offset, int32_t length);

// Interrupt 2Ah functions 80h and 81h: begin and end a critical section. A request to end the
// program (Ctrl-C, a termination or hang-up signal) that arrives inside one waits until the
// outermost section ends. Sections nest.
void dos_critical_begin();
void dos_critical_end();

// A far address: a segment (its base) and an offset into it. The block transfers of the disk
// services keep each DOS call inside one segment; the call log shows what they passed.
struct FarPtr {
    uint8_t* seg;
    uint32_t off;
};
int16_t dos_read_far(int16_t handle, FarPtr buf, uint16_t count, uint16_t* done);
[[nodiscard]] int16_t dos_write_far(int16_t handle, FarPtr buf, uint16_t count, uint16_t* done);
// Function 3Fh (or 40h) repeated to move a block larger than one segment: calls of at most
// `chunk` bytes, the far pointer moved on in whole paragraphs before each, until `count` bytes
// are moved, a call comes back short or one fails. Each call is counted, checked and logged as
// if made alone; the calls that meet no device error are moved by the host in one transfer.
// 0 with *done the bytes moved, or the failing call's DOS error (*done: the bytes moved before).
int16_t dos_read_block(int16_t handle, FarPtr buf, int32_t count, uint16_t chunk, int32_t* done);
[[nodiscard]] int16_t dos_write_block(int16_t handle, FarPtr buf, int32_t count, uint16_t chunk,
                                      int32_t* done);

// ---- Buffered streams (the run-time library's FILE) --------------------------------------------

// Text mode (the default, or "t") turns "\n" into CR LF on output; on input CR LF becomes "\n"
// and Ctrl-Z ends the file. "b" moves bytes unchanged. Modes "r", "w", "a", with "+".
struct DosStream;
// dos_fopen: null and errno set on failure; dos_fclose: 0, or EOF when a flush failed.
[[nodiscard]] DosStream* dos_fopen(const char* path, const char* mode);
[[nodiscard]] int dos_fclose(DosStream* s);
char* dos_fgets(char* buf, int size, DosStream* s);
int dos_fgetc(DosStream* s);
int dos_ungetc(int c, DosStream* s);
int dos_fputc(int c, DosStream* s);
int dos_fputs(const char* str, DosStream* s);
int dos_fprintf(DosStream* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
std::size_t dos_fread(void* buf, std::size_t size, std::size_t n, DosStream* s);
[[nodiscard]] std::size_t dos_fwrite(const void* buf, std::size_t size, std::size_t n,
                                     DosStream* s);
[[nodiscard]] int dos_fflush(DosStream* s);
int dos_feof(DosStream* s);
int dos_ferror(DosStream* s);
int dos_fseek(DosStream* s, long offset, int whence);
long dos_ftell(DosStream* s);
int16_t dos_fileno(DosStream* s);

// RAII owner for a stream. A writer that must know whether its bytes were taken closes the
// stream itself (release, then dos_fclose) and looks at the result.
struct DosStreamCloser {
    void operator()(DosStream* s) const { (void)dos_fclose(s); }
};
using DosStreamPtr = std::unique_ptr<DosStream, DosStreamCloser>;

// ---- Environment and programs -----------------------------------------------------------------

const char* dos_getenv(const char* name); // "PATH" is the DOS PATH of the profile; null when unset
// Function 4Ch: ends the program with `status`; the exit work runs (the terminal is given back,
// the screen dump written). A handler installed with dos_set_terminate_handler runs instead: it
// must not return (a test throws to unwind out of the program); null puts the default back.
[[noreturn]] void dos_terminate(uint8_t status);
void dos_set_terminate_handler(void (*handler)(uint8_t status));
// Run a program and wait: its exit status (low 8 bits), or -1 when it cannot be started.
int dos_spawn_wait(const char* path, const char* const argv[]);
// How the last program dos_spawn_wait ran ended, known already while the terminal is being taken
// back: its status (-1 when it did not start), and the signal that ended it (its status is then
// 128 + the signal), 0 when it ended by itself.
int dos_last_child_status();
int dos_last_child_signal();
// Replace the running program; returns -1 only when that fails.
int dos_exec_replace(const char* path, const char* const argv[]);
// The program's own DOS path (argument 0 as DOS gives it), or "" when it lies outside every drive.
std::string dos_program_path();

// ---- Disk changes ---------------------------------------------------------------------------

// Puts the next disk of a floppy drive's list into it (cycling), as Ctrl-F4 in the terminal and
// the key-script item swap:A do. Returns the index of the disk now in the drive, or -1 when the
// drive is no floppy drive or has no disks listed. DOS sees a disk change: the drive's current
// directory goes back to the root, files still open on the old disk fail with "invalid disk
// change", and the BIOS change line is set.
int plat_insert_next_disk(uint16_t drive);
