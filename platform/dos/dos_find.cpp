// Find first / find next, attributes and file status of DOS paths.
#include "platform/dos/dos_attr.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::set<dev_t>& devices_without_xattrs() {
    static std::set<dev_t> s;
    return s;
}

} // namespace

namespace {

// getxattr relative to a folder (Linux 6.13 getxattrat), which spares a walk of the whole path.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
std::atomic<bool> g_no_getxattrat{false};

// The host path of `name` in `dir`, or `dir` itself when `name` is null; made only when the
// path is needed.
std::string host_path(const std::string& dir, const char* name) {
    return name ? dir + "/" + name : dir;
}

ssize_t read_xattr(int dirfd, const std::string& dir, const char* name, char* buf, size_t size) {
    if (dirfd >= 0 && name && !g_no_getxattrat.load(std::memory_order_relaxed)) {
        XattrArgs a{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        long r = syscall(SYS_getxattrat, dirfd, name, 0, DOSATTR_XATTR, &a, sizeof a);
        if (r >= 0 || errno != ENOSYS) return r;
        g_no_getxattrat.store(true, std::memory_order_relaxed);
    }
    return getxattr(host_path(dir, name).c_str(), DOSATTR_XATTR, buf, size);
}

// The bits of `name` in `dir` (of `dir` itself when `name` is null). Touches no shared state
// but the getxattrat flag, so a read-ahead thread may call it; `*unsupported` tells that the
// file system keeps no extended attributes.
uint8_t read_bits(int dirfd, const std::string& dir, const char* name, bool* unsupported) {
    char buf[64];
    ssize_t n = read_xattr(dirfd, dir, name, buf, sizeof buf - 1);
    if (n < 0) {
        if (errno == ENOTSUP) *unsupported = true;
        if (errno != ERANGE) return 0;
        // A longer value: only its leading text matters.
        std::string big(65536, '\0');
        n = getxattr(host_path(dir, name).c_str(), DOSATTR_XATTR, big.data(), big.size() - 1);
        if (n < 0) return 0;
        std::memcpy(buf, big.data(), sizeof buf - 1);
        n = sizeof buf - 1;
    }
    return dosattr_parse(std::string_view(buf, static_cast<size_t>(n)));
}

uint8_t xattr_bits(int dirfd, const std::string& dir, const char* name, dev_t dev) {
    if (devices_without_xattrs().count(dev)) return 0;
    bool unsupported = false;
    uint8_t bits = read_bits(dirfd, dir, name, &unsupported);
    if (unsupported) devices_without_xattrs().insert(dev);
    return bits;
}

// ---- Read-ahead ----
// While a search walks a folder from its first entry, one thread reads the status and extended
// attribute of its entries from the last one back; the search takes over what is done when it
// gets there. Each slot is claimed by exactly one side through its state.
enum : uint8_t { SLOT_FREE, SLOT_AHEAD, SLOT_READY, SLOT_MINE };

struct AheadSlot {
    std::atomic<uint8_t> state{SLOT_FREE};
    bool ok = false; // written by the read-ahead before SLOT_READY
    bool unsupported = false;
    uint8_t bits = 0;
    ino_t ino = 0;
    struct timespec ctime {};
};

struct ReadAhead {
    std::shared_ptr<const DirListing> listing; // entries stay as they are while shared
    int dirfd = -1;                            // its own descriptor of the folder
    Fcb11 pattern{};
    uint8_t mask = 0;
    std::unique_ptr<AheadSlot[]> slots; // by position in find_order
    size_t count = 0;
    std::atomic<bool> cancelled{false};
    ~ReadAhead() {
        if (dirfd >= 0) close(dirfd);
    }
    // Runs in the read-ahead thread.
    void work() {
        for (size_t k = count; k-- > 0 && !cancelled.load(std::memory_order_relaxed);) {
            AheadSlot& a = slots[k];
            uint8_t expect = SLOT_FREE;
            if (!a.state.compare_exchange_strong(expect, SLOT_AHEAD, std::memory_order_acquire))
                return; // the search is here
            const DirEntry& e = listing->entries[listing->find_order[k]];
            struct stat st {};
            if (dosname_match(pattern, e.fcb) && (!e.is_dir || (mask & DOS_ATTR_DIRECTORY)) &&
                fstatat(dirfd, e.host.c_str(), &st, 0) == 0) {
                a.ino = st.st_ino;
                a.ctime = st.st_ctim;
                a.bits = read_bits(dirfd, listing->dir, e.host.c_str(), &a.unsupported);
                a.ok = true;
            }
            a.state.store(SLOT_READY, std::memory_order_release);
        }
    }
};

// The one read-ahead thread, started on first use where there are at least two cores. The newest
// search is served first.
class ReadAheadThread {
  public:
    // Null without a second core, and in a child forked from the process that has the thread.
    static ReadAheadThread* get() {
        if (fs_walk_threads() < 2) return nullptr;
        static ReadAheadThread t;
        return t.thread_.joinable() && t.owner_ == getpid() ? &t : nullptr;
    }
    void post(std::shared_ptr<ReadAhead> job) {
        {
            std::lock_guard<std::mutex> lk(m_);
            // Ended searches go, and so do the oldest waiting ones: each holds a descriptor.
            std::erase_if(jobs_, [](const std::shared_ptr<ReadAhead>& j) {
                return j->cancelled.load(std::memory_order_relaxed);
            });
            if (jobs_.size() >= kMaxWaiting) jobs_.erase(jobs_.begin());
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    ~ReadAheadThread() {
        if (!thread_.joinable()) return;
        if (owner_ != getpid()) {
            thread_.detach(); // not this process's thread, nor its lock
            return;
        }
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
            if (current_) current_->cancelled.store(true, std::memory_order_relaxed);
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    ReadAheadThread() {
        cpu_set_t cpus;
        if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) return;
        // Signals stay with the program's own threads.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            thread_ = std::thread([this] { loop(); });
            owner_ = getpid();
        } catch (const std::system_error&) {
            // No thread: searches read everything themselves.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    void loop() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            wake_.wait(lk, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            current_ = std::move(jobs_.back());
            jobs_.pop_back();
            ReadAhead* job = current_.get();
            lk.unlock();
            job->work();
            lk.lock();
            current_.reset();
        }
    }
    static constexpr size_t kMaxWaiting = 16;
    std::mutex m_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<ReadAhead>> jobs_;
    std::shared_ptr<ReadAhead> current_; // the one being read
    bool stop_ = false;
    pid_t owner_ = 0;
    std::thread thread_;
};

constexpr size_t kReadAheadMin = 32; // smaller folders do not repay the hand-over

} // namespace

uint8_t fs_read_bits(int dirfd, const std::string& dir, const char* name, bool* unsupported) {
    return read_bits(dirfd, dir, name, unsupported);
}

uint8_t fs_xattr_bits(const std::string& host, dev_t dev) {
    return xattr_bits(-1, host, nullptr, dev);
}

// DOS attribute bits of a host file whose status is `st`.
uint8_t fs_attr_of(const std::string& host, std::string_view name, const struct stat& st) {
    return dosattr_of_host(fs_xattr_bits(host, st.st_dev), st.st_mode, name);
}

struct DosFindState {
    std::shared_ptr<const DirListing> listing;
    Fcb11 pattern{};
    uint8_t mask = 0;
    uint16_t drive = 0;
    int dirfd = -1;
    std::shared_ptr<ReadAhead> ahead;
    std::shared_ptr<const AheadFolder> pre; // read ahead by the walk's pool: status and all
    // The folder as the walk names it ("C:\DIR\"), for a walk's listing; else empty.
    char walk_dir[128] = {};
    size_t walk_dir_len = 0;
    DosFindState() = default;
    DosFindState(const DosFindState&) = delete;
    DosFindState& operator=(const DosFindState&) = delete;
    ~DosFindState() { close_dir(); }
    void close_dir() {
        if (dirfd >= 0) close(dirfd);
        dirfd = -1;
        if (ahead) ahead->cancelled.store(true, std::memory_order_relaxed);
        ahead.reset();
    }
};

namespace {

// The walk's listing that gave the last entry: a look at a file in that folder (the search's
// size check of a program it met) goes through the listing's descriptor, not the whole path.
// Under fs_mutex(); the raw pointer only tells whether it changed.
std::weak_ptr<DosFindState> g_listing_now;
const DosFindState* g_listing_now_raw = nullptr;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

constexpr size_t kMaxDosPath = 127; // longest path DOS takes
constexpr size_t kMaxDosDir = 64;   // longest directory part, "\DIR\SUB"
const Fcb11 kDot = dosname_fcb(".");
const Fcb11 kDotDot = dosname_fcb("..");

void fill(DosFind* f, std::string_view name, uint8_t attr, const struct stat& st) {
    std::memset(f->name, 0, sizeof f->name);
    std::memcpy(f->name, name.data(), std::min(name.size(), sizeof f->name - 1));
    f->attrib = attr;
    f->size =
        S_ISDIR(st.st_mode) ? 0 : static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
    dos_pack_time(st.st_mtime, &f->time, &f->date);
    f->place = DosPlace{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// What the read-ahead found for position `k`, moved into the memo; the slot is the search's from
// now on.
void take_ahead(DosFindState& s, const DirListing& l, uint32_t k) {
    AheadSlot& a = s.ahead->slots[k];
    uint8_t st = SLOT_FREE;
    if (a.state.compare_exchange_strong(st, SLOT_MINE, std::memory_order_acquire)) return;
    while (st == SLOT_AHEAD) { // being read now: a matter of microseconds
        std::this_thread::yield();
        st = a.state.load(std::memory_order_acquire);
    }
    if (st != SLOT_READY) return;
    a.state.store(SLOT_MINE, std::memory_order_relaxed);
    if (!a.ok) return;
    if (a.unsupported) devices_without_xattrs().insert(l.dev);
    l.memo[l.find_order[k]] = AttrMemo{a.ino, a.ctime, a.bits, true};
}

// Starts the read-ahead of a new search, when the folder is large and has no memo yet.
void start_ahead(DosFindState& s) {
    const DirListing& l = *s.listing;
    if (l.memo.size() != l.entries.size()) l.memo.assign(l.entries.size(), AttrMemo{});
    const size_t n = l.find_order.size();
    if (n < kReadAheadMin || devices_without_xattrs().count(l.dev)) return;
    if (l.memo[l.find_order[n - 1]].valid) return; // read before
    ReadAheadThread* t = ReadAheadThread::get();
    if (!t) return;
    auto job = std::make_shared<ReadAhead>();
    job->dirfd = fcntl(s.dirfd, F_DUPFD_CLOEXEC, 0);
    if (job->dirfd < 0) return;
    job->listing = s.listing;
    job->pattern = s.pattern;
    job->mask = s.mask;
    job->slots = std::make_unique<AheadSlot[]>(n);
    job->count = n;
    s.ahead = job;
    t->post(std::move(job));
}

// Attributes of a listed entry; the extended attribute is read again only when the file's change
// time moved (setting it moves the change time).
uint8_t entry_attr(DosFindState& s, const DirListing& l, uint32_t k, const struct stat& st) {
    uint32_t idx = l.find_order[k];
    const DirEntry& e = l.entries[idx];
    if (l.memo.size() != l.entries.size()) l.memo.assign(l.entries.size(), AttrMemo{});
    AttrMemo& m = l.memo[idx];
    uint8_t bits;
    if (s.ahead && k < s.ahead->count) take_ahead(s, l, k);
    if (m.valid && m.ino == st.st_ino && m.ctime.tv_sec == st.st_ctim.tv_sec &&
        m.ctime.tv_nsec == st.st_ctim.tv_nsec) {
        bits = m.bits;
    } else {
        bits = xattr_bits(s.dirfd, l.dir, e.host.c_str(), st.st_dev);
        m = AttrMemo{st.st_ino, st.st_ctim, bits, true};
    }
    return dosattr_of_host(bits, st.st_mode, e.host);
}

// Steps to the next entry that matches; the position counts "." and ".." as 0 and 1.
int16_t advance(DosFind* f) {
    DosFindState& s = *f->state;
    const DirListing& l = *s.listing;
    const uint8_t hidden_bits = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    const uint32_t total = static_cast<uint32_t>(l.find_order.size()) + 2;
    while (f->pos < total && s.dirfd >= 0) {
        uint32_t pos = f->pos++;
        struct stat st {};
        // What was read ahead holds while the layer changes nothing (a caller may change files
        // of this folder between two calls); after a change each entry is looked at again.
        const bool pre = s.pre && s.pre->epoch == fs_epoch();
        if (pos < 2) {
            if (l.is_root || !(s.mask & DOS_ATTR_DIRECTORY)) continue;
            if (!dosname_match(s.pattern, pos == 0 ? kDot : kDotDot)) continue;
            if (pre) {
                const AheadStat& a = pos == 0 ? s.pre->dot : s.pre->dotdot;
                if (!a.ok) continue;
                st = a.to_stat();
            } else if (fstatat(s.dirfd, pos == 0 ? "." : "..", &st, 0) != 0) {
                continue;
            }
            fill(f, pos == 0 ? "." : "..", DOS_ATTR_DIRECTORY, st);
            return DOSERR_OK;
        }
        const uint32_t idx = l.find_order[pos - 2];
        const DirEntry& e = l.entries[idx];
        if (!dosname_match(s.pattern, e.fcb)) continue;
        if (e.is_dir && !(s.mask & DOS_ATTR_DIRECTORY)) continue;
        if (pre) {
            if (!s.pre->stats[idx].ok) continue;
            st = s.pre->stats[idx].to_stat();
        } else if (fstatat(s.dirfd, e.host.c_str(), &st, 0) != 0) {
            continue; // gone since the listing
        }
        if (S_ISDIR(st.st_mode) != e.is_dir) continue;
        uint8_t a = entry_attr(s, l, pos - 2, st);
        if ((a & hidden_bits) & ~s.mask) continue;
        fill(f, e.dos, a, st);
        if (s.walk_dir_len && (g_listing_now_raw != &s || g_listing_now.expired())) {
            g_listing_now = f->state;
            g_listing_now_raw = &s;
        }
        return DOSERR_OK;
    }
    // The folder and what was read ahead for it are done with: a walk's threads close and free
    // them (the listing itself stays: a call after the end still looks at it).
    if (s.dirfd >= 0 || s.pre) {
        if (s.ahead) s.ahead->cancelled.store(true, std::memory_order_relaxed);
        s.ahead.reset();
        fs_ahead_dispose(std::exchange(s.dirfd, -1), std::move(s.pre), l.entries.size());
        s.pre.reset();
    }
    return DOSERR_NO_MORE_FILES;
}

int16_t stat_path(const char* path, Resolved* r, struct stat* st) {
    int16_t rc = fs_resolve(path, false, r);
    if (rc) return rc;
    if (stat(r->host.c_str(), st) != 0) return DOSERR_FILE_NOT_FOUND;
    return DOSERR_OK;
}

std::string_view last_name(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return std::string_view(host).substr(slash == std::string::npos ? 0 : slash + 1);
}

// A file named in the folder the walk lists now, as the walk names that folder: its status read
// now through the listing's descriptor (one look, no walk of the path), and its attributes.
// False when the path is not such a name, or the folder changed since it was read (then the
// path is resolved as any other). Caller holds fs_mutex().
bool stat_in_listing(const char* path, struct stat* st, uint8_t* attr, int16_t* rc) {
    const std::shared_ptr<DosFindState> s = g_listing_now.lock();
    if (s == nullptr || s->dirfd < 0 || !s->listing || !s->pre) return false;
    std::string_view p(path);
    const std::string_view dir(s->walk_dir, s->walk_dir_len);
    // Paths too long for DOS, or in a folder too deep, fail as they do by resolution.
    if (p.size() <= dir.size() || p.size() > kMaxDosPath || dir.size() > 3 + kMaxDosDir ||
        p.substr(0, dir.size()) != dir)
        return false;
    std::string_view name = p.substr(dir.size());
    if (name.find_first_of("\\/") != std::string_view::npos || name == "." || name == "..")
        return false;
    const DirListing& l = *s->listing;
    // The layer changed nothing since, and the folder's status is the one it was read with:
    // its names still lead where the listing says.
    struct stat dst {};
    if (s->pre->epoch != fs_epoch() || fstat(s->dirfd, &dst) != 0 || dst.st_nlink == 0 ||
        !same_time(l.mtime, dst.st_mtim) || !same_time(l.ctime, dst.st_ctim) ||
        l.ino != dst.st_ino || l.dev != dst.st_dev)
        return false;
    std::string key;
    if (!dosname_component(name, &key, nullptr)) return false;
    const DirEntry* e = l.find_dos(key);
    if (e == nullptr) return false;
    if (fstatat(s->dirfd, e->host.c_str(), st, 0) != 0) {
        *rc = DOSERR_FILE_NOT_FOUND;
        return true;
    }
    *attr = dosattr_of_host(xattr_bits(s->dirfd, l.dir, e->host.c_str(), st->st_dev), st->st_mode,
                            e->host);
    *rc = DOSERR_OK;
    return true;
}

// The host status and DOS attributes of an existing path, as one counted DOS call. Caller holds
// fs_mutex().
int16_t stat_with_attr(const char* path, struct stat* st, uint8_t* attr) {
    if (int16_t e = dos_enter(fs_path_drive(path))) return e;
    if (int16_t rc = 0; stat_in_listing(path, st, attr, &rc)) return rc;
    Resolved r;
    if (int16_t rc = stat_path(path, &r, st)) return rc;
    *attr = fs_attr_of(r.host, r.comps.empty() ? "" : last_name(r.host), *st);
    return DOSERR_OK;
}

// A folder of the open walk named as the walk names it: what its threads read is handed over
// without resolving the path again. -1 when the walk does not have it; else as
// dos_find_first. Caller holds fs_mutex().
int16_t find_first_in_walk(const char* pattern, uint16_t attr_mask, DosFind* f) {
    std::string_view p(pattern);
    const size_t cut = p.find_last_of('\\');
    if (cut == std::string_view::npos || p.size() > kMaxDosPath) return -1;
    std::string_view pat = p.substr(cut + 1);
    if (pat.empty() || pat.find('/') != std::string_view::npos) return -1;
    auto s = std::make_shared<DosFindState>();
    s->pre = fs_ahead_claim(p.substr(0, cut + 1), &s->drive, &s->dirfd);
    if (!s->pre) return -1;
    s->walk_dir_len = cut + 1; // at most kMaxDosPath
    std::memcpy(s->walk_dir, p.data(), s->walk_dir_len);
    if (s->pre->no_xattrs) devices_without_xattrs().insert(s->pre->listing->dev);
    // A folder with sub-directories is cached: paths under it are resolved while the walk is
    // in them. One without is found while it is listed as the walk's last, and then not again.
    const DirListing& l = *s->pre->listing;
    const bool has_dirs = !l.find_order.empty() && l.entries[l.find_order[0]].is_dir;
    s->listing = has_dirs ? fs_listing_adopt(s->pre->listing) : s->pre->listing;
    if ((attr_mask & 0xFF) == DOS_ATTR_VOLUME) return DOSERR_NO_MORE_FILES;
    s->pattern = dosname_pattern(pat);
    s->mask = static_cast<uint8_t>(attr_mask);
    f->state = std::move(s);
    return advance(f);
}

} // namespace

int16_t dos_find_first(const char* pattern, uint16_t attr_mask, DosFind* f) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(pattern))) return dos_fail(e);
    if (!f) return dos_fail(DOSERR_INVALID_DATA);
    if (f->state) { // the last search's, freed by the walk's threads when small
        const size_t n = f->state->listing ? f->state->listing->entries.size() : 0;
        fs_ahead_dispose(-1, std::move(f->state), n);
    }
    f->state.reset();
    f->pos = 0;
    if (int16_t rc = find_first_in_walk(pattern, attr_mask, f); rc >= 0) {
        if (rc) return dos_fail(rc);
        return DOSERR_OK;
    }
    Resolved dir;
    std::string pat;
    int16_t rc = fs_resolve_pattern(pattern, &dir, &pat);
    if (rc == DOSERR_FILE_NOT_FOUND) rc = DOSERR_PATH_NOT_FOUND;
    if (rc) return dos_fail(rc);
    if (!dir.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
    int fd = open(dir.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return dos_fail(DOSERR_PATH_NOT_FOUND);
    auto s = std::make_shared<DosFindState>();
    s->dirfd = fd;
    const std::string& root = fs_drive_root(dir.drive);
    struct stat dst {};
    if (fstat(fd, &dst) == 0) s->pre = fs_ahead_take(dir.host, root, dir.comps.empty(), dst);
    if (s->pre && s->pre->no_xattrs) devices_without_xattrs().insert(s->pre->listing->dev);
    auto l = s->pre ? fs_listing_adopt(s->pre->listing)
                    : fs_listing(dir.host, root, dir.comps.empty(), fd);
    if (!l) return dos_fail(DOSERR_PATH_NOT_FOUND);
    if (pat.empty() || (attr_mask & 0xFF) == DOS_ATTR_VOLUME) return dos_fail(DOSERR_NO_MORE_FILES);
    s->listing = l;
    s->pattern = dosname_pattern(pat);
    s->mask = static_cast<uint8_t>(attr_mask);
    s->drive = dir.drive;
    if (!s->pre) start_ahead(*s);
    f->state = std::move(s);
    rc = advance(f);
    if (rc) return dos_fail(rc);
    return DOSERR_OK;
}

int16_t dos_find_next(DosFind* f) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (!f || !f->state) {
        dos_enter(0);
        return dos_fail(DOSERR_NO_MORE_FILES);
    }
    if (int16_t e = dos_enter(f->state->drive)) return dos_fail(e);
    int16_t rc = advance(f);
    if (rc) return dos_fail(rc);
    return DOSERR_OK;
}

int16_t dos_access(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(path))) return dos_fail(e);
    Resolved r;
    int16_t rc = fs_resolve(path, false, &r);
    if (rc) return dos_fail(rc);
    return DOSERR_OK;
}

int16_t dos_get_attr(const char* path, uint16_t* attr) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    struct stat st {};
    uint8_t a = 0;
    if (int16_t rc = stat_with_attr(path, &st, &a)) return dos_fail(rc);
    if (attr) *attr = a;
    return DOSERR_OK;
}

int16_t dos_stat(const char* path, DosStat* out) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    struct stat st {};
    uint8_t a = 0;
    if (int16_t rc = stat_with_attr(path, &st, &a)) return dos_fail(rc);
    if (out) {
        bool dir = S_ISDIR(st.st_mode);
        out->mode = static_cast<uint16_t>((dir ? DOS_S_IFDIR : DOS_S_IFREG) | DOS_S_IREAD |
                                          ((a & DOS_ATTR_READONLY) ? 0 : DOS_S_IWRITE));
        out->size = dir ? 0 : static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
        out->attr = a;
        dos_pack_time(st.st_mtime, &out->time, &out->date);
        out->place = DosPlace{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    return DOSERR_OK;
}
