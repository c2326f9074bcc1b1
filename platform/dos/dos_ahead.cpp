// The read-ahead of a tree walk: a small pool of threads reads the folders the walk will list
// (entries, status, attributes) in the walk's order, a bounded number ahead of it.
//
// The walk's order is depth first, sub-directories in listing order, so a folder's place in it
// is the path of sub-directory positions from the root; comparing those paths as sequences gives
// the order. A folder becomes readable once its parent has been read (its sub-directories are
// known then); the threads always take the readable folder that comes first. When the walk lists
// a folder, everything before it that was not used is dropped: the walk never goes back.
//
// The threads touch no state of the path services; a folder read ahead is handed over only when
// the folder's status is still the one it was read with and the layer has changed nothing since,
// so find first / find next give what they would give reading alone.
#include "platform/dos/dos_attr.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

std::atomic<uint64_t> g_epoch{0};

constexpr int kMaxThreads = 8;              // more does not repay on one disk
constexpr size_t kHeldPerThread = 4;        // listings held ahead of the walk, per thread
constexpr size_t kMaxHeldEntries = 1 << 16; // and their entries together, at most
constexpr size_t kMaxDirPart = 64;          // DOS refuses longer directory parts

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

using Key = std::vector<uint32_t>;

struct Node {
    std::string host;
    Key key;
    bool is_root = false;
    size_t dos_len = 0; // length of its DOS path without the drive ("\A\B"; 0 for the root)
    enum State { READABLE, READING, READ } state = READABLE;
    bool dropped = false; // behind the walk while being read
    std::shared_ptr<AheadFolder> result;
};

constexpr size_t kChunk = 256; // entries of a large folder read as one piece

// The status and attributes of entries [from, to) of a folder being read, open as `fd`.
void read_entries(int fd, const std::string& host, AheadFolder& r, size_t from, size_t to,
                  bool* no_xattrs) {
    DirListing& l = *r.listing;
    for (size_t i = from; i < to; ++i) {
        const DirEntry& e = l.entries[i];
        AheadStat& a = r.stats[i];
        a.ok = fstatat(fd, e.host.c_str(), &a.st, 0) == 0;
        if (!a.ok || S_ISDIR(a.st.st_mode) != e.is_dir) continue;
        uint8_t bits = 0;
        if (!*no_xattrs) bits = fs_read_bits(fd, host, e.host.c_str(), no_xattrs);
        l.memo[i] = AttrMemo{a.st.st_ino, a.st.st_ctim, bits, true};
    }
}

// A large folder whose entries several threads read, a piece at a time.
struct Pieces {
    int fd = -1;
    const std::string* host = nullptr;
    AheadFolder* r = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0}; // first entry not yet claimed
    std::atomic<bool> no_xattrs{false};
    int users = 0; // helping threads, under the pool's lock

    bool left() const { return next.load(std::memory_order_relaxed) < count; }
    void run() {
        for (;;) {
            size_t from = next.fetch_add(kChunk, std::memory_order_relaxed);
            if (from >= count) return;
            bool nx = no_xattrs.load(std::memory_order_relaxed);
            read_entries(fd, *host, *r, from, std::min(count, from + kChunk), &nx);
            if (nx) no_xattrs.store(true, std::memory_order_relaxed);
        }
    }
};

