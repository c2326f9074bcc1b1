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
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

std::atomic<uint64_t> g_epoch{0};

constexpr int kMaxThreads = 10;             // more does not repay on one disk
constexpr size_t kHeldPerThread = 12;       // listings held ahead of the walk, per thread
constexpr size_t kMaxHeldEntries = 1 << 13; // and their entries together, at most
constexpr size_t kMaxDirPart = 64;          // DOS refuses longer directory parts
constexpr int kMaxLargeReading = 4;         // large folders being read at once, at most
constexpr off_t kLargeFolder = 8192;        // a folder's size in bytes above which it is large
constexpr int kSpins = 2000;                // looks at the pool's lock before sleeping on it

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The positions, four bytes each, highest first: comparing keys as byte strings compares the
// paths, and a folder a few levels down needs no storage of its own.
using Key = std::string;

void key_append(Key& key, uint32_t pos) {
    for (int shift = 24; shift >= 0; shift -= 8)
        key.push_back(static_cast<char>((pos >> shift) & 0xFF));
}

struct Node {
    std::string host;
    std::string dos; // the folder as the walk names it ("C:\DIR\"); "" when it names no drive
    Key key;
    bool is_root = false;
    size_t dos_len = 0;  // length of its DOS path without the drive ("\A\B"; 0 for the root)
    bool has_up = false; // `up` is the status of its ".." (the folder it was met in)
    AheadStat up;
    AheadStat self; // its status as the folder it was met in found it (not ok for the root)
    enum State { READABLE, READING, READ } state = READABLE;
    std::atomic<bool> read{false}; // state is READ: the walk may look without the lock
    bool dropped = false;          // behind the walk while being read
    std::shared_ptr<AheadFolder> result;
};

// What a search is done with (its folder's descriptor, its listing), closed and freed by a pool
// thread rather than the walk's: the memory came from the pool threads' allocators, and the walk
// thread is the one all the others wait for.
struct Disposal {
    int fd = -1;
    std::shared_ptr<const void> ref;
    Disposal(int f, std::shared_ptr<const void> r) : fd(f), ref(std::move(r)) {}
    Disposal(Disposal&& o) noexcept : fd(std::exchange(o.fd, -1)), ref(std::move(o.ref)) {}
    Disposal& operator=(Disposal&&) = delete;
    ~Disposal() {
        if (fd >= 0) close(fd);
    }
};
constexpr size_t kMaxPending = 16;         // disposals waiting, at most
constexpr size_t kMaxDisposedEntries = 64; // larger folders are freed at once: memory stays bounded

// Looks names up by std::string_view too.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

using NodeMap = std::unordered_map<std::string_view, std::unique_ptr<Node>, NameHash>;
using DosMap = std::unordered_map<std::string_view, Node*, NameHash>;
using OrderMap = std::map<Key, Node*>;
using Children = std::vector<std::unique_ptr<Node>>;

// A node with its entries of the pool's maps, out of them: made or destroyed without the lock,
// put in or taken out under it (the maps' own storage moves, nothing is allocated).
struct Held {
    NodeMap::node_type node; // owns the node
    DosMap::node_type dos;
    OrderMap::node_type order;
};
constexpr size_t kMaxGone = 256; // nodes forgotten that wait for a pool thread, at most
constexpr size_t kReady = 8;     // folders the walk takes out of the pool at once, at most

constexpr size_t kChunk = 256; // entries of a large folder read as one piece

// The status and attributes of entries [from, to) of a folder being read, open as `fd`.
void read_entries(int fd, const std::string& host, AheadFolder& r, size_t from, size_t to,
                  bool* no_xattrs) {
    DirListing& l = *r.listing;
    for (size_t i = from; i < to; ++i) {
        const DirEntry& e = l.entries[i];
        AheadStat& a = r.stats[i];
        struct stat st {};
        a.ok = fstatat(fd, e.host.c_str(), &st, 0) == 0;
        if (!a.ok) continue;
        a.set(st);
        if (S_ISDIR(st.st_mode) != e.is_dir) continue;
        uint8_t bits = 0;
        if (!*no_xattrs) bits = fs_read_bits(fd, host, e.host.c_str(), no_xattrs);
        l.memo[i] = AttrMemo{st.st_ino, st.st_ctim, bits, true};
    }
}

