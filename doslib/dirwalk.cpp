// The shared directory walk.
#include "doslib/dirwalk.h"

#include <cstring>
#include <functional>
#include <unordered_set>

namespace {

struct PlaceHash {
    std::size_t operator()(const DosPlace& p) const {
        return std::hash<uint64_t>()(p.cluster * 0x9E3779B97F4A7C15ull ^ p.disk);
    }
};

struct Walker {
    const DirWalk& w;
    std::unordered_set<DosPlace, PlaceHash> seen; // folders entered, by where they live

    WalkStep walk(const std::string& dir) {
        if (w.enter && w.enter(dir) == WALK_STOP) return WALK_STOP;
        DosFind f{};
        std::string pattern = dir + "*.*";
        if (dos_find_first(pattern.c_str(), w.attrs | DOS_ATTR_DIRECTORY, &f) == 0) {
            do {
                if (f.attrib & DOS_ATTR_DIRECTORY) {
                    if (!std::strcmp(f.name, ".") || !std::strcmp(f.name, "..")) continue;
                    // Links on the host can lead to one folder by many paths: once is enough.
                    if (!seen.insert(f.place).second) continue;
                    if (walk(dir + f.name + "\\") == WALK_STOP) return WALK_STOP;
                } else if (w.file && w.file(dir, f) == WALK_STOP) {
                    return WALK_STOP;
                }
            } while (dos_find_next(&f) == 0);
        }
        if (w.leave && w.leave(dir) == WALK_STOP) return WALK_STOP;
        return WALK_GO_ON;
    }
};

// The platform reads the walk's folders ahead while it lasts.
struct ReadAhead {
    ReadAhead(const std::string& root, uint16_t attrs) { dos_walk_begin(root.c_str(), attrs); }
    ~ReadAhead() { dos_walk_end(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
};

} // namespace

WalkStep dir_walk(const std::string& root, const DirWalk& walk) {
    ReadAhead ahead(root, walk.attrs | DOS_ATTR_DIRECTORY);
    Walker walker{walk, {}};
    DosStat st{};
    std::string self = root + "."; // the folder itself, also for the current one ("")
    if (dos_stat(self.c_str(), &st) == 0) walker.seen.insert(st.place);
    return walker.walk(root);
}
