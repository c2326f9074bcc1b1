// Drives, cached folder listings with their DOS names, DOS path resolution, current directories.
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/hostpath.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

constexpr size_t kMaxPath = 127; // longest path DOS takes (128 bytes with the terminator)
constexpr size_t kMaxDir = 64;   // longest directory part, "\DIR\SUB"
// Listings kept for folders no search holds open, and their entries together. The one used
// longest ago goes first: a walk touches each folder once, while the folders on the way to it
// are used again by every path resolved under them. The bounds keep a walk over a large drive,
// or over large folders, small in memory.
constexpr size_t kMaxCachedListings = 128;
constexpr size_t kMaxCachedEntries = 2048;
// Room for the names read kept between listings, per thread: small folders, where a folder's
// own costs count, reuse it; a larger folder's goes with it.
constexpr size_t kMaxScratchNames = 4096;
constexpr size_t kMaxScratchEntries = 256;

struct Cached {
    std::shared_ptr<const DirListing> listing;
    uint64_t used = 0; // the cache's clock when last used
};

struct Drive {
    DriveState state = DRIVE_ABSENT;
    std::string root;             // real host path
    std::vector<std::string> cwd; // DOS names from the root
    // A floppy drive of the equipment word: the disk in it (index into the profile's list), how
    // many disks it has seen and the BIOS change line.
    bool floppy = false;
    size_t disk = 0;
    uint32_t generation = 0;
    bool change_line = false;
    ino_t disk_ino = 0; // the disk folder last seen
    dev_t disk_dev = 0;
    bool watched = false; // the disk folder and the folders above it are watched
};

struct FsState {
    bool ready = false;
    Drive drives[27];
    uint16_t current = 3;
    std::unordered_map<std::string, Cached> cache;
    // Keys in the order they were used, each with the clock of that use; a pair whose clock is
    // not the key's latest is stale and skipped.
    std::deque<std::pair<std::string, uint64_t>> cache_order;
    uint64_t cache_clock = 0;
    // The floppies' change line: watches on their disk folders (and the folders above them)
    // that say when one was moved, removed or unmounted. -1 until first needed, or when the
    // host cannot watch; then each floppy access looks at the disk's folder again.
    int notify_fd = -1;
    bool notify_failed = false;
    size_t cache_entries = 0; // entries of the cached listings
};

FsState g_fs;

// Returns an empty string when the path does not exist or cannot be resolved; callers take that as
// missing. The buffer comes from realpath and must be freed here.
std::string real_path(const std::string& p) {
    char* r = realpath(p.c_str(), nullptr);
    if (!r) return "";
    std::string s = r;
    std::free(r);
    return s;
}