// The pool's lock. Held for short spells by many threads: a thread that finds it taken watches
// it (without writing, so the holder keeps its cache line) for a while before sleeping on it,
// since a thread put to sleep and woken for each would cost more than the work.
class PoolLock {
  public:
    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            if (state_.load(std::memory_order_relaxed) == 0 && try_lock()) return;
            pause();
        }
        while (state_.exchange(2, std::memory_order_acquire) != 0)
            state_.wait(2, std::memory_order_relaxed);
    }
    bool try_lock() {
        int free = 0;
        return state_.compare_exchange_strong(free, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

  private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<int> state_{0}; // 0 free, 1 held, 2 held with a thread asleep on it
};
using PoolGuard = std::unique_lock<PoolLock>;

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

// The cores this process may run on.
int usable_cores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) cores = std::min(cores, CPU_COUNT(&cpus));
    return std::max(cores, 1);
}

class WalkAhead {
  public:
    // `dos_root`: the walk's root as given ("C:\"), or "" when it names no drive. With
    // `threads` 1 nothing is read ahead: the walk reads each folder as it lists it.
    WalkAhead(const std::string& root_host, const std::string& dos_root, uint16_t drive,
              const std::string& drive_root, bool is_root, size_t dos_len, uint8_t mask,
              int threads, bool recheck)
        : drive_(drive), drive_root_(drive_root), mask_(mask), recheck_(recheck),
          max_held_(kHeldPerThread * static_cast<size_t>(threads)), helpers_(threads - 1),
          walk_reads_(threads < 3 || usable_cores() <= threads) {
        auto n = std::make_unique<Node>();
        n->host = root_host;
        n->dos = dos_root;
        n->is_root = is_root;
        n->dos_len = dos_len;
        readable_.emplace(n->key, n.get());
        Node* root = n.get();
        if (!root->dos.empty()) by_dos_.emplace(root->dos, root);
        nodes_.emplace(root->host, std::move(n));
        if (threads < 2) return;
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
            std::lock_guard<PoolLock> lk(m_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        trash_.clear();
        pending_.clear();
    }

    // Closes `fd` and drops `ref` in a pool thread, soon. Called by the walk (under fs_mutex()).
    void dispose(int fd, std::shared_ptr<const void> ref, size_t entries) {
        if (threads_.empty() || entries > kMaxDisposedEntries || pending_.size() >= kMaxPending) {
            std::vector<Disposal> now = std::move(pending_); // done here, now
            pending_.clear();
            if (fd >= 0) close(fd);
            return;
        }
        pending_.emplace_back(fd, std::move(ref));
    }

    // The folder's result once read (by the walk itself if no thread has started it). `consume`:
    // the walk lists it now, so it and everything before it are dropped.
    std::shared_ptr<const AheadFolder> take(const std::string& host, const std::string& root,
                                            bool is_root, const struct stat& st, bool consume) {
        if (root != drive_root_) return nullptr;
        for (size_t j = ready_at_; j < ready_.size(); ++j) {
            if (ready_[j].held.node.mapped()->host != host) continue;
            std::shared_ptr<AheadFolder> r = consume ? claim_ready_at(j) : ready_[j].result;
            return valid(r, is_root, st) ? r : nullptr;
        }
        PoolGuard lk(m_);
        auto it = nodes_.find(host);
        if (it == nodes_.end()) {
            // The folder listed last (a look at a file in it while it is listed).
            if (consume || !recent_ || recent_host_ != host) return nullptr;
            std::shared_ptr<AheadFolder> r = recent_;
            lk.unlock();
            return valid(r, is_root, st) ? r : nullptr;
        }
        std::shared_ptr<AheadFolder> r = result_of(lk, it->second.get(), consume);
        const bool wake = consume && refill();
        sweep();
        lk.unlock();
        walk_gone_.clear();
        if (wake) work_.notify_one(); // it wakes the next
        return valid(r, is_root, st) ? r : nullptr;
    }

    // The folder the walk names `dos_dir`, consumed, when its host path still leads to it as it
    // was read; `*fd` becomes the caller's. One of those taken out of the pool with the last
    // claim (take_ready) is claimed without the pool's lock.
    std::shared_ptr<const AheadFolder> claim(std::string_view dos_dir, uint16_t* drive, int* fd) {
        for (size_t j = ready_at_; j < ready_.size(); ++j) {
            if (ready_[j].held.node.mapped()->dos != dos_dir) continue;
            const bool is_root = ready_[j].held.node.mapped()->is_root;
            recent_dos_.assign(dos_dir);
            recent_host_.assign(ready_[j].held.node.mapped()->host);
            recent_ = claim_ready_at(j);
            return hand_over(recent_, is_root, false, drive, fd);
        }
        PoolGuard lk(m_);
        auto it = by_dos_.find(dos_dir);
        if (it != by_dos_.end() || !recent_ || recent_dos_ != dos_dir) drop_ready();
        if (it == by_dos_.end()) {
            // The folder listed last, listed again (a listing with another pattern beside the
            // walk's own): what was read serves again while it holds.
            if (!recent_ || recent_dos_ != dos_dir) return nullptr;
            std::shared_ptr<AheadFolder> r = recent_;
            const std::string host = recent_host_;
            lk.unlock();
            if (fs_drive_root(drive_) != drive_root_) return nullptr;
            *fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (*fd >= 0 && fstat(*fd, &st) == 0 && valid(r, r->listing->is_root, st)) {
                *drive = drive_;
                return r;
            }
            if (*fd >= 0) close(*fd);
            *fd = -1;
            return nullptr;
        }
        Node* n = it->second;
        const bool is_root = n->is_root;
        bool fresh = false; // read just now, by the walk itself
        std::shared_ptr<AheadFolder> r = result_of(lk, n, true, &fresh);
        recent_ = r;
        recent_dos_.assign(dos_dir); // in the strings' own room: nothing allocated under the lock
        recent_host_.assign(n->host);
        take_ready();
        const bool wake = refill();
        sweep();
        if (trash_.size() >= kMaxPending) walk_trash_.swap(trash_); // the pool is behind
        for (Disposal& d : pending_)
            trash_.push_back(std::move(d));
        pending_.clear();
        lk.unlock();
        walk_gone_.clear();
        walk_results_.clear();
        walk_trash_.clear();
        if (wake) work_.notify_one(); // it wakes the next
        return hand_over(r, is_root, fresh, drive, fd);
    }

    // `r`, claimed, with its descriptor, when its folder is still as it was read (see claim).
    std::shared_ptr<const AheadFolder> hand_over(const std::shared_ptr<AheadFolder>& r,
                                                 bool is_root, bool fresh, uint16_t* drive,
                                                 int* fd) {
        if (!r || r->fd < 0 || fs_drive_root(drive_) != drive_root_) return nullptr;
        struct stat st {};
        if (fresh || !recheck_) {
            // Its status now (read just now), or as read (the caller changes nothing on the
            // host but through DOS, which the epoch tells): no need to look again.
            st.st_mtim = r->listing->mtime;
            st.st_ctim = r->listing->ctime;
            st.st_ino = r->listing->ino;
            st.st_dev = r->listing->dev;
        } else if (fstat(r->fd, &st) != 0 || st.st_nlink == 0) {
            // Its status through the descriptor: a folder moved or removed on the host since
            // it was read has a new change time (or no links), and is read again by its path.
            return nullptr;
        }
        if (!valid(r, is_root, st)) return nullptr;
        *drive = drive_;
        *fd = std::exchange(r->fd, -1);
        return r;
    }

  private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // The folders next in the walk's order, taken out of the pool together while they are read
    // already and small (what a large one holds goes back to the window only when it is
    // claimed). The walk then claims them one by one without the pool's lock: it is the lock's
    // busiest user, and on 15 cores waited for it a quarter of its time. Lock held.
    void take_ready() {
        ready_.clear();
        ready_at_ = 0;
        while (ready_.size() < kReady && !read_.empty()) {
            Node* m = read_.begin()->second;
            if (!readable_.empty() && readable_.begin()->first < m->key) break;
            if (std::any_of(reading_.begin(), reading_.end(),
                            [&](const Node* b) { return b->key < m->key; }))
                break;
            if (!m->result || !m->result->listing ||
                m->result->listing->entries.size() > kMaxDisposedEntries)
                break;
            Held h = forget(m);
            std::shared_ptr<AheadFolder> r = std::move(m->result);
            ready_.push_back(Ready{std::move(h), std::move(r)});
        }
    }
    // The one at `j` claimed, those before it passed over by the walk. Under fs_mutex().
    std::shared_ptr<AheadFolder> claim_ready_at(size_t j) {
        std::shared_ptr<AheadFolder> r = std::move(ready_[j].result);
        for (size_t i = ready_at_; i < j; ++i)
            ready_[i].result.reset();
        ready_at_ = j + 1;
        return r;
    }
    // Those not claimed are behind the walk, or not wanted. Lock held; they go after it.
    void drop_ready() {
        for (size_t i = ready_at_; i < ready_.size(); ++i)
            if (ready_[i].result) walk_results_.push_back(std::move(ready_[i].result));
        for (Ready& q : ready_)
            walk_gone_.push_back(std::move(q.held));
        ready_.clear();
        ready_at_ = 0;
    }

    // The result of `n`, read by the walk if no thread has started it; with `consume` the node
    // and everything before it in the walk's order are dropped. Lock held on entry and exit.
    std::shared_ptr<AheadFolder> result_of(PoolGuard& lk, Node* n, bool consume,
                                           bool* fresh = nullptr) {
        if (n->state == Node::READABLE) {
            // The threads have not got here: the walk reads it itself, and plans what follows.
            OrderMap::node_type entry = readable_.extract(n->key);
            n->state = Node::READING;
            lk.unlock();
            auto r = read_folder(*n);
            std::vector<Held>& planned = prepare(plan_children(*n, r.get()));
            lk.lock();
            finish(n, std::move(r), planned, std::move(entry));
            if (fresh) *fresh = true;
        }
        while (n->state != Node::READ) {
            // Being read by a pool thread: a matter of microseconds. The walk helps meanwhile,
            // with the pieces of a large folder, and where it has no core of its own with the
            // next readable folder: a wait would leave its core idle (on 4 cores one in four
            // of them). With cores to spare it gained nothing and held one more folder.
            if (help_one(lk, walk_reads_)) continue;
            lk.unlock();
            for (int i = 0; i < kSpins && !n->read.load(std::memory_order_acquire); ++i)
                pause();
            lk.lock();
            if (n->state == Node::READ) break;
            walk_waits_ = true;
            done_.wait(lk);
            walk_waits_ = false;
        }
        std::shared_ptr<AheadFolder> r = n->result;
        if (!consume) return r;
        Key key = n->key;
        gone_.push_back(forget(n));
        // What was read is the walk's from now on: the node waiting for a pool thread to
        // destroy it does not hold it too.
        n->result.reset();
        // Everything before this folder in the walk's order is behind the walk now. What a
        // large folder read for nothing holds goes at once, so memory stays within the window.
        while (!readable_.empty() && readable_.begin()->first < key)
            gone_.push_back(forget(readable_.begin()->second));
        while (!read_.empty() && read_.begin()->first < key) {
            Node* old = read_.begin()->second;
            const bool large = old->result && old->result->listing &&
                               old->result->listing->entries.size() > kMaxDisposedEntries;
            (large ? walk_gone_ : gone_).push_back(forget(old));
        }
        for (Node* busy : reading_)
            if (busy->key < key) busy->dropped = true;
        return r;
    }

    // Idle threads are woken once a quarter of the listings held ahead have been used, not for
    // each one: they then read on until the window is full again, and a walk that is slower
    // than its readers costs no wake-up per folder. The rest of the window covers the time a
    // woken thread takes to run.
    bool refill() const {
        return idle_ > 0 && held_ <= low_water() && may_read();
    }
    size_t low_water() const {
        return max_held_ * 3 / 4;
    }

    // Takes a node out of the maps; it and what it read go when the entries returned are
    // destroyed, which is done without the lock. Lock held.
    Held forget(Node* n) {
        Held h;
        if (n->state == Node::READ) {
            h.order = read_.extract(n->key);
            held_ -= 1;
            if (n->result && n->result->listing)
                held_entries_ -= n->result->listing->entries.size();
        } else if (n->state == Node::READABLE) {
            h.order = readable_.extract(n->key);
        }
        if (!n->dos.empty()) {
            auto d = by_dos_.find(n->dos);
            if (d != by_dos_.end() && d->second == n) h.dos = by_dos_.extract(d);
        }
        h.node = nodes_.extract(n->host);
        return h;
    }

    // What the walk forgot, destroyed by a pool thread; by the walk itself (after its lock)
    // when there is none, or when the pool is behind. Lock held.
    void sweep() {
        if (!threads_.empty() && gone_.size() < kMaxGone) return;
        for (Held& h : gone_)
            walk_gone_.push_back(std::move(h));
        gone_.clear();
    }

    // Reads one folder; touches no state of the path services. A large folder's entries are
    // shared out to the threads that have nothing else to do. Called without the lock. The
    // folder stays open in the result for the search that lists it.
    std::shared_ptr<AheadFolder> read_folder(const Node& node) {
        const std::string& host = node.host;
        const bool is_root = node.is_root;
        auto r = std::make_shared<AheadFolder>();
        r->epoch = fs_epoch();
        r->fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (r->fd < 0) return nullptr;
        const int fd = r->fd;
        // Its status: as the folder it was met in found it, just before (a change since is
        // a change after that status, and a later look tells it); the root is looked at.
        struct stat st {};
        if (node.self.ok) {
            st = node.self.to_stat();
        } else if (fstat(fd, &st) != 0) {
            return nullptr;
        }
        // Each thread's, and resident once filled: 8 KB are a few calls more for a folder of a
        // thousand entries, and 0.4 MB less at the peak with 10 threads than 32 KB were.
        alignas(8) thread_local char buf[8192];
        if (S_ISDIR(st.st_mode))
            r->listing = fs_build_listing(host, drive_root_, is_root, st, fd, buf, sizeof buf);
        if (!r->listing) return nullptr;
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
            PoolGuard lk(m_);
            pieces_.push_back(&p);
            if (idle_ > 0) work_.notify_all();
            lk.unlock();
            p.run();
            lk.lock();
            std::erase(pieces_, &p);
            pieces_done_.wait(lk, [&] { return p.users == 0; });
            r->no_xattrs = p.no_xattrs.load(std::memory_order_relaxed);
        }
        // "." is the folder itself.
        r->dot.ok = true;
        r->dot.set(st);
        // ".." is the folder it was met in, unless a host link led here.
        if (node.has_up) {
            r->dotdot = node.up;
        } else {
            struct stat up {};
            r->dotdot.ok = fstatat(fd, "..", &up, 0) == 0;
            if (r->dotdot.ok) r->dotdot.set(up);
        }
        return r;
    }

