// The shared directory walk.
#include "doslib/dirwalk.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The folders entered, by where they live: one flat table probed in place, since the walk
// looks up every folder it meets and a node per entry would cost an allocation each time.
class PlaceSet {
  public:
    // False when `p` was there already.
    bool insert(const DosPlace& p) {
        if (p == DosPlace{}) return !std::exchange(has_zero_, true); // the empty slot's value
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        return put(p);
    }

  private:
    static uint64_t hash(const DosPlace& p) {
        uint64_t h = (p.cluster ^ (p.disk * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    bool put(const DosPlace& p) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(p) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == p) return false;
            if (slots_[i] == DosPlace{}) {
                slots_[i] = p;
                ++count_;
                return true;
            }
        }
    }
    void grow() {
        std::vector<DosPlace> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, DosPlace{});
        count_ = 0;
        for (const DosPlace& p : old)
            if (!(p == DosPlace{})) put(p);
    }
    std::vector<DosPlace> slots_; // a power of two in size; {} is a free slot
    size_t count_ = 0;
    bool has_zero_ = false;
};

struct Walker {
    const DirWalk& w;
    PlaceSet seen; // folders entered

    // `dir` is the folder's path, and room for its sub-directories' paths and the pattern: one
    // string through the whole walk, grown and cut back, not one made for each folder.
    WalkStep walk(std::string& dir) {
        if (w.enter && w.enter(dir) == WALK_STOP) return WALK_STOP;
        const size_t len = dir.size();
        DosFind f{};
        dir += "*.*";
        const int16_t rc = dos_find_first(dir.c_str(), w.attrs | DOS_ATTR_DIRECTORY, &f);
        dir.resize(len);
        if (rc == 0) {
            do {
                if (f.attrib & DOS_ATTR_DIRECTORY) {
                    if (!std::strcmp(f.name, ".") || !std::strcmp(f.name, "..")) continue;
                    // Links on the host can lead to one folder by many paths: once is enough.
                    if (!seen.insert(f.place)) continue;
                    dir += f.name;
                    dir += '\\';
                    const WalkStep step = walk(dir);
                    dir.resize(len);
                    if (step == WALK_STOP) return WALK_STOP;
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
    ReadAhead(const std::string& root, uint16_t attrs, bool recheck) {
        dos_walk_begin(root.c_str(), attrs, recheck);
    }
    ~ReadAhead() { dos_walk_end(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
};

} // namespace

WalkStep dir_walk(const std::string& root, const DirWalk& walk) {
    ReadAhead ahead(root, walk.attrs | DOS_ATTR_DIRECTORY, !walk.dos_changes_only);
    Walker walker{walk, {}};
    DosStat st{};
    std::string self = root + "."; // the folder itself, also for the current one ("")
    if (dos_stat(self.c_str(), &st) == 0) walker.seen.insert(st.place);
    std::string dir = root;
    dir.reserve(160); // DOS paths are at most 127 bytes; the pattern and one name more
    return walker.walk(dir);
}