// Doubles the buffer while the path does not fit and gives up once it has passed 1 MB. Other
// errors, such as a deleted working directory, give an empty string.
std::string host_cwd() {
    std::string buf(4096, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// A root of "/" already ends in the separator. Without the test a folder could get two spellings,
// and the listing cache is keyed by spelling.
std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// True when `inner` is `outer` or lies inside it (both real paths).
bool path_within(const std::string& inner, const std::string& outer) {
    // The general test below would look for a separator right after the root, which "/" itself
    // already is.
    if (outer == "/") return !inner.empty() && inner[0] == '/';
    // The character after the prefix must be a separator, else "/data/ab" would count as lying
    // inside "/data/a".
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

void set_host_cwd(uint16_t drive);
std::vector<std::string> dos_comps_of_host(uint16_t drive, const std::string& real);

// The host folder of the disk now in floppy drive `d`, or "" for no disk.
std::string floppy_folder(uint16_t d) {
    const std::vector<std::string>& disks = plat_profile().drive_disks[d];
    const Drive& dr = g_fs.drives[d];
    return dr.disk < disks.size() ? disks[dr.disk] : std::string();
}

// True when a watched folder was moved, removed or unmounted since the last look: every
// floppy's disk folder is then looked at again (such events are rare).
bool change_line_raised() {
    if (g_fs.notify_fd < 0) return true;
    bool raised = false;
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(g_fs.notify_fd, buf, sizeof buf);
        if (n <= 0) break;
        raised = true;
    }
    if (raised)
        for (Drive& dr : g_fs.drives)
            dr.watched = false;
    return raised;
}

// Watches a disk folder (a real path) and every folder above it, so that a disk taken away (its
// folder, or one above, moved or removed) raises the change line. Done before the folder is
// looked at, so that no change after the look goes unseen. False when it cannot be watched.
bool watch_disk(const std::string& folder) {
    if (g_fs.notify_fd < 0 && !g_fs.notify_failed) {
        g_fs.notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        g_fs.notify_failed = g_fs.notify_fd < 0;
    }
    if (g_fs.notify_fd < 0 || folder.empty()) return false;
    // A folder removed while a file in it is open is not gone for the host until the file is
    // closed: its parent tells at once that the name went.
    const uint32_t self = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR | IN_MASK_ADD;
    const uint32_t names = IN_DELETE | IN_MOVED_FROM;
    for (size_t end = folder.size(), level = 0; end > 1; ++level) {
        const uint32_t mask = level == 1 ? self | names : self;
        if (inotify_add_watch(g_fs.notify_fd, folder.substr(0, end).c_str(), mask) < 0)
            return false;
        end = folder.find_last_of('/', end - 1);
        if (end == std::string::npos) break;
    }
    return true;
}

// A floppy drive holds a readable disk while the folder of its disk exists; a folder taken away
// is a disk taken out. The drive itself always exists.
void refresh_floppy(uint16_t d) {
    Drive& dr = g_fs.drives[d];
    struct stat st {};
    // The change line is quiet: the same disk as last time, without a look at its folder.
    if (dr.state == DRIVE_READY && dr.watched && !change_line_raised()) return;
    // The same folder as last time: one status call, no path resolution.
    if (dr.state == DRIVE_READY) {
        bool watched = watch_disk(dr.root);
        if (stat(dr.root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == dr.disk_ino &&
            st.st_dev == dr.disk_dev) {
            dr.watched = watched;
            return;
        }
    }
    std::string real = real_path(floppy_folder(d));
    dr.watched = false;
    const bool watched = watch_disk(real);
    if (!real.empty() && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        dr.disk_ino = st.st_ino;
        dr.disk_dev = st.st_dev;
        dr.watched = watched;
        const bool same = dr.state == DRIVE_READY && dr.root == real;
        dr.state = DRIVE_READY;
        dr.root = real;
        if (same) return;
    } else {
        dr.state = DRIVE_NOT_READY;
        dr.root.clear();
    }
    dr.cwd.clear();
}

// Builds the drive table from the profile on the first service call, and again after reset_state
// has cleared the flag. The caller holds fs_mutex().
void init_state() {
    if (g_fs.ready) return;
    g_fs.ready = true;
    const MachineProfile& p = plat_profile();
    for (int d = 1; d <= 26; ++d) {
        Drive& dr = g_fs.drives[d];
        dr = Drive{};
        const std::string& folder = p.drive_root[d];
        // The first drives are the floppy ones: with two in the profile, A and B exist even
        // without a disk. Any other drive is present only if its folder resolves to a directory.
        if (static_cast<size_t>(d) <= p.floppies.size()) {
            dr.floppy = true;
            refresh_floppy(static_cast<uint16_t>(d));
        } else if (!folder.empty()) {
            struct stat st {};
            std::string real = real_path(folder);
            if (!real.empty() && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                dr.state = DRIVE_READY;
                dr.root = real;
            }
        }
    }
    // The current drive and directory follow the host working directory when it lies inside a
    // drive's folder (the deepest one).
    std::string cwd = real_path(host_cwd());
    // Drive folders may lie inside one another. With roots /srv and /srv/c, a working directory of
    // /srv/c/x belongs to the second, the longer one. For equal roots the lower letter stays.
    uint16_t best = 0;
    for (uint16_t d = 1; d <= 26; ++d) {
        const Drive& dr = g_fs.drives[d];
        if (dr.state != DRIVE_READY || cwd.empty() || !path_within(cwd, dr.root)) continue;
        if (best == 0 || dr.root.size() > g_fs.drives[best].root.size()) best = d;
    }
    if (best) {
        g_fs.current = best;
        // The list comes back empty when some folder on the way has no DOS name, and the drive
        // then starts at its root.
        g_fs.drives[best].cwd = dos_comps_of_host(best, cwd);
    } else {
        // With no match C is taken, or the first ready drive after it. If there is none, C stays
        // current although it is not ready.
        g_fs.current = 3;
        if (g_fs.drives[3].state != DRIVE_READY)
            for (uint16_t d = 3; d <= 26; ++d)
                if (g_fs.drives[d].state == DRIVE_READY) {
                    g_fs.current = d;
                    break;
                }
    }
}

void reset_state() {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    g_fs.ready = false;
    g_fs.cache.clear();
    g_fs.cache_order.clear();
    g_fs.cache_entries = 0;
    if (g_fs.notify_fd >= 0) close(g_fs.notify_fd);
    g_fs.notify_fd = -1;
    g_fs.notify_failed = false;
    for (Drive& d : g_fs.drives)
        d = Drive{};
    g_fs.current = 3;
}

// Registers the reset while the program's statics are set up; the comma expression only supplies a
// value for the constant.
const bool g_registered = (machine_reset_register(&reset_state), true);

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A cached listing is used now: it goes to the end of the order.
void cache_touch(std::pair<const std::string, Cached>& c) {
    c.second.used = ++g_fs.cache_clock;
    g_fs.cache_order.emplace_back(c.first, c.second.used);
}

// A symlink is shown only when its target stays inside the drive and, for a folder, is not an
// ancestor of any folder on the way to it (`dir` as reached from the root, links and all): such a
// link would make the tree endless, directly or through a link elsewhere that leads back.
bool link_acceptable(const std::string& link, const std::string& dir, const std::string& root,
                     bool target_is_dir) {
    std::string target = real_path(link);
    if (target.empty() || !path_within(target, root)) return false;
    if (!target_is_dir) return true;
    // A target that is the drive's root or a folder above it would contain the link itself.
    if (path_within(root, target)) return false;
    // Tests each folder from below the root down to `dir`. With root /d and dir /d/a/b these are
    // /d/a and /d/a/b, each resolved afresh, because an earlier step may itself be a link.
    for (size_t pos = root.size(); pos < dir.size();) {
        size_t slash = dir.find('/', pos + 1);
        if (slash == std::string::npos) slash = dir.size();
        std::string real = real_path(dir.substr(0, slash));
        if (real.empty() || path_within(real, target)) return false;
        pos = slash;
    }
    return true;
}

// Each entry's DOS name and FCB form, and the entries' order by DOS name. Plain ASCII 8.3
// names stand for themselves, upper-cased: made in place, and the sort by
// DOS name is the one that tells whether two of them upper-case alike. Any other name, or
// such a pair, takes the full assignment with its aliases (for such folders it gives the
// same names).
void name_entries(DirListing& l) {
    l.by_dos.resize(l.entries.size());
    for (uint32_t i = 0; i < l.by_dos.size(); ++i)
        l.by_dos[i] = i;
    bool plain = true;
    for (DirEntry& e : l.entries) {
        if (!std::all_of(e.host.begin(), e.host.end(), [](char c) { return c > 0; }) ||
            !dosname_is_83(e.host)) {
            plain = false;
            break;
        }
        e.dos = e.host;
        for (char& c : e.dos)
            c = static_cast<char>(dosname_upper(static_cast<unsigned char>(c)));
    }
    auto by_dos_name = [&](uint32_t a, uint32_t b) { return l.entries[a].dos < l.entries[b].dos; };
    if (plain) {
        std::sort(l.by_dos.begin(), l.by_dos.end(), by_dos_name);
        for (size_t k = 1; k < l.by_dos.size() && plain; ++k)
            plain = l.entries[l.by_dos[k - 1]].dos != l.entries[l.by_dos[k]].dos;
    }
    if (!plain) {
        std::vector<std::string_view> hosts(l.entries.size());
        for (size_t i = 0; i < l.entries.size(); ++i)
            hosts[i] = l.entries[i].host;
        std::vector<std::string> dos = dosname_assign(hosts);
        for (size_t i = 0; i < l.entries.size(); ++i)
            l.entries[i].dos = std::move(dos[i]);
        for (uint32_t i = 0; i < l.by_dos.size(); ++i)
            l.by_dos[i] = i;
        std::sort(l.by_dos.begin(), l.by_dos.end(), by_dos_name);
    }
    for (DirEntry& e : l.entries)
        e.fcb = dosname_fcb(e.dos);
}

} // namespace

std::shared_ptr<DirListing> fs_build_listing(const std::string& dir, const std::string& root,
                                             bool is_root, const struct stat& dst, int given_fd,
                                             char* buf, size_t buf_size) {
    int fd = given_fd >= 0 ? given_fd : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct FdCloser {
        int fd;
        bool own;
        ~FdCloser() {
            if (own) close(fd);
        }
    } closer{fd, given_fd < 0};
    auto l = std::make_shared<DirListing>();
    l->dir = dir;
    l->root = root;
    l->is_root = is_root;
    l->mtime = dst.st_mtim;
    l->ctime = dst.st_ctim;
    l->ino = dst.st_ino;
    l->dev = dst.st_dev;
    // Names are gathered in one block and sorted as offsets, so that each entry's strings are
    // made once, in their final place.
    struct Found {
        uint32_t off;
        uint32_t len;
        bool is_dir;
        bool is_link;
    };
    // Scratch kept by each thread between folders: a walk builds one listing a folder.
    thread_local std::string names;
    thread_local std::vector<Found> found;
    names.clear();
    found.clear();
    for (;;) {
        ssize_t got = getdents64(fd, buf, buf_size);
        if (got < 0) return nullptr;
        if (got == 0) break;
        for (ssize_t off = 0; off < got;) {
            auto* e = reinterpret_cast<struct dirent64*>(buf + off);
            off += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            bool is_dir = false, is_link = false;
            unsigned char t = e->d_type;
            if (t == DT_DIR) {
                is_dir = true;
            } else if (t == DT_REG) {
                is_dir = false;
            } else if (t == DT_LNK || t == DT_UNKNOWN) {
                struct stat st {};
                if (fstatat(fd, n, &st, 0) != 0) continue;
                if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
                is_dir = S_ISDIR(st.st_mode);
                struct stat lst {};
                if (fstatat(fd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
                    if (!link_acceptable(join(dir, n), dir, root, is_dir)) continue;
                    is_link = true;
                }
            } else {
                continue; // devices, pipes and sockets have no DOS counterpart
            }
            size_t len = std::strlen(n);
            found.push_back(Found{static_cast<uint32_t>(names.size()), static_cast<uint32_t>(len),
                                  is_dir, is_link});
            names.append(n, len);
        }
    }
    auto name_of = [&](const Found& f) { return std::string_view(names).substr(f.off, f.len); };
    std::sort(found.begin(), found.end(),
              [&](const Found& a, const Found& b) { return name_of(a) < name_of(b); });
    l->entries.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        l->entries[i].host = name_of(found[i]);
        l->entries[i].is_dir = found[i].is_dir;
        l->entries[i].is_link = found[i].is_link;
    }

    name_entries(*l);

    // Directories first, each part in DOS name order.
    l->find_order.reserve(l->by_dos.size());
    for (bool dirs : {true, false})
        for (uint32_t i : l->by_dos)
            if (l->entries[i].is_dir == dirs) l->find_order.push_back(i);
    if (names.capacity() > kMaxScratchNames || found.capacity() > kMaxScratchEntries) {
        names = std::string();
        found = std::vector<Found>();
    }
    return l;
}

namespace {

int16_t resolve_impl(const char* path, bool for_create, bool pattern_last, Resolved* r,
                     std::string* pattern);

// DOS names of the components of a real host path under a drive's root.
std::vector<std::string> dos_comps_of_host(uint16_t drive, const std::string& real) {
    std::vector<std::string> comps;
    const std::string& root = g_fs.drives[drive].root;
    std::string dir = root;
    size_t pos = root == "/" ? 1 : root.size() + 1;
    while (pos < real.size()) {
        size_t slash = real.find('/', pos);
        std::string name =
            real.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? real.size() : slash + 1;
        if (name.empty()) continue;
        auto l = fs_listing(dir, root, comps.empty());
        const DirEntry* e = l ? l->find_host(name) : nullptr;
        if (!e) return {};
        comps.push_back(e->dos);
        dir = join(dir, name);
    }
    return comps;
}

// Looks up every component again, so a directory deleted or renamed on the host is noticed here.
// No components at all give the root and succeed.
std::string host_of(uint16_t drive, const std::vector<std::string>& comps, bool* ok) {
    const std::string& root = g_fs.drives[drive].root;
    std::string dir = root;
    *ok = true;
    for (size_t i = 0; i < comps.size(); ++i) {
        auto l = fs_listing(dir, root, i == 0);
        const DirEntry* e = l ? l->find_dos(comps[i]) : nullptr;
        if (!e || !e->is_dir) {
            *ok = false;
            return "";
        }
        dir = join(dir, e->host);
    }
    return dir;
}

// Makes the process's own working directory follow the DOS one. Nothing happens if the drive has
// no disk or its directory has gone.
void set_host_cwd(uint16_t drive) {
    const Drive& dr = g_fs.drives[drive];
    if (dr.state != DRIVE_READY) return;
    bool ok = false;
    std::string host = host_of(drive, dr.cwd, &ok);
    if (ok && chdir(host.c_str()) != 0) {
        // The DOS view stays where it is; a child started now runs from the old directory.
    }
}

// Splits the path, then walks it from the root or the drive's current directory through the folder
// listings. Expects the lock to be held. `pattern` may be null only when `pattern_last` is false.
int16_t resolve_impl(const char* path, bool for_create, bool pattern_last, Resolved* r,
                     std::string* pattern) {
    init_state();
    *r = Resolved{};
    if (!path) return DOSERR_PATH_NOT_FOUND;
    std::string_view p(path);
    uint16_t drive = g_fs.current;
    if (p.size() >= 2 && p[1] == ':') {
        unsigned char c = static_cast<unsigned char>(p[0]);
        if (!ascii_is_letter(c)) return DOSERR_PATH_NOT_FOUND;
        drive = static_cast<uint16_t>(ascii_upper(c) - 'A' + 1);
        p.remove_prefix(2);
    }
    // Set before the checks that follow, so a caller can tell which drive a failed path named.
    r->drive = drive;
    // Counts the whole path as passed, drive letter and colon included.
    if (std::strlen(path) > kMaxPath) return DOSERR_PATH_NOT_FOUND;
    const Drive& dr = g_fs.drives[drive];
    if (dr.state == DRIVE_ABSENT) return DOSERR_PATH_NOT_FOUND;
    if (dr.state == DRIVE_NOT_READY) return DOSERR_NOT_READY;

    std::vector<std::string_view> parts;
    bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    size_t i = absolute ? 1 : 0;
    bool trailing = false;
    // Runs one step past the end so that a closing separator yields an empty last part: "A\" gives
    // the part A and sets `trailing`. A lone "\" or a bare "C:" gives no parts and means the root
    // or the current directory.
    while (i <= p.size()) {
        size_t j = p.find_first_of("\\/", i);
        std::string_view part =
            p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        if (j == std::string_view::npos) {
            if (!part.empty())
                parts.push_back(part);
            else if (!parts.empty())
                trailing = true;
            break;
        }
        if (part.empty()) return DOSERR_PATH_NOT_FOUND; // "A\\B"
        parts.push_back(part);
        i = j + 1;
    }
    // The last part is split off unchecked, since wildcards would fail as a name: "\DOS\*.COM"
    // leaves DOS to be walked and returns "*.COM". A path that ends in a separator returns an
    // empty pattern.
    if (pattern_last) {
        if (trailing || parts.empty()) {
            *pattern = "";
        } else {
            *pattern = std::string(parts.back());
            parts.pop_back();
        }
    }

    std::vector<std::string> comps = absolute ? std::vector<std::string>{} : dr.cwd;
    std::string dir = dr.root;
    bool ok = true;
    if (!comps.empty()) {
        dir = host_of(drive, comps, &ok);
        if (!ok) return DOSERR_PATH_NOT_FOUND; // the current directory went away
    }
    // Holds one entry more than `comps`: entry k is the host folder reached after k components,
    // and entry 0 is the root. Every later step must change both lists together.
    std::vector<std::string> hosts; // host folders along `comps`, for ".."
    {
        std::string h = dr.root;
        hosts.push_back(h);
        if (!comps.empty()) {
            for (size_t k = 0; k < comps.size(); ++k) {
                auto l = fs_listing(h, dr.root, k == 0);
                const DirEntry* e = l ? l->find_dos(comps[k]) : nullptr;
                if (!e) return DOSERR_PATH_NOT_FOUND;
                h = join(h, e->host);
                hosts.push_back(h);
            }
        }
    }
    r->is_dir = true;
    r->exists = true;
    for (size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        std::string_view part = parts[k];
        int16_t miss =
            last && !trailing ? int16_t{DOSERR_FILE_NOT_FOUND} : int16_t{DOSERR_PATH_NOT_FOUND};
        // The part before was a file, so nothing can follow it, not even "..".
        if (!r->is_dir) return DOSERR_PATH_NOT_FOUND;
        if (part == ".") continue;
        if (part == "..") {
            // At the root ".." has no effect and is no error.
            if (!comps.empty()) {
                comps.pop_back();
                hosts.pop_back();
            }
            continue;
        }
        std::string key, written;
        // A malformed name counts as a missing file only when it comes last and nothing is to be
        // created. In the middle of a path, before a closing separator or for a new file, it is a
        // bad path.
        if (!dosname_component(part, &key, &written))
            return miss == DOSERR_FILE_NOT_FOUND && !for_create ? int16_t{DOSERR_FILE_NOT_FOUND}
                                                                : int16_t{DOSERR_PATH_NOT_FOUND};
        const std::string& here = hosts.back();
        // With no components so far the folder is the drive's root, which the listing has to know.
        auto l = fs_listing(here, dr.root, comps.empty());
        if (!l) return DOSERR_PATH_NOT_FOUND;
        const DirEntry* e = l->find_dos(key);
        if (!e) {
            // Only the last part may be missing. The result is still filled in, so the caller
            // learns the host name a new file would get: the typed case in UTF-8, inside the
            // folder reached so far.
            if (!last || trailing) return DOSERR_PATH_NOT_FOUND;
            r->comps = comps;
            r->comps.push_back(key);
            r->parent_host = here;
            r->host = join(here, cp437_text_to_utf8(written));
            r->exists = false;
            r->is_dir = false;
            if (r->dir_part().size() > kMaxDir) return DOSERR_PATH_NOT_FOUND;
            return for_create ? DOSERR_OK : DOSERR_FILE_NOT_FOUND;
        }
        // Takes the name from the listing, which may be an alias such as LONGNA~1.TXT; the host
        // path beside it uses the real name.
        comps.push_back(e->dos);
        hosts.push_back(join(here, e->host));
        r->is_dir = e->is_dir;
    }
    // A closing separator asks for a directory, so "FILE.TXT\" is refused.
    if (trailing && !r->is_dir) return DOSERR_PATH_NOT_FOUND;
    r->comps = comps;
    r->host = hosts.back();
    // The root of a drive has no parent and reports an empty one.
    r->parent_host = hosts.size() >= 2 ? hosts[hosts.size() - 2] : "";
    r->exists = true;
    // The last component is not counted in this limit, so dos_chdir must check the full directory
    // itself.
    if (r->dir_part().size() > kMaxDir) return DOSERR_PATH_NOT_FOUND;
    (void)ok;
    return DOSERR_OK;
}

} // namespace

// ---- Listings -------------------------------------------------------------------------------

const DirEntry* DirListing::find_dos(std::string_view key) const {
    // The key must already be in upper case, as dosname_component delivers it. The search compares
    // bytes and does no folding.
    auto it =
        std::lower_bound(by_dos.begin(), by_dos.end(), key, [&](uint32_t i, std::string_view k) {
            return std::string_view(entries[i].dos) < k;
        });
    if (it == by_dos.end() || entries[*it].dos != key) return nullptr;
    return &entries[*it];
}

// Exact match, case included; it relies on the host order made by build_listing.
const DirEntry* DirListing::find_host(std::string_view host) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), host,
                               [](const DirEntry& e, std::string_view h) { return e.host < h; });
    if (it == entries.end() || it->host != host) return nullptr;
    return &*it;
}