    Pieces* pieces_left() const {
        for (Pieces* p : pieces_)
            if (p->left()) return p;
        return nullptr;
    }
    bool may_read() const {
        return !readable_.empty() && held_ < max_held_ && held_entries_ < kMaxHeldEntries &&
               (large_reading_ < kMaxLargeReading || !large(*readable_.begin()->second));
    }
    // A folder of many entries by the size its parent found for it (about 32 bytes an entry,
    // more than 300 or so): a thread reading one holds its entries outside the window until done.
    static bool large(const Node& n) {
        return n.self.ok && n.self.size > kLargeFolder;
    }

    // One piece of work, with the lock held on entry and exit: pieces of a large folder first,
    // else (with `folders`) the readable folder that comes first in the walk. False when there
    // was none.
    bool help_one(PoolGuard& lk, bool folders) {
        if (Pieces* p = pieces_left()) {
            ++p->users;
            lk.unlock();
            p->run();
            lk.lock();
            if (--p->users == 0) pieces_done_.notify_all();
            return true;
        }
        if (!folders || !may_read()) return false;
        // Its entry in the order goes with it, to be its entry among the read ones: nothing is
        // allocated or freed under the lock for it.
        OrderMap::node_type entry = readable_.extract(readable_.begin());
        Node* n = entry.mapped();
        n->state = Node::READING;
        reading_.push_back(n);
        const bool is_large = large(*n);
        large_reading_ += is_large;
        lk.unlock();
        auto r = read_folder(*n);
        std::vector<Held>& planned = prepare(plan_children(*n, r.get()));
        lk.lock();
        std::erase(reading_, n);
        large_reading_ -= is_large;
        if (is_large && idle_ > 0) work_.notify_one(); // another large folder may be begun
        if (n->dropped) {
            Held h = forget(n);
            h.order = std::move(entry);
            gone_.push_back(std::move(h));
            for (Held& c : planned)
                gone_.push_back(std::move(c));
            planned.clear();
            return true;
        }
        finish(n, std::move(r), planned, std::move(entry));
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
        std::vector<Disposal> trash; // the pool's, taken to be done without the lock
        std::vector<Held> gone;
        PoolGuard lk(m_);
        for (;;) {
            if (!may_read() && !pieces_left()) {
                ++idle_;
                work_.wait(lk, [&] {
                    return stop_ || pieces_left() || (may_read() && held_ <= low_water());
                });
                --idle_;
                // Woken for work: the next idle thread is woken by this one, not by the walk.
                if (!stop_ && idle_ > 0 && readable_.size() > 1) work_.notify_one();
            }
            if (stop_) return;
            if (!trash_.empty() || !gone_.empty()) {
                trash.swap(trash_);
                gone.swap(gone_);
                lk.unlock();
                trash.clear();
                gone.clear();
                lk.lock();
                continue;
            }
            help_one(lk, true);
        }
    }

