// The shared directory walk.
#include "doslib/dirwalk.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The folders entered, by where they live: for each disk (nearly always one) a flat table of
// clusters probed in place, since the walk looks up every folder it meets and a node per entry
// would cost an allocation each time; 8 bytes a folder.
class PlaceSet {
  public:
    // False when `p` was there already.
    bool insert(const DosPlace& p) {
        for (auto& [disk, set] : disks_)
            if (disk == p.disk) return set.insert(p.cluster);
        return disks_.emplace_back(p.disk, Clusters{}).second.insert(p.cluster);
    }

  private:
    class Clusters {
      public:
        bool insert(uint64_t c) {
            if (c == 0) return !std::exchange(has_zero_, true); // the free slot's value
            if ((count_ + 1) * 4 > slots_.size() * 3) grow();
            return put(c);
        }

      private:
        static uint64_t hash(uint64_t c) {
            const uint64_t h = c * 0x9E3779B97F4A7C15ull;
            return h ^ (h >> 29);
        }
        bool put(uint64_t c) {
            const size_t mask = slots_.size() - 1;
            for (size_t i = hash(c) & mask;; i = (i + 1) & mask) {
                if (slots_[i] == c) return false;
                if (slots_[i] == 0) {
                    slots_[i] = c;
                    ++count_;
                    return true;
                }
            }
        }
        void grow() {
            std::vector<uint64_t> old = std::move(slots_);
            slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
            count_ = 0;
            for (uint64_t c : old)
                if (c != 0) put(c);
        }
        std::vector<uint64_t> slots_; // a power of two in size; 0 is a free slot
        size_t count_ = 0;
        bool has_zero_ = false;
    };
    std::vector<std::pair<uint64_t, Clusters>> disks_;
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
