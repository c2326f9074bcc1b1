// The least a drive walk can do, as the walk benchmark's floor: one getdents64 pass per folder,
// one statx and one read of the attribute (user.DOSATTRIB) per entry, on N threads that share
// the folders through one stack. Prints the entries and folders it saw.
//   walkfloor ROOT [THREADS]   (THREADS: default the cores this process may use)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef SYS_getxattrat
// For headers that do not name the call yet; whether the running kernel has it is probed in main.
#define SYS_getxattrat 464
#endif

namespace {

// The argument block getxattrat takes: the buffer's address as a 64-bit integer, its size and
// flags, 16 bytes passed along with their own size.
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// Guards g_stack and g_busy; the totals are atomic because read_folder adds to them without the
// lock.
std::mutex g_m;
std::condition_variable g_cv;
std::vector<std::string> g_stack;
// Threads now reading a folder. An empty stack ends the walk only when this is 0, since a busy
// thread may still push subfolders.
int g_busy = 0;
std::atomic<long> g_entries{0}, g_folders{0};
// Changed only in main before the threads start, so they read it without a lock.
bool g_getxattrat = true;

// Appends subfolders to the caller's own list, so no lock is held during the system calls. A
// folder that cannot be opened adds to neither total.
void read_folder(const std::string& dir, std::vector<std::string>* subs) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buf[32768];
    long n = 0;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (got <= 0) break;
        for (long off = 0; off < got;) {
            auto* e = reinterpret_cast<struct dirent64*>(buf + off);
            off += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
            struct statx sx {};
            if (statx(fd, name, 0, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &sx) != 0)
                continue;
            char value[64];
            // The value and result are ignored, as only the cost of the read matters; the fallback
            // must build a full path.
            if (g_getxattrat) {
                XattrArgs a{reinterpret_cast<uintptr_t>(value), sizeof value, 0};
                syscall(SYS_getxattrat, fd, name, 0, "user.DOSATTRIB", &a, sizeof a);
            } else {
                getxattr((dir + "/" + name).c_str(), "user.DOSATTRIB", value, sizeof value);
            }
            ++n;
            if (S_ISDIR(sx.stx_mode)) subs->push_back(dir + "/" + name);
        }
    }
    close(fd);
    g_entries += n;
    ++g_folders;
}

void work() {
    std::vector<std::string> subs;
    std::unique_lock<std::mutex> lk(g_m);
    for (;;) {
        g_cv.wait(lk, [] { return !g_stack.empty() || g_busy == 0; });
        if (g_stack.empty()) return;
        std::string dir = std::move(g_stack.back());
        g_stack.pop_back();
        ++g_busy;
        lk.unlock();
        subs.clear();
        read_folder(dir, &subs);
        lk.lock();
        --g_busy;
        for (std::string& s : subs)
            g_stack.push_back(std::move(s));
        // Moving the strings out leaves the size of subs unchanged, so this still tells whether
        // folders were pushed. The last busy thread also wakes the waiters, or they would never
        // see the end.
        if (!subs.empty() || g_busy == 0) g_cv.notify_all();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: walkfloor ROOT [THREADS]\n");
        return 2;
    }
    int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    if (threads < 1) {
        cpu_set_t cpus;
        threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    }
    {
        // Size 0 asks only for the value's length. Any error but ENOSYS, such as a missing
        // attribute, still shows that the call exists.
        XattrArgs a{0, 0, 0};
        if (syscall(SYS_getxattrat, AT_FDCWD, argv[1], 0, "user.DOSATTRIB", &a, sizeof a) < 0 &&
            errno == ENOSYS)
            g_getxattrat = false;
    }
    // Must precede the threads: with an empty stack and g_busy 0 they would return at once.
    g_stack.push_back(argv[1]);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    std::printf("%ld entries in %ld folders\n", g_entries.load(), g_folders.load());
    return 0;
}