    // Sub-directories planned, each with its entries in the maps made ready without the lock
    // (kept by the thread that made them, for its next folder).
    std::vector<Held>& prepare(Children children) {
        thread_local NodeMap nodes;
        thread_local DosMap by_dos;
        thread_local OrderMap order;
        thread_local std::vector<Held> out;
        out.clear();
        for (std::unique_ptr<Node>& c : children) {
            Node* node = c.get();
            Held h;
            if (!node->dos.empty()) h.dos = by_dos.extract(by_dos.emplace(node->dos, node).first);
            h.order = order.extract(order.emplace(node->key, node).first);
            h.node = nodes.extract(nodes.emplace(node->host, std::move(c)).first);
            out.push_back(std::move(h));
        }
        return out;
    }

    // A folder is read: it waits for the walk, and its sub-directories become readable. `entry`
    // is its entry in the walk's order. Lock held.
    void finish(Node* n, std::shared_ptr<AheadFolder> r, std::vector<Held>& planned,
                OrderMap::node_type entry) {
        n->state = Node::READ;
        n->read.store(true, std::memory_order_release);
        n->result = r;
        read_.insert(std::move(entry));
        held_ += 1;
        held_entries_ += r && r->listing ? r->listing->entries.size() : 0;
        size_t count = 0;
        // The sub-directories follow each other in the walk's order, with nothing between
        // them yet: each goes in just after the one before, without a search of the order.
        auto at = readable_.end();
        for (Held& h : planned) {
            if (nodes_.count(h.order.mapped()->host)) {
                gone_.push_back(std::move(h)); // met by another path already
                continue;
            }
            if (h.dos) by_dos_.insert(std::move(h.dos));
            at = count == 0 ? readable_.insert(std::move(h.order)).position
                            : readable_.insert(std::next(at), std::move(h.order));
            nodes_.insert(std::move(h.node));
            ++count;
        }
        planned.clear();
        if (walk_waits_) done_.notify_one();
        if (count > 0 && idle_ > 0) work_.notify_one();
    }