// Recursive because the services call one another with the lock held, as plat_resolve calls
// fs_resolve. Being local to the function, it exists from the first call on, even during static
// setup.
std::recursive_mutex& fs_mutex() {
    static std::recursive_mutex m;
    return m;
}

std::shared_ptr<const DirListing> fs_listing(const std::string& dir, const std::string& root,
                                             bool is_root, int dirfd) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    struct stat st {};
    int rc = dirfd >= 0 ? fstat(dirfd, &st) : stat(dir.c_str(), &st);
    if (rc != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto it = g_fs.cache.find(dir);
    if (it != g_fs.cache.end()) {
        const DirListing& l = *it->second.listing;
        if (same_time(l.mtime, st.st_mtim) && same_time(l.ctime, st.st_ctim) &&
            l.ino == st.st_ino && l.dev == st.st_dev && l.root == root && l.is_root == is_root) {
            // Marked used again only once it has aged: most uses then cost no entry in the order.
            if (g_fs.cache_clock - it->second.used > kMaxCachedListings / 4) cache_touch(*it);
            return it->second.listing;
        }
    }
    if (auto ahead = fs_ahead_listing(dir, root, is_root, st)) return fs_listing_adopt(ahead);
    alignas(8) static char buf[32768]; // used only under fs_mutex()
    auto l = fs_build_listing(dir, root, is_root, st, dirfd, buf, sizeof buf);
    if (!l) return nullptr;
    return fs_listing_adopt(std::move(l));
}

