// File handles (functions 3Ch to 42h): open, create, read, write, seek, close, file status of a
// handle, and the call log of the transfers.
#include "platform/dos/dos_attr.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_seams.h"
#include "platform/reset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A process's job file table holds 20 handles; 0 to 4 are the standard devices.
constexpr int kHandles = 20;

struct Handle {
    bool used = false;
    bool device = false; // a standard device: no drive, no position
    int fd = -1;         // host descriptor; -1 for a device without a host counterpart
    bool own_fd = false; // the host descriptor is ours to close
    uint16_t drive = 0;
    uint16_t access = DOS_OPEN_READ;
    std::string host;        // host path of a file
    uint32_t generation = 0; // the disk it was opened on (floppy drives change disks)
};

std::mutex g_mutex;
std::array<Handle, kHandles> g_table;
bool g_table_ready = false;

bool g_log_on = false;
std::vector<DosCallRecord> g_log;

void init_table() {
    if (g_table_ready) return;
    g_table_ready = true;
    // stdin, stdout, stderr map to the host's; AUX and PRN have no device behind them.
    const int fds[5] = {0, 1, 2, -1, -1};
    const uint16_t acc[5] = {DOS_OPEN_READ, DOS_OPEN_WRITE, DOS_OPEN_WRITE, DOS_OPEN_RDWR,
                             DOS_OPEN_WRITE};
    for (std::size_t i = 0; i < 5; ++i) {
        Handle& h = g_table[i];
        h.used = true;
        h.device = true;
        h.fd = fds[i];
        h.access = acc[i];
    }
}

// Only the five standard handles open, as a program starts: the files still open are closed.
void reset_table() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Handle& h : g_table) {
        if (h.used && h.own_fd && h.fd >= 0) close(h.fd);
        h = Handle{};
    }
    g_table_ready = false;
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_table), true);

// The entry of a handle, or null when the handle is not open. Caller holds g_mutex.
Handle* entry(int16_t handle) {
    init_table();
    if (handle < 0 || handle >= kHandles) return nullptr;
    Handle& h = g_table[static_cast<std::size_t>(handle)];
    return h.used ? &h : nullptr;
}

void log_call(uint8_t function, int16_t handle, uint8_t* seg, uint32_t off, uint16_t count,
              uint16_t done, int16_t error) {
    if (g_log_on) g_log.push_back({function, handle, seg, off, count, done, error});
}

// True when the table has a free handle. DOS finds one before it touches the file, so a full
// table never truncates or makes a file.
bool handle_free() {
    std::lock_guard<std::mutex> lock(g_mutex);
    init_table();
    for (const Handle& h : g_table)
        if (!h.used) return true;
    return false;
}

// Installs a host descriptor in the lowest free handle. Caller holds g_mutex.
int16_t install(int fd, uint16_t drive, uint16_t access, const std::string& host, int16_t* handle) {
    init_table();
    for (int i = 0; i < kHandles; ++i) {
        Handle& h = g_table[static_cast<std::size_t>(i)];
        if (h.used) continue;
        h = Handle{};
        h.used = true;
        h.fd = fd;
        h.own_fd = true;
        h.drive = drive;
        h.access = access;
        h.host = host;
        h.generation = fs_disk_generation(drive);
        if (handle) *handle = static_cast<int16_t>(i);
        return DOSERR_OK;
    }
    close(fd);
    return DOSERR_TOO_MANY_FILES;
}

// Hidden, system and archive bits of a created file go to the extended attribute. A file system
// without user attributes keeps the file as created.
void store_attr_bits(const std::string& host, uint16_t attr) {
    dosattr_write(host, static_cast<uint8_t>(attr & DOSATTR_STORED));
}

// True for a host name with a DOS program extension (EXE or COM, any case).
bool program_name(const std::string& host) {
    std::size_t dot = host.find_last_of("./");
    if (dot == std::string::npos || host[dot] != '.' || host.size() - dot != 4) return false;
    std::string ext;
    for (std::size_t i = dot + 1; i < host.size(); ++i)
        ext += static_cast<char>(std::toupper(static_cast<unsigned char>(host[i])));
    return ext == "EXE" || ext == "COM";
}

} // namespace