    // The sub-directories the walk will enter, as find first / find next will show them; made
    // without the lock (a node's names and key do not change). A folder that host links make
    // reachable twice may be planned twice; the walk enters it once and what was read for the
    // other path is dropped as the walk passes it.
    Children plan_children(const Node& n, const AheadFolder* r) const {
        Children out;
        if (!r || !r->listing || n.dos_len > kMaxDirPart) return out; // too deep to list
        const DirListing& l = *r->listing;
        const uint8_t refused = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
        uint32_t k = 0;
        for (uint32_t idx : l.find_order) {
            const DirEntry& e = l.entries[idx];
            if (!e.is_dir) break; // directories come first
            const AheadStat& a = r->stats[idx];
            if (!a.ok || !S_ISDIR(a.mode) || !l.memo[idx].valid) continue;
            uint8_t attr = dosattr_of_host(l.memo[idx].bits, a.mode, e.host);
            if ((attr & refused) & ~mask_) continue;
            auto c = std::make_unique<Node>();
            c->host = n.host == "/" ? "/" + e.host : n.host + "/" + e.host;
            c->key = n.key;
            key_append(c->key, k++);
            c->dos_len = n.dos_len + 1 + e.dos.size();
            if (!n.dos.empty()) c->dos = n.dos + e.dos + "\\";
            c->has_up = !e.is_link && r->dot.ok;
            if (c->has_up) c->up = r->dot;
            c->self = a;
            out.push_back(std::move(c));
        }
        return out;
    }