std::shared_ptr<const DirListing> fs_listing_adopt(std::shared_ptr<DirListing> l) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    auto [slot, fresh] = g_fs.cache.try_emplace(l->dir);
    if (!fresh) g_fs.cache_entries -= slot->second.listing->entries.size();
    slot->second.listing = l;
    g_fs.cache_entries += l->entries.size();
    cache_touch(*slot);
    // The oldest go while there are too many; the newest always stays, and so do listings a
    // search still holds (dropping them would free nothing), while others can go.
    size_t spared = 0;
    while ((g_fs.cache.size() > kMaxCachedListings || g_fs.cache_entries > kMaxCachedEntries) &&
           g_fs.cache.size() > 1 && !g_fs.cache_order.empty()) {
        auto [key, used] = std::move(g_fs.cache_order.front());
        g_fs.cache_order.pop_front();
        auto old = g_fs.cache.find(key);
        if (old == g_fs.cache.end() || old->second.used != used) continue; // stale
        if (old->second.listing.use_count() > 1 && spared++ < g_fs.cache.size()) {
            cache_touch(*old);
            continue;
        }
        g_fs.cache_entries -= old->second.listing->entries.size();
        g_fs.cache.erase(old);
    }
    if (g_fs.cache_order.size() > 4 * kMaxCachedListings) {
        // Drop the stale pairs.
        std::deque<std::pair<std::string, uint64_t>> live;
        for (auto& [key, used] : g_fs.cache_order) {
            auto c = g_fs.cache.find(key);
            if (c != g_fs.cache.end() && c->second.used == used)
                live.emplace_back(std::move(key), used);
        }
        g_fs.cache_order.swap(live);
    }
    return l;
}