class WalkAhead {
  public:
    WalkAhead(const std::string& root_host, const std::string& drive_root, bool is_root,
              size_t dos_len, uint8_t mask, int threads)
        : drive_root_(drive_root), mask_(mask),
          max_held_(kHeldPerThread * static_cast<size_t>(threads)), helpers_(threads - 1) {
        auto n = std::make_unique<Node>();
        n->host = root_host;
        n->is_root = is_root;
        n->dos_len = dos_len;
        struct stat st {};
        if (stat(root_host.c_str(), &st) == 0) planned_.insert({st.st_dev, st.st_ino});
        readable_.emplace(n->key, n.get());
        nodes_.emplace(root_host, std::move(n));
        // Signals stay with the program's own threads.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            for (int i = 1; i < threads; ++i)
                threads_.emplace_back([this] {
                    pthread_setname_np(pthread_self(), "tvfc-walk");
                    work();
                });
        } catch (const std::system_error&) {
            // Fewer threads: the walk reads what they do not.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~WalkAhead() {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // The folder's result once read (by the walk itself if no thread has started it). `consume`:
    // the walk lists it now, so it and everything before it are dropped.
    std::shared_ptr<const AheadFolder> take(const std::string& host, const std::string& root,
                                            bool is_root, const struct stat& st, bool consume) {
        std::unique_lock<std::mutex> lk(m_);
        auto it = nodes_.find(host);
        if (it == nodes_.end() || root != drive_root_) return nullptr;
        Node* n = it->second.get();
        if (n->state == Node::READABLE) {
            // The threads have not got here: the walk reads it itself, and plans what follows.
            readable_.erase(n->key);
            n->state = Node::READING;
            lk.unlock();
            auto r = read_folder(n->host, n->is_root);
            lk.lock();
            finish(n, std::move(r));
        }
        while (n->state != Node::READ) {
            // Being read by a pool thread: rather than wait, help with what comes next.
            if (help_one(lk, false)) continue;
            walk_waits_ = true;
            done_.wait(lk);
            walk_waits_ = false;
        }
        std::shared_ptr<AheadFolder> r = n->result;
        if (!consume) {
            lk.unlock();
            return valid(r, is_root, st) ? r : nullptr;
        }
        Key key = n->key;
        release(n);
        nodes_.erase(host);
        // Everything before this folder in the walk's order is behind the walk now.
        while (!readable_.empty() && readable_.begin()->first < key) {
            std::string gone = readable_.begin()->second->host;
            readable_.erase(readable_.begin());
            nodes_.erase(gone);
        }
        while (!read_.empty() && read_.begin()->first < key) {
            Node* old = read_.begin()->second;
            std::string gone = old->host;
            release(old);
            nodes_.erase(gone);
        }
        for (Node* busy : reading_)
            if (busy->key < key) busy->dropped = true;
        lk.unlock();
        work_.notify_one(); // a listing less is held
        return valid(r, is_root, st) ? r : nullptr;
    }

  private:
    // Reads one folder; touches no state of the path services. A large folder's entries are
    // shared out to the threads that have nothing else to do. Called without the lock.
    std::shared_ptr<AheadFolder> read_folder(const std::string& host, bool is_root) {
        auto r = std::make_shared<AheadFolder>();
        r->epoch = fs_epoch();
        int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        alignas(8) thread_local char buf[32768];
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            r->listing = fs_build_listing(host, drive_root_, is_root, st, fd, buf, sizeof buf);
        if (!r->listing) {
            close(fd);
            return nullptr;
        }
        const size_t n = r->listing->entries.size();
        r->stats.resize(n);
        r->listing->memo.assign(n, AttrMemo{});
        if (n < 2 * kChunk || helpers_ < 1) {
            read_entries(fd, host, *r, 0, n, &r->no_xattrs);
        } else {
            Pieces p;
            p.fd = fd;
            p.host = &host;
            p.r = r.get();
            p.count = n;
            std::unique_lock<std::mutex> lk(m_);
            pieces_.push_back(&p);
            lk.unlock();
            work_.notify_all();
            p.run();
            lk.lock();
            std::erase(pieces_, &p);
            pieces_done_.wait(lk, [&] { return p.users == 0; });
            r->no_xattrs = p.no_xattrs.load(std::memory_order_relaxed);
        }
        r->dot.ok = fstatat(fd, ".", &r->dot.st, 0) == 0;
        r->dotdot.ok = fstatat(fd, "..", &r->dotdot.st, 0) == 0;
        close(fd);
        return r;
    }

    Pieces* pieces_left() const {
        for (Pieces* p : pieces_)
            if (p->left()) return p;
        return nullptr;
    }
    bool may_read() const {
        return !readable_.empty() && held_ < max_held_ && held_entries_ < kMaxHeldEntries;
    }

    // One piece of work, with the lock held on entry and exit: pieces of a large folder first,
    // else the readable folder that comes first in the walk. False when there was none.
    bool help_one(std::unique_lock<std::mutex>& lk, bool pool_thread) {
        if (Pieces* p = pieces_left()) {
            ++p->users;
            lk.unlock();
            p->run();
            lk.lock();
            if (--p->users == 0) pieces_done_.notify_all();
            return true;
        }
        if (!may_read()) return false;
        Node* n = readable_.begin()->second;
        readable_.erase(readable_.begin());
        n->state = Node::READING;
        if (pool_thread) reading_.insert(n);
        lk.unlock();
        auto r = read_folder(n->host, n->is_root);
        lk.lock();
        if (pool_thread) reading_.erase(n);
        if (n->dropped) {
            std::string gone = n->host;
            nodes_.erase(gone);
            return true;
        }
        finish(n, std::move(r));
        return true;
    }

    // Read with the folder's status now and nothing changed by the layer since.
    static bool valid(const std::shared_ptr<AheadFolder>& r, bool is_root, const struct stat& st) {
        if (!r || !r->listing || r->epoch != fs_epoch() || is_root != r->listing->is_root)
            return false;
        const DirListing& l = *r->listing;
        return same_time(l.mtime, st.st_mtim) && same_time(l.ctime, st.st_ctim) &&
               l.ino == st.st_ino && l.dev == st.st_dev;
    }

    // Runs in each pool thread.
    void work() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            work_.wait(lk, [&] { return stop_ || pieces_left() || may_read(); });
            if (stop_) return;
            help_one(lk, true);
        }
    }

    // A folder is read: it waits for the walk, and its sub-directories become readable.
    void finish(Node* n, std::shared_ptr<AheadFolder> r) {
        n->state = Node::READ;
        n->result = r;
        read_.emplace(n->key, n);
        held_ += 1;
        held_entries_ += r && r->listing ? r->listing->entries.size() : 0;
        size_t planned = r && r->listing ? plan_children(*n, *r) : 0;
        if (walk_waits_) done_.notify_one();
        if (planned > 1)
            work_.notify_all();
        else if (planned == 1)
            work_.notify_one();
    }

    // Drops what a read folder holds.
    void release(Node* n) {
        if (n->state != Node::READ) return;
        read_.erase(n->key);
        held_ -= 1;
        if (n->result && n->result->listing) held_entries_ -= n->result->listing->entries.size();
        n->result.reset();
    }

    // The sub-directories the walk will enter, as find first / find next will show them.
    size_t plan_children(const Node& n, const AheadFolder& r) {
        const DirListing& l = *r.listing;
        if (n.dos_len > kMaxDirPart) return 0; // the walk cannot list them
        const uint8_t refused = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
        uint32_t k = 0;
        for (uint32_t idx : l.find_order) {
            const DirEntry& e = l.entries[idx];
            if (!e.is_dir) break; // directories come first
            const AheadStat& a = r.stats[idx];
            if (!a.ok || !S_ISDIR(a.st.st_mode) || !l.memo[idx].valid) continue;
            uint8_t attr = dosattr_of_host(l.memo[idx].bits, a.st.st_mode, e.host);
            if ((attr & refused) & ~mask_) continue;
            if (!planned_.insert({a.st.st_dev, a.st.st_ino}).second) continue;
            auto c = std::make_unique<Node>();
            c->host = n.host == "/" ? "/" + e.host : n.host + "/" + e.host;
            c->key = n.key;
            c->key.push_back(k++);
            c->dos_len = n.dos_len + 1 + e.dos.size();
            if (nodes_.count(c->host)) continue;
            readable_.emplace(c->key, c.get());
            nodes_.emplace(c->host, std::move(c));
        }
        return k;
    }

    const std::string drive_root_;
    const uint8_t mask_;
    const size_t max_held_;
    const int helpers_; // pool threads asked for (fewer may have started)
    std::mutex m_;
    std::condition_variable work_, done_;
    std::unordered_map<std::string, std::unique_ptr<Node>> nodes_; // by host path
    std::map<Key, Node*> readable_;
    std::map<Key, Node*> read_;
    std::set<Node*> reading_;     // being read by a pool thread
    std::vector<Pieces*> pieces_; // large folders being read, shared out
    std::condition_variable pieces_done_;
    std::set<std::pair<dev_t, ino_t>> planned_; // folders planned, by where they live
    size_t held_ = 0;
    size_t held_entries_ = 0;
    bool stop_ = false;
    bool walk_waits_ = false; // the walk waits for a folder being read
    std::vector<std::thread> threads_;
};