    const uint16_t drive_;
    const std::string drive_root_;
    const uint8_t mask_;
    const bool recheck_; // a folder read ahead is looked at again when claimed
    const size_t max_held_;
    const int helpers_; // pool threads asked for (fewer may have started)
    // The walk reads a folder while it waits for one: with no core to spare (the readers are
    // behind, and a wait would leave its core idle) or a single reader.
    const bool walk_reads_;
    PoolLock m_;
    std::condition_variable_any work_, done_;
    // Keyed by views of the node's own names (a node does not move while it is in them): the
    // lock is not held over copies of them.
    NodeMap nodes_;                 // by host path
    DosMap by_dos_;                 // by the walk's name
    OrderMap readable_;             // in the walk's order
    OrderMap read_;                 // in the walk's order
    std::vector<Node*> reading_;    // being read by a pool thread
    std::vector<Pieces*> pieces_;   // large folders being read, shared out
    std::vector<Held> gone_;        // forgotten under the lock, destroyed without it
    std::vector<Disposal> pending_; // the walk's, handed to the pool at its next claim
    std::vector<Disposal> trash_;   // the pool's to do, under the lock
    std::vector<Held> walk_gone_;   // the walk's own to destroy, after its lock
    std::vector<std::shared_ptr<AheadFolder>> walk_results_; // likewise
    // The folders next in the walk's order, read and out of the pool (take_ready). The walk's
    // own, under fs_mutex().
    struct Ready {
        Held held;
        std::shared_ptr<AheadFolder> result;
    };
    std::vector<Ready> ready_;
    size_t ready_at_ = 0; // the first not claimed
    std::vector<Disposal> walk_trash_;
    std::shared_ptr<AheadFolder> recent_; // the folder claimed last, by its two names
    std::string recent_dos_, recent_host_;
    std::condition_variable_any pieces_done_;
    size_t held_ = 0;
    size_t held_entries_ = 0;
    int large_reading_ = 0; // large folders being read ahead (by help_one)
    int idle_ = 0;          // pool threads waiting for work
    bool stop_ = false;
    bool walk_waits_ = false; // the walk waits for a folder being read
    std::vector<std::thread> threads_;
};