int16_t dos_open(const char* path, uint16_t mode, int16_t* handle) {
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    uint16_t drive = fs_path_drive(path);
    if (int16_t e = dos_enter(drive)) return dos_fail(e);
    uint16_t access = mode & 7;
    if (access > DOS_OPEN_RDWR) return dos_fail(DOSERR_INVALID_ACCESS);
    Resolved r;
    if (int16_t rc = fs_resolve(path, false, &r)) return dos_fail(rc);
    if (r.is_dir) return dos_fail(DOSERR_ACCESS_DENIED);
    if (access != DOS_OPEN_READ) {
        // Read-only files refuse writers, whoever runs the program on the host.
        struct stat st {};
        if (stat(r.host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
            return dos_fail(DOSERR_ACCESS_DENIED);
    }
    int flags = O_CLOEXEC | O_NOCTTY |
                (access == DOS_OPEN_READ    ? O_RDONLY
                 : access == DOS_OPEN_WRITE ? O_WRONLY
                                            : O_RDWR);
    int fd = ::open(r.host.c_str(), flags);
    if (fd < 0) return dos_fail(dos_error_from_host(errno));
    std::lock_guard<std::mutex> lock(g_mutex);
    if (int16_t rc = install(fd, r.drive, access, r.host, handle)) return dos_fail(rc);
    return DOSERR_OK;
}

int16_t dos_create(const char* path, uint16_t attr, int16_t* handle) {
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    uint16_t drive = fs_path_drive(path);
    if (int16_t e = dos_enter(drive, DISK_WRITE)) return dos_fail(e);
    if (attr & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return dos_fail(DOSERR_ACCESS_DENIED);
    Resolved r;
    if (int16_t rc = fs_resolve(path, true, &r)) return dos_fail(rc);
    if (r.exists && r.is_dir) return dos_fail(DOSERR_ACCESS_DENIED);
    if (r.comps.empty()) return dos_fail(DOSERR_ACCESS_DENIED);
    if (!handle_free()) return dos_fail(DOSERR_TOO_MANY_FILES);
    if (r.exists) {
        // DOS refuses to truncate a read-only file.
        struct stat st {};
        if (stat(r.host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
            return dos_fail(DOSERR_ACCESS_DENIED);
    }
    // A new name must really be new on the host: a link the listing does not show (one that
    // dangles, perhaps out of the drive) is never followed to create its target.
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
    if (!r.exists) flags |= O_EXCL | O_NOFOLLOW;
    // A file DOS could run (.EXE, .COM) can be run on the host too: the product's programs are
    // host executables under their DOS names, and copying them keeps them runnable.
    int fd = ::open(r.host.c_str(), flags, program_name(r.host) ? 0777 : 0666);
    if (fd < 0)
        return dos_fail(errno == EEXIST ? int16_t{DOSERR_ACCESS_DENIED}
                                        : dos_error_from_host(errno));
    if (!r.exists) fs_invalidate(r.parent_host);
    fs_changed();
    store_attr_bits(r.host, attr);
    // A read-only file can still be written through the handle that created it.
    if (attr & DOS_ATTR_READONLY) {
        struct stat st {};
        if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (int16_t rc = install(fd, r.drive, DOS_OPEN_RDWR, r.host, handle)) return dos_fail(rc);
    return DOSERR_OK;
}

int16_t dos_close(int16_t handle) {
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex()); // before g_mutex, as everywhere
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = entry(handle);
    if (!h) {
        dos_enter(0);
        return dos_fail(DOSERR_INVALID_HANDLE);
    }
    // The handle is released even when the drive fails: the program cannot do anything more
    // with it, and keeping it would only use up the table.
    int16_t e = dos_enter(h->drive, DISK_NONE);
    int rc = 0;
    if (h->own_fd && h->fd >= 0) rc = close(h->fd);
    *h = Handle{};
    if (e) return dos_fail(e);
    if (rc != 0 && errno == EIO) return dos_fail(DOSERR_WRITE_FAULT);
    return DOSERR_OK;
}

namespace {

int16_t do_read(Handle* h, uint8_t* p, uint16_t count, uint16_t* got) {
    *got = 0;
    if (h->access == DOS_OPEN_WRITE) return DOSERR_ACCESS_DENIED;
    if (h->fd < 0) return DOSERR_OK; // AUX: nothing to read
    size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(h->fd, p + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (total) break;
            return errno == EISDIR ? DOSERR_ACCESS_DENIED : DOSERR_READ_FAULT;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
        if (h->device) break; // a device gives what it has (one line from the keyboard)
    }
    *got = static_cast<uint16_t>(total);
    return DOSERR_OK;
}

int16_t do_write(Handle* h, const uint8_t* p, uint16_t count, uint16_t* put) {
    *put = 0;
    if (h->access == DOS_OPEN_READ) return DOSERR_ACCESS_DENIED;
    if (h->fd < 0) {
        *put = count; // PRN and AUX swallow what they are given
        return DOSERR_OK;
    }
    if (h->device) {
        size_t total = 0;
        while (total < count) {
            ssize_t n = ::write(h->fd, p + total, count - total);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            total += static_cast<size_t>(n);
        }
        *put = static_cast<uint16_t>(total);
        return DOSERR_OK;
    }
    // Position and size matter only for a write of no bytes and under the space limit.
    long long left = dos_space_left(h->drive);
    off_t pos = 0;
    struct stat st {};
    if (count == 0 || left >= 0) {
        pos = lseek(h->fd, 0, SEEK_CUR);
        if (pos < 0 || fstat(h->fd, &st) != 0) return DOSERR_WRITE_FAULT;
    }
    if (count == 0) {
        // A write of no bytes sets the end of the file at the position (truncates or extends).
        long long grow = pos > st.st_size ? pos - st.st_size : 0;
        if (left >= 0 && grow > left) return DOSERR_OK; // no room: nothing changes
        if (ftruncate(h->fd, pos) != 0) return errno == ENOSPC ? DOSERR_OK : DOSERR_WRITE_FAULT;
        if (grow) dos_space_consume(h->drive, grow);
        return DOSERR_OK;
    }
    // Only bytes beyond the current end need new room on the disk.
    size_t want = count;
    if (left >= 0) {
        long long overwrite = std::max<long long>(0, static_cast<long long>(st.st_size) - pos);
        long long room = overwrite + left;
        if (room < static_cast<long long>(want)) want = static_cast<size_t>(room);
    }
    size_t total = 0;
    while (total < want) {
        ssize_t n = ::write(h->fd, p + total, want - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT) break; // disk full: a short count
            if (total) break;
            return DOSERR_WRITE_FAULT;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (left >= 0) {
        long long end = static_cast<long long>(pos) + static_cast<long long>(total);
        if (end > st.st_size) dos_space_consume(h->drive, end - st.st_size);
    }
    *put = static_cast<uint16_t>(total);
    return DOSERR_OK;
}

// Counts a DOS call on `handle` and applies its drive's test faults: 0 with the open entry, or the
// DOS error (invalid handle, not ready). Caller holds g_mutex.
int16_t enter_handle(int16_t handle, Handle** out, DiskAccess access = DISK_READ) {
    *out = entry(handle);
    if (!*out) {
        dos_enter(0);
        return DOSERR_INVALID_HANDLE;
    }
    Handle* h = *out;
    if (h->device) return dos_enter(0);
    const bool data = access != DISK_NONE; // a read or write of the file's data
    if (int16_t e = dos_enter(h->drive, access, data)) return e;
    // A file of a disk that was taken out and replaced by another.
    while (fs_disk_generation(h->drive) != h->generation) {
        if (!dos_critical_error(h->drive, DOSERR_WRONG_DISK, access == DISK_WRITE, data))
            return DOSERR_WRONG_DISK;
    }
    return DOSERR_OK;
}

int16_t transfer(uint8_t function, int16_t handle, uint8_t* seg, uint32_t off, uint16_t count,
                 uint16_t* done) {
    uint16_t moved = 0;
    int16_t rc = DOSERR_OK;
    {
        // The file system's lock before the handles': the drive checks take it too.
        std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
        std::lock_guard<std::mutex> lock(g_mutex);
        Handle* h = nullptr;
        if (int16_t e = enter_handle(handle, &h, function == 0x40 ? DISK_WRITE : DISK_READ)) {
            rc = e;
        } else if (count && (!seg || off > 0xFFFFu || off + count > 0x10000u)) {
            // A real-mode transfer cannot leave its segment: it would wrap around to the
            // segment's start and overwrite other data. Refused here instead.
            rc = DOSERR_INVALID_DATA;
        } else if (function == 0x3F) {
            rc = do_read(h, seg ? seg + off : nullptr, count, &moved);
        } else {
            fs_changed(); // sizes read ahead are stale now
            rc = do_write(h, seg ? seg + off : nullptr, count, &moved);
        }
        log_call(function, handle, seg, off, count, moved, rc);
    }
    if (done) *done = moved;
    if (rc) return dos_fail(rc);
    return DOSERR_OK;
}

} // namespace

int16_t dos_read(int16_t handle, void* buf, uint16_t count, uint16_t* done) {
    return transfer(0x3F, handle, static_cast<uint8_t*>(buf), 0, count, done);
}

int16_t dos_write(int16_t handle, const void* buf, uint16_t count, uint16_t* done) {
    return transfer(0x40, handle, const_cast<uint8_t*>(static_cast<const uint8_t*>(buf)), 0, count,
                    done);
}

int16_t dos_read_far(int16_t handle, FarPtr buf, uint16_t count, uint16_t* done) {
    return transfer(0x3F, handle, buf.seg, buf.off, count, done);
}

int16_t dos_write_far(int16_t handle, FarPtr buf, uint16_t count, uint16_t* done) {
    return transfer(0x40, handle, buf.seg, buf.off, count, done);
}

namespace {

// Where the next call of a block transfer points: the far pointer is moved on in whole paragraphs
// before each call, so that a transfer of up to 64 KB stays inside its segment.
struct BlockCursor {
    uint8_t* seg;
    uint32_t off;
    void next_call() {
        if (off > 16) {
            seg += (off / 16) * 16;
            off %= 16;
        }
    }
};

// The calls of a block transfer that the host made at once.
struct BlockRun {
    long calls = 0; // 0: the next call is made on its own
    int32_t moved = 0;
    bool ended = false; // a call came back short or failed
    int16_t error = DOSERR_OK;
};

// The next calls of a block transfer, as many as meet no device error, no other disk and no test
// signal, moved by the host in one read or write; then counted and logged one by one with what
// each would have moved alone (do_read and do_write, call by call). Caller holds fs_mutex() and
// g_mutex.
BlockRun host_run(uint8_t function, int16_t handle, BlockCursor& at, int32_t left, uint16_t chunk) {
    BlockRun run;
    Handle* h = entry(handle);
    const bool reading = function == 0x3F;
    if (!h || h->device || h->fd < 0) return run;
    // A call that could leave its segment is refused: made alone, it says so.
    if (!at.seg || chunk > 0x10000 - 16) return run;
    if (h->access == (reading ? DOS_OPEN_WRITE : DOS_OPEN_READ)) return run;
    if (fs_disk_generation(h->drive) != h->generation) return run;
    const DiskAccess access = reading ? DISK_READ : DISK_WRITE;
    const long calls = static_cast<long>((static_cast<long long>(left) + chunk - 1) / chunk);
    const long clear = dos_enter_clear(h->drive, access, calls);
    if (clear <= 0) return run;
    const long long bytes = std::min<long long>(left, static_cast<long long>(clear) * chunk);
    // Under the space limit only bytes beyond the end of the file need room, as in do_write.
    long long want = bytes;
    const long long space = reading ? -1 : dos_space_left(h->drive);
    off_t pos = 0;
    struct stat st {};
    if (space >= 0) {
        pos = lseek(h->fd, 0, SEEK_CUR);
        if (pos < 0 || fstat(h->fd, &st) != 0) return run; // the call alone fails
        want = std::min(want, std::max<long long>(0, st.st_size - pos) + space);
    }
    if (!reading) fs_changed();
    at.next_call();
    uint8_t* p = at.seg + at.off;
    long long total = 0;
    int err = 0;
    while (total < want) {
        const size_t n_want = static_cast<size_t>(want - total);
        ssize_t n = reading ? ::read(h->fd, p + total, n_want) : ::write(h->fd, p + total, n_want);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        total += n;
    }
    if (space >= 0 && pos + total > st.st_size)
        dos_space_consume(h->drive, pos + total - st.st_size);
    // A full disk makes a write short; another error fails the call that meets it first, unless
    // that call has moved some bytes.
    const bool fails = err != 0 && (reading || (err != ENOSPC && err != EDQUOT));
    const int16_t failure = !reading        ? int16_t{DOSERR_WRITE_FAULT}
                            : err == EISDIR ? int16_t{DOSERR_ACCESS_DENIED}
                                            : int16_t{DOSERR_READ_FAULT};
    long long before = 0; // bytes of the calls already made
    while (run.calls < clear) {
        at.next_call();
        const long long asked = std::min<long long>(left - before, chunk);
        const long long got = std::clamp<long long>(total - before, 0, asked);
        ++run.calls;
        const int16_t rc = got == 0 && fails ? failure : int16_t{DOSERR_OK};
        log_call(function, handle, at.seg, at.off, static_cast<uint16_t>(asked),
                 static_cast<uint16_t>(got), rc);
        at.off += static_cast<uint32_t>(got);
        before += got;
        if (got < asked) {
            run.ended = true;
            run.error = rc;
            break;
        }
    }
    dos_enter_count(h->drive, access, run.calls);
    run.moved = static_cast<int32_t>(before);
    return run;
}

int16_t block_transfer(uint8_t function, int16_t handle, FarPtr buf, int32_t count, uint16_t chunk,
                       int32_t* done) {
    BlockCursor at{buf.seg, buf.off};
    int32_t total = 0;
    int16_t rc = DOSERR_OK;
    while (chunk > 0 && total < count) {
        BlockRun run;
        {
            // The file system's lock before the handles': the drive checks take it too.
            std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
            std::lock_guard<std::mutex> lock(g_mutex);
            run = host_run(function, handle, at, count - total, chunk);
        }
        if (run.calls == 0) {
            // A call the drive's checks may fail (or the critical-error handler retry), made alone.
            at.next_call();
            const uint16_t asked = static_cast<uint16_t>(std::min<int32_t>(count - total, chunk));
            uint16_t got = 0;
            rc = transfer(function, handle, at.seg, at.off, asked, &got);
            if (rc) break;
            total += got;
            at.off += got;
            if (got < asked) break;
            continue;
        }
        total += run.moved;
        if (run.error) {
            rc = dos_fail(run.error);
            break;
        }
        if (run.ended) break;
    }
    if (done) *done = total;
    return rc;
}

} // namespace

int16_t dos_read_block(int16_t handle, FarPtr buf, int32_t count, uint16_t chunk, int32_t* done) {
    return block_transfer(0x3F, handle, buf, count, chunk, done);
}

int16_t dos_write_block(int16_t handle, FarPtr buf, int32_t count, uint16_t chunk, int32_t* done) {
    return block_transfer(0x40, handle, buf, count, chunk, done);
}

int16_t dos_seek(int16_t handle, int32_t offset, int16_t whence, int32_t* pos) {
    // The file system's lock before the handles': the drive checks take it too.
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = nullptr;
    if (int16_t e = enter_handle(handle, &h, DISK_NONE)) return dos_fail(e);
    if (whence != DOS_SEEK_SET && whence != DOS_SEEK_CUR && whence != DOS_SEEK_END)
        return dos_fail(DOSERR_BAD_FUNCTION);
    if (h->device || h->fd < 0) {
        if (pos) *pos = 0; // devices have no position
        return DOSERR_OK;
    }
    off_t base = 0;
    if (whence == DOS_SEEK_CUR) base = lseek(h->fd, 0, SEEK_CUR);
    if (whence == DOS_SEEK_END) {
        struct stat st {};
        base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return dos_fail(DOSERR_SEEK);
    long long target = static_cast<long long>(base) + offset;
    // A position before the start, or beyond what the 32-bit position holds, is refused.
    if (target < 0 || target > INT32_MAX) return dos_fail(DOSERR_INVALID_DATA);
    if (lseek(h->fd, static_cast<off_t>(target), SEEK_SET) < 0) return dos_fail(DOSERR_SEEK);
    if (pos) *pos = static_cast<int32_t>(target);
    return DOSERR_OK;
}

int16_t dos_fstat(int16_t handle, DosStat* out) {
    // The file system's lock before the handles': the drive checks take it too.
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = nullptr;
    if (int16_t e = enter_handle(handle, &h, DISK_NONE)) return dos_fail(e);
    DosStat s{};
    if (h->device || h->fd < 0) {
        s.mode = 0x2000 | DOS_S_IREAD | DOS_S_IWRITE; // a character device
        dos_pack_time(time(nullptr), &s.time, &s.date);
    } else {
        struct stat st {};
        if (fstat(h->fd, &st) != 0) return dos_fail(DOSERR_GENERAL_FAILURE);
        size_t slash = h->host.find_last_of('/');
        std::string_view name =
            std::string_view(h->host).substr(slash == std::string::npos ? 0 : slash + 1);
        uint8_t a = fs_attr_of(h->host, name, st);
        s.mode = static_cast<uint16_t>(DOS_S_IFREG | DOS_S_IREAD |
                                       ((a & DOS_ATTR_READONLY) ? 0 : DOS_S_IWRITE));
        s.size = static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
        s.attr = a;
        dos_pack_time(st.st_mtime, &s.time, &s.date);
        s.place = DosPlace{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    if (out) *out = s;
    return DOSERR_OK;
}

int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59)
        return dos_fail(DOSERR_INVALID_DATA);
    const int day = tm.tm_mday, month = tm.tm_mon;
    const time_t t = mktime(&tm);
    // mktime moves 30 February on to March: a day the month does not have is refused.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month)
        return dos_fail(DOSERR_INVALID_DATA);
    // The file system's lock before the handles': the drive checks take it too.
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = nullptr;
    if (int16_t e = enter_handle(handle, &h, DISK_WRITE)) return dos_fail(e);
    if (h->device || h->fd < 0) return DOSERR_OK; // a device keeps no time
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    if (futimens(h->fd, times) != 0) return dos_fail(DOSERR_ACCESS_DENIED);
    fs_changed();
    return DOSERR_OK;
}

int16_t dos_commit(int16_t handle) {
    // The file system's lock before the handles': the drive checks take it too.
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = nullptr;
    if (int16_t e = enter_handle(handle, &h)) return dos_fail(e);
    if (h->device || h->fd < 0) return DOSERR_OK;
    if (fsync(h->fd) != 0) return dos_fail(DOSERR_WRITE_FAULT);
    // The file's entry in its folder too: a file just created is found after a crash.
    size_t slash = h->host.find_last_of('/');
    if (slash != std::string::npos) {
        int dir = ::open(slash == 0 ? "/" : h->host.substr(0, slash).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            int rc = fsync(dir);
            ::close(dir);
            if (rc != 0 && errno == EIO) return dos_fail(DOSERR_WRITE_FAULT);
        }
    }
    return DOSERR_OK;
}

namespace {
// Region locks are open-file-description locks: they belong to the handle, not to the process,
// so two handles of one program exclude each other as under SHARE.
int16_t lock_region(int16_t handle, int32_t offset, int32_t length, short type) {
    // The file system's lock before the handles': the drive checks take it too.
    std::lock_guard<std::recursive_mutex> fs_lock(fs_mutex());
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = nullptr;
    if (int16_t e = enter_handle(handle, &h)) return dos_fail(e);
    if (h->device || h->fd < 0) return dos_fail(DOSERR_BAD_FUNCTION);
    if (offset < 0 || length < 0) return dos_fail(DOSERR_INVALID_DATA);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (fcntl(h->fd, F_OFD_SETLK, &fl) == 0) return DOSERR_OK;
    if (errno == EAGAIN || errno == EACCES) return dos_fail(DOSERR_LOCK_VIOLATION);
    return dos_fail(DOSERR_ACCESS_DENIED);
}
} // namespace

int16_t dos_lock(int16_t handle, int32_t offset, int32_t length) {
    return lock_region(handle, offset, length, F_WRLCK);
}

int16_t dos_unlock(int16_t handle, int32_t offset, int32_t length) {
    return lock_region(handle, offset, length, F_UNLCK);
}

void plat_call_log_enable(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log_on = on;
    g_log.clear();
}

const std::vector<DosCallRecord>& plat_call_log() {
    return g_log;
}