void fs_invalidate(const std::string& dir) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    fs_changed();
    auto it = g_fs.cache.find(dir);
    if (it == g_fs.cache.end()) return;
    g_fs.cache_entries -= it->second.listing->entries.size();
    g_fs.cache.erase(it);
}

// Drive 3 with components A and B gives "C:\A\B"; without components it gives "C:\". The drive
// must be from 1 to 26 for the letter to come out right.
std::string Resolved::dos() const {
    std::string s;
    s += static_cast<char>('A' + drive - 1);
    s += ":\\";
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) s += '\\';
        s += comps[i];
    }
    return s;
}

// Leaves out the last component: DOS, SUB and X give "\DOS\SUB", and a single component gives just
// "\".
std::string Resolved::dir_part() const {
    std::string s = "\\";
    for (size_t i = 0; i + 1 < comps.size(); ++i) {
        if (i) s += '\\';
        s += comps[i];
    }
    return s;
}

DriveState fs_drive_state(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26) return DRIVE_ABSENT;
    return g_fs.drives[drive].state;
}

// The reference points into the shared state, and the lock ends with the call. A disk change or a
// reset rewrites the string, so copy it to keep it.
const std::string& fs_drive_root(uint16_t drive) {
    static const std::string empty;
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26) return empty;
    return g_fs.drives[drive].root;
}