// The open walk; touched under fs_mutex().
std::unique_ptr<WalkAhead> g_walk;
int g_walk_depth = 0;

} // namespace

uint64_t fs_epoch() {
    return g_epoch.load(std::memory_order_acquire);
}

void fs_changed() {
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

int fs_walk_threads() {
    int asked = plat_profile().threads;
    if (asked > 0) return std::min(asked, kMaxThreads);
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) cores = std::min(cores, CPU_COUNT(&cpus));
    return std::clamp(cores, 1, kMaxThreads);
}

std::shared_ptr<const AheadFolder> fs_ahead_take(const std::string& host, const std::string& root,
                                                 bool is_root, const struct stat& st) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (!g_walk) return nullptr;
    return g_walk->take(host, root, is_root, st, true);
}

std::shared_ptr<DirListing> fs_ahead_listing(const std::string& host, const std::string& root,
                                             bool is_root, const struct stat& st) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (!g_walk) return nullptr;
    auto r = g_walk->take(host, root, is_root, st, false);
    return r ? r->listing : nullptr;
}

void dos_walk_begin(const char* dir, uint16_t attr_mask) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (g_walk_depth++ > 0) return; // a walk inside a walk reads for itself
    int threads = fs_walk_threads();
    if (threads < 2) return;
    std::string pattern = std::string(dir ? dir : "") + "*.*";
    Resolved r;
    std::string pat;
    if (fs_resolve_pattern(pattern.c_str(), &r, &pat) != DOSERR_OK || !r.is_dir) return;
    size_t dos_len = r.comps.empty() ? 0 : r.dos().size() - 2;
    g_walk =
        std::make_unique<WalkAhead>(r.host, fs_drive_root(r.drive), r.comps.empty(), dos_len,
                                    static_cast<uint8_t>(attr_mask | DOS_ATTR_DIRECTORY), threads);
}

void dos_walk_end() {
    std::unique_ptr<WalkAhead> done;
    {
        std::lock_guard<std::recursive_mutex> lock(fs_mutex());
        if (g_walk_depth == 0 || --g_walk_depth > 0) return;
        done = std::move(g_walk);
    }
    // The threads end outside the lock; they never take it.
}