// The open walk; touched under fs_mutex().
std::unique_ptr<WalkAhead> g_walk;
int g_walk_depth = 0;

// "X:\..." ending in a backslash: a name the walk's folders can be known by.
bool names_a_drive_folder(std::string_view dir) {
    return dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\' && dir.back() == '\\' &&
           dir.find('/') == std::string_view::npos;
}

} // namespace

void AheadStat::set(const struct stat& st) {
    mode = st.st_mode;
    size = st.st_size;
    mtime = st.st_mtim.tv_sec;
    mtime_ns = st.st_mtim.tv_nsec;
    ctime = st.st_ctim;
    ino = st.st_ino;
    dev = st.st_dev;
}

struct stat AheadStat::to_stat() const {
    struct stat st {};
    st.st_mode = mode;
    st.st_size = size;
    st.st_mtim.tv_sec = mtime;
    st.st_mtim.tv_nsec = mtime_ns;
    st.st_ctim = ctime;
    st.st_ino = ino;
    st.st_dev = dev;
    return st;
}

AheadFolder::~AheadFolder() {
    if (fd >= 0) close(fd);
}

uint64_t fs_epoch() {
    return g_epoch.load(std::memory_order_acquire);
}

void fs_changed() {
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

int fs_walk_threads() {
    int asked = plat_profile().threads;
    if (asked > 0) return std::min(asked, kMaxThreads);
    return std::clamp(usable_cores(), 1, kMaxThreads);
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

std::shared_ptr<const AheadFolder> fs_ahead_claim(std::string_view dos_dir, uint16_t* drive,
                                                  int* fd) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (!g_walk || !names_a_drive_folder(dos_dir)) return nullptr;
    return g_walk->claim(dos_dir, drive, fd);
}

void fs_ahead_dispose(int fd, std::shared_ptr<const void> ref, size_t entries) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (g_walk) {
        g_walk->dispose(fd, std::move(ref), entries);
    } else if (fd >= 0) {
        close(fd);
    }
}

void dos_walk_begin(const char* dir, uint16_t attr_mask, bool recheck) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (g_walk_depth++ > 0) return; // a walk inside a walk reads for itself
    int threads = fs_walk_threads();
    std::string given = dir ? dir : "";
    std::string pattern = given + "*.*";
    Resolved r;
    std::string pat;
    if (fs_resolve_pattern(pattern.c_str(), &r, &pat) != DOSERR_OK || !r.is_dir) return;
    size_t dos_len = r.comps.empty() ? 0 : r.dos().size() - 2;
    g_walk = std::make_unique<WalkAhead>(
        r.host, names_a_drive_folder(given) ? given : std::string(), r.drive,
        fs_drive_root(r.drive), r.comps.empty(), dos_len,
        static_cast<uint8_t>(attr_mask | DOS_ATTR_DIRECTORY), threads, recheck);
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