uint16_t fs_current_drive() {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    return g_fs.current;
}

// Looks at the disk's folder anew on each call, which is how a folder removed or put back
// meanwhile is noticed. Any drive that is not a floppy answers true, even one that does not exist.
bool fs_floppy_ready(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26 || !g_fs.drives[drive].floppy) return true;
    refresh_floppy(drive);
    return g_fs.drives[drive].state == DRIVE_READY;
}

bool fs_write_protected(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26) return false;
    const Drive& dr = g_fs.drives[drive];
    // Write protection belongs to floppy disks only; a hard drive or an empty floppy drive reports
    // none.
    if (!dr.floppy || dr.state != DRIVE_READY) return false;
    // The owner's write bit, not access(): a program run by root must see the tab too.
    struct stat st {};
    struct statvfs vs {};
    if (stat(dr.root.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return true;
    // A folder on a file system mounted read-only counts as protected as well.
    return statvfs(dr.root.c_str(), &vs) == 0 && (vs.f_flag & ST_RDONLY);
}

// Goes up by one with each disk inserted, so a caller that remembers the number can tell that the
// disk has been changed since.
uint32_t fs_disk_generation(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26) return 0;
    return g_fs.drives[drive].generation;
}

// Reading clears the line: a second call returns false until another disk is inserted.
bool fs_take_change_line(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26) return false;
    return std::exchange(g_fs.drives[drive].change_line, false);
}

std::vector<std::string> fs_floppy_disks_from_current(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    const std::vector<std::string>& disks = plat_profile().drive_disks[drive];
    std::vector<std::string> out;
    if (drive < 1 || drive > 26 || !g_fs.drives[drive].floppy) return out;
    // Starts at the disk in the drive and wraps round: with three disks and number 1 inserted, the
    // order is 1, 2, 0.
    for (size_t i = 0; i < disks.size(); ++i)
        out.push_back(disks[(g_fs.drives[drive].disk + i) % disks.size()]);
    return out;
}

// Moves to the next disk in the profile's list, from the last back to the first, and returns its
// index. Returns -1 for a drive that is no floppy or has no disks. With a single disk the same one
// goes in again, yet it still counts as a change.
int plat_insert_next_disk(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive < 1 || drive > 26 || !g_fs.drives[drive].floppy) return -1;
    size_t n = plat_profile().drive_disks[drive].size();
    if (n == 0) return -1;
    Drive& dr = g_fs.drives[drive];
    dr.disk = (dr.disk + 1) % n;
    ++dr.generation;
    dr.change_line = true;
    dr.state = DRIVE_NOT_READY; // forces the new disk's folder to be looked at
    refresh_floppy(drive);
    // The process would otherwise still stand in the folder of the disk just taken out.
    if (drive == g_fs.current) set_host_cwd(drive);
    return static_cast<int>(dr.disk);
}

int16_t fs_resolve(const char* path, bool for_create, Resolved* r) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    return resolve_impl(path, for_create, false, r, nullptr);
}

// Resolves only the directory part; the pattern comes back as typed, for the caller to check or
// convert.
int16_t fs_resolve_pattern(const char* path, Resolved* dir, std::string* pattern) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    return resolve_impl(path, false, true, dir, pattern);
}

// Reads the letter only and does not check that the drive exists. A character other than a letter
// before the colon gives 0; a null or empty path means the current drive.
uint16_t fs_path_drive(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (path && path[0] && path[1] == ':') {
        unsigned char c = static_cast<unsigned char>(path[0]);
        if (!ascii_is_letter(c)) return 0;
        return static_cast<uint16_t>(ascii_upper(c) - 'A' + 1);
    }
    return g_fs.current;
}

// True also when a drive's current directory lies deeper inside the folder, since removing the
// folder would take that directory away as well. Drives standing at their root are not considered.
bool fs_is_current_dir(const std::string& host) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    std::string real = real_path(host);
    if (real.empty()) return false;
    for (uint16_t d = 1; d <= 26; ++d) {
        const Drive& dr = g_fs.drives[d];
        if (dr.state != DRIVE_READY || dr.cwd.empty()) continue;
        bool ok = false;
        std::string h = host_of(d, dr.cwd, &ok);
        if (ok && path_within(real_path(h), real)) return true;
    }
    return false;
}

// ---- Public services --------------------------------------------------------------------------

int16_t plat_resolve(const char* dos_path, bool for_create, HostPath* out) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    Resolved r;
    int16_t rc = fs_resolve(dos_path, for_create, &r);
    // Filled in on failure too, so the caller can still see the drive and as much of the path as
    // was resolved.
    if (out) {
        *out = HostPath{};
        out->drive = r.drive;
        if (r.drive >= 1 && r.drive <= 26) out->dos = r.dos();
        out->host = r.host;
        out->exists = rc == DOSERR_OK && r.exists;
    }
    return rc;
}

std::string plat_dos_path_of_host(const std::string& host_path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    std::string real = real_path(host_path);
    std::string tail;
    if (real.empty()) {
        // A file not there yet: its folder must be.
        size_t slash = host_path.find_last_of('/');
        // Without a slash the file is looked for in the working directory; for "/name" the part
        // before the slash is empty and means the host root.
        std::string parent = slash == std::string::npos ? "." : host_path.substr(0, slash);
        if (parent.empty()) parent = "/";
        tail = host_path.substr(slash == std::string::npos ? 0 : slash + 1);
        real = real_path(parent);
        if (real.empty() || tail.empty()) return "";
    }
    uint16_t best = 0;
    // The deepest drive folder wins, as in init_state.
    for (uint16_t d = 1; d <= 26; ++d) {
        const Drive& dr = g_fs.drives[d];
        if (dr.state != DRIVE_READY || !path_within(real, dr.root)) continue;
        if (best == 0 || dr.root.size() > g_fs.drives[best].root.size()) best = d;
    }
    if (!best) return "";
    std::vector<std::string> comps;
    // Tested first because dos_comps_of_host returns an empty list for the root as well as for a
    // failure.
    if (real != g_fs.drives[best].root) {
        comps = dos_comps_of_host(best, real);
        if (comps.empty()) return "";
    }
    if (!tail.empty()) {
        std::string key;
        // A file not there yet has no alias, so its name is cut to 8.3 just as fs_resolve would do
        // with it. A name with two dots has no such form and gives an empty result.
        if (!dosname_component(cp437_text_from_utf8(tail, '_'), &key, nullptr)) return "";
        comps.push_back(key);
    }
    Resolved r;
    r.drive = best;
    r.comps = std::move(comps);
    return r.dos();
}

uint16_t dos_get_drive() {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    dos_enter(0);
    return g_fs.current;
}

// Asks for no disk access, so a floppy drive without a disk can be made current. Only an absent
// drive or a number out of range is refused.
int16_t dos_set_drive(uint16_t drive) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (int16_t e = dos_enter(drive, DISK_NONE)) return dos_fail(e);
    if (drive < 1 || drive > 26 || g_fs.drives[drive].state == DRIVE_ABSENT)
        return dos_fail(DOSERR_INVALID_DRIVE);
    g_fs.current = drive;
    set_host_cwd(drive);
    return DOSERR_OK;
}

uint16_t dos_last_drive() {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    dos_enter(0);
    uint16_t last = 5; // LASTDRIVE=E unless a higher drive exists
    for (uint16_t d = 1; d <= 26; ++d)
        if (g_fs.drives[d].state != DRIVE_ABSENT && d > last) last = d;
    return last;
}

int16_t dos_getcwd(uint16_t drive, std::string* out) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    // Zero stands for the current drive, as in dos_get_free_space.
    if (drive == 0) drive = g_fs.current;
    if (int16_t e = dos_enter(drive, DISK_NONE)) return dos_fail(e);
    if (drive > 26 || g_fs.drives[drive].state == DRIVE_ABSENT)
        return dos_fail(DOSERR_INVALID_DRIVE);
    Resolved r;
    r.drive = drive;
    r.comps = g_fs.drives[drive].cwd;
    if (out) *out = r.dos();
    return DOSERR_OK;
}

int16_t dos_chdir(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    uint16_t drive = fs_path_drive(path);
    // Needs the disk, unlike dos_set_drive, since the directory has to be looked up. It comes
    // before fs_resolve so that a device error can be retried first.
    if (int16_t e = dos_enter(drive)) return dos_fail(e);
    Resolved r;
    int16_t rc = fs_resolve(path, false, &r);
    // The resolver treats the last component as a file, but here it names a directory, so its
    // absence is a bad path.
    if (rc == DOSERR_FILE_NOT_FOUND) rc = DOSERR_PATH_NOT_FOUND;
    if (rc) return dos_fail(rc);
    if (!r.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
    // The new directory must itself fit DOS's current-directory field.
    std::string full = r.dos().substr(2);
    if (full.size() > kMaxDir) return dos_fail(DOSERR_PATH_NOT_FOUND);
    // Each drive keeps its own current directory. A path on another drive changes that drive's
    // directory and does not switch to it, so the host directory moves only for the current drive.
    g_fs.drives[r.drive].cwd = r.comps;
    if (r.drive == g_fs.current && chdir(r.host.c_str()) != 0) {
        // Unreachable host folder; the DOS view has moved already.
    }
    return DOSERR_OK;
}

void dos_get_free_space(uint16_t drive, DiskFree* out) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    init_state();
    if (drive == 0) drive = g_fs.current;
    // Handed out unchanged on every failing path, so the caller gets defined values along with the
    // recorded error.
    DiskFree f{0, 0, 0, 0xFFFF};
    int16_t e = dos_enter(drive);
    // The range is tested before the table is indexed, and each later check runs only if no error
    // has been found so far.
    if (!e && (drive > 26 || g_fs.drives[drive].state == DRIVE_ABSENT)) e = DOSERR_INVALID_DRIVE;
    if (!e && g_fs.drives[drive].state == DRIVE_NOT_READY) e = DOSERR_NOT_READY;
    struct statvfs vs {};
    if (!e && statvfs(g_fs.drives[drive].root.c_str(), &vs) != 0) e = DOSERR_GENERAL_FAILURE;
    if (e) {
        dos_fail(e);
        if (out) *out = f;
        return;
    }
    // Block counts are in units of the fragment size; the block size stands in where that is
    // reported as zero.
    unsigned long long unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    unsigned long long total = static_cast<unsigned long long>(vs.f_blocks) * unit;
    unsigned long long avail = static_cast<unsigned long long>(vs.f_bavail) * unit;
    long long left = dos_space_left(drive);
    // The test limit can only lower the free space, never raise it above what the host has.
    if (left >= 0 && static_cast<unsigned long long>(left) < avail)
        avail = static_cast<unsigned long long>(left);
    // The smallest cluster that keeps the disk under 65,535 clusters, at most 32 KB, as FAT does.
    unsigned spc = 1;
    // For 1 GB, clusters of 32 sectors would give 65,536, one too many, so 64 sectors are used and
    // give 32,768.
    while (spc < 64 && total / (512ull * spc) > 0xFFFF)
        spc *= 2;
    unsigned long long cluster = 512ull * spc;
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = static_cast<uint16_t>(spc);
    // Larger disks are cut to 65,535 clusters of 32 KB, so a drive never shows more than just
    // under 2 GB in total or free.
    f.total_clusters = static_cast<uint16_t>(std::min<unsigned long long>(total / cluster, 0xFFFF));
    f.avail_clusters = static_cast<uint16_t>(std::min<unsigned long long>(avail / cluster, 0xFFFF));
    if (out) *out = f;
}
