// The shared walk gives the same names, aliases, order, sizes, times, attributes and places
// whether the platform reads its folders ahead on several threads or the walk reads alone.
#include "doslib/dirwalk.h"
#include "platform/dos/dosapi.h"

#include "support/machine_fixture.h"
#include "support/tree_gen.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string entry_line(const std::string& dir, const DosFind& f) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%s a=%02x s=%d t=%04x d=%04x p=%llx:%llx\n", dir.c_str(),
                  f.name, f.attrib, f.size, f.time, f.date,
                  static_cast<unsigned long long>(f.place.disk),
                  static_cast<unsigned long long>(f.place.cluster));
    return buf;
}

// Everything dir_walk tells its callbacks.
std::string walk_trace(uint16_t attrs, long stop_after = -1, bool dos_changes_only = false) {
    std::string out;
    long steps = 0;
    auto step = [&] { return ++steps == stop_after ? WALK_STOP : WALK_GO_ON; };
    DirWalk w;
    w.attrs = attrs;
    w.dos_changes_only = dos_changes_only;
    w.enter = [&](const std::string& dir) {
        out += "enter " + dir + "\n";
        return step();
    };
    w.file = [&](const std::string& dir, const DosFind& f) {
        out += entry_line(dir, f);
        return step();
    };
    w.leave = [&](const std::string& dir) {
        out += "leave " + dir + "\n";
        return step();
    };
    out += dir_walk("C:\\", w) == WALK_STOP ? "stopped\n" : "done\n";
    return out;
}

// Every entry find first / find next give in the walk's order, directories, "." and ".." too.
void raw_walk(const std::string& dir, uint16_t mask, std::set<std::pair<uint64_t, uint64_t>>* seen,
              std::string* out) {
    DosFind f{};
    int16_t rc = dos_find_first((dir + "*.*").c_str(), mask, &f);
    *out += "list " + dir + " " + std::to_string(rc) + "\n";
    while (rc == DOSERR_OK) {
        *out += entry_line(dir, f);
        bool dot = f.name[0] == '.' && (!f.name[1] || (f.name[1] == '.' && !f.name[2]));
        if ((f.attrib & DOS_ATTR_DIRECTORY) && !dot &&
            seen->insert({f.place.disk, f.place.cluster}).second)
            raw_walk(dir + f.name + "\\", mask, seen, out);
        rc = dos_find_next(&f);
    }
    *out += "end " + std::to_string(rc) + "\n";
}

std::string raw_trace(uint16_t mask, bool recheck = true) {
    std::string out;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    dos_walk_begin("C:\\", mask, recheck);
    raw_walk("C:\\", mask | DOS_ATTR_DIRECTORY, &seen, &out);
    dos_walk_end();
    return out;
}

// The same without the walk's reading: each find first resolves its path and reads its folder.
std::string plain_trace(uint16_t mask) {
    std::string out;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    raw_walk("C:\\", mask | DOS_ATTR_DIRECTORY, &seen, &out);
    return out;
}

// Through DOS: four bytes added at the end of `path`.
void grow_through_dos(const char* path) {
    int16_t h = -1;
    int32_t pos = 0;
    uint16_t done = 0;
    EXPECT_EQ(dos_open(path, DOS_OPEN_RDWR, &h), DOSERR_OK);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END, &pos), DOSERR_OK);
    EXPECT_EQ(dos_write(h, "more", 4, &done), DOSERR_OK);
    EXPECT_EQ(dos_close(h), DOSERR_OK);
}

class DirWalkTest : public MachineTest {
  protected:
    // Threads that read the folders; the listing cache starts empty.
    void threads(const char* n) { profile({{"TVFC_THREADS", n}}); }
};

const tree_gen::Shape kTrees[] = {
    {"empty drive", 1, 0, 0, 0, 0, false},
    {"one flat folder", 2, 0, 0, 60, 0, false},
    {"wide and shallow", 3, 1, 40, 12, 0, false},
    {"deep and narrow", 4, 12, 2, 3, 0, false},
    {"mixed, links and loops", 5, 4, 5, 10, 0, true},
    {"a folder of 3,000 files", 6, 2, 3, 5, 3000, true},
    {"more links", 7, 3, 6, 8, 0, true},
};

// The process runs on at most `cores` of its cores while it lives (0: on all of them): the
// walk then has no core to itself, and reads folders while it waits.
class OnCores {
  public:
    explicit OnCores(int cores) {
        if (cores <= 0 || sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        cpu_set_t few;
        CPU_ZERO(&few);
        int kept = 0;
        for (std::size_t c = 0; c < CPU_SETSIZE && kept < cores; ++c)
            if (CPU_ISSET(c, &old_)) {
                CPU_SET(c, &few);
                ++kept;
            }
        pinned_ = sched_setaffinity(0, sizeof few, &few) == 0;
    }
    ~OnCores() {
        if (pinned_) sched_setaffinity(0, sizeof old_, &old_);
    }
    OnCores(const OnCores&) = delete;
    OnCores& operator=(const OnCores&) = delete;

  private:
    cpu_set_t old_{};
    bool pinned_ = false;
};

const uint16_t kMasks[] = {
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY, // the drive search
    DOS_ATTR_DIRECTORY,                                       // the configuration search
    DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY,   // dosdir /S /A
};

TEST_F(DirWalkTest, ParallelWalksGiveTheSerialWalk) {
    for (const tree_gen::Shape& shape : kTrees) {
        fs::path c = tmp / "c";
        fs::remove_all(c);
        fs::create_directories(c);
        tree_gen::make_tree(c, shape);
        for (uint16_t mask : kMasks) {
            SCOPED_TRACE(std::string(shape.what) + ", mask " + std::to_string(mask));
            threads("1");
            const std::string walk = walk_trace(mask);
            const std::string raw = plain_trace(mask);
            EXPECT_EQ(raw_trace(mask), raw) << "one thread";
            const std::string walk_warm = walk_trace(mask); // listings cached now
            EXPECT_EQ(walk_warm, walk);
            ASSERT_NE(walk.find("enter C:\\\n"), std::string::npos) << walk;
            struct Run {
                const char* threads;
                int cores; // 0: all
            };
            for (Run run : {Run{"2", 0}, Run{"3", 0}, Run{"8", 0}, Run{"8", 2}}) {
                SCOPED_TRACE(std::string("threads ") + run.threads + " on " +
                             (run.cores ? std::to_string(run.cores) : "all") + " cores");
                threads(run.threads);
                OnCores on(run.cores);
                EXPECT_EQ(walk_trace(mask), walk);
                EXPECT_EQ(walk_trace(mask), walk) << "with the listings cached";
                EXPECT_EQ(raw_trace(mask), raw);
                EXPECT_EQ(walk_trace(mask, -1, true), walk) << "folders listed as read";
                EXPECT_EQ(raw_trace(mask, false), raw) << "folders listed as read";
            }
        }
    }
}

// More large folders side by side than are read at once (folders of some 12 KB each, 4 at a
// time): each thread count gives what one thread gives, folders listed as read or looked at.
TEST_F(DirWalkTest, LargeFoldersSideBySide) {
    for (int d = 0; d < 8; ++d) {
        char name[40];
        std::snprintf(name, sizeof name, "c/D%d", d);
        fs::create_directories(tmp / name);
        for (int i = 0; i < 700; ++i) {
            std::snprintf(name, sizeof name, "c/D%d/F%03d.DAT", d, i);
            make(name, "x");
        }
    }
    const uint16_t mask = DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;
    threads("1");
    const std::string serial = walk_trace(mask);
    ASSERT_NE(serial.find("C:\\D7\\F699.DAT"), std::string::npos);
    for (const char* n : {"4", "8"}) {
        SCOPED_TRACE(std::string("threads ") + n);
        threads(n);
        EXPECT_EQ(walk_trace(mask), serial);
        EXPECT_EQ(walk_trace(mask, -1, true), serial);
    }
}

// A walk stopped by its callback ends the read-ahead with it; the next walk is whole.
TEST_F(DirWalkTest, StoppedWalkThenWholeWalk) {
    tree_gen::make_tree(tmp / "c", {"stop", 11, 4, 5, 10, 0, true});
    const uint16_t mask = DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;
    threads("1");
    const std::string whole = walk_trace(mask);
    for (long stop : {1L, 2L, 7L, 40L, 300L}) {
        threads("1");
        const std::string serial = walk_trace(mask, stop);
        threads("4");
        EXPECT_EQ(walk_trace(mask, stop), serial) << "stopped after " << stop;
        EXPECT_EQ(walk_trace(mask), whole);
    }
}

// Changes made while the walk runs, through DOS and on the host, in folders the walk has not
// reached yet: the walk shows them as the walk alone does. A walk whose callbacks change
// things through DOS only sees those changes too.
TEST_F(DirWalkTest, ChangesDuringTheWalkAreSeen) {
    std::string seen[3];
    for (int k = 0; k < 3; ++k) {
        const bool dos_only = k == 2;
        SCOPED_TRACE(k == 0 ? "threads 1" : dos_only ? "threads 4, through DOS only" : "threads 4");
        fs::path c = tmp / "c";
        fs::remove_all(c);
        for (const char* d : {"A", "B", "C", "D", "E"}) {
            fs::create_directories(c / d);
            for (int i = 0; i < 40; ++i)
                make(std::string("c/") + d + "/F" + std::to_string(i) + ".DAT", "x");
        }
        // The host changes below must move the folders' times.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        threads(k ? "4" : "1");
        DirWalk w;
        w.attrs = DOS_ATTR_DIRECTORY;
        w.dos_changes_only = dos_only;
        w.enter = [&](const std::string& dir) {
            if (dir != "C:\\A\\") return WALK_GO_ON;
            // Through DOS: a file grows, a file is made, an attribute changes.
            grow_through_dos("C:\\C\\F3.DAT");
            int16_t h = -1;
            EXPECT_EQ(dos_create("C:\\D\\NEW.TXT", 0, &h), DOSERR_OK);
            EXPECT_EQ(dos_close(h), DOSERR_OK);
            EXPECT_EQ(dos_set_attr("C:\\E\\F7.DAT", DOS_ATTR_READONLY), DOSERR_OK);
            if (dos_only) return WALK_GO_ON;
            // On the host: a file made in B, one taken from E.
            EXPECT_EQ(close(open(host("B/HOST.TXT").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
            EXPECT_EQ(unlink(host("E/F9.DAT").c_str()), 0);
            return WALK_GO_ON;
        };
        w.file = [&](const std::string& dir, const DosFind& f) {
            seen[k] += entry_line(dir, f);
            return WALK_GO_ON;
        };
        dir_walk("C:\\", w);
        EXPECT_NE(seen[k].find("C:\\C\\F3.DAT a=00 s=5 "), std::string::npos) << seen[k];
        EXPECT_NE(seen[k].find("C:\\D\\NEW.TXT"), std::string::npos) << seen[k];
        EXPECT_NE(seen[k].find("C:\\E\\F7.DAT a=01 s=1 "), std::string::npos) << seen[k];
        if (dos_only) continue;
        EXPECT_NE(seen[k].find("C:\\B\\HOST.TXT"), std::string::npos) << seen[k];
        EXPECT_EQ(seen[k].find("C:\\E\\F9.DAT"), std::string::npos) << seen[k];
    }
    // Times and places differ (the trees were made twice): names, attributes and sizes do not.
    auto without_times = [](std::string s) {
        for (size_t p; (p = s.find(" t=")) != std::string::npos;)
            s.erase(p, s.find('\n', p) - p);
        return s;
    };
    EXPECT_EQ(without_times(seen[1]), without_times(seen[0]));
}

} // namespace

namespace {

// Each folder listed twice, as dosdir /S does (a pattern of its own, then the walk's), while
// files of the folder being listed change through DOS and a folder not reached yet is replaced
// on the host: every thread count shows what the walk alone shows, changes included.
TEST_F(DirWalkTest, FoldersListedTwiceAndChangedWhileListed) {
    std::string seen[3];
    const char* counts[] = {"1", "4", "8"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(std::string("threads ") + counts[k]);
        fs::path c = tmp / "c";
        fs::remove_all(c);
        for (const char* d : {"A", "B", "C"}) {
            fs::create_directories(c / d);
            for (int i = 0; i < 40; ++i)
                make(std::string("c/") + d + "/F" + std::to_string(i) + ".DAT", "x");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // folder times must move
        threads(counts[k]);
        std::string& out = seen[k];
        DirWalk w;
        w.attrs = DOS_ATTR_DIRECTORY;
        w.enter = [&](const std::string& dir) {
            DosFind f{};
            for (int16_t rc = dos_find_first((dir + "F1*.DAT").c_str(), 0, &f); rc == 0;
                 rc = dos_find_next(&f))
                out += "listed " + entry_line(dir, f);
            if (dir == "C:\\A\\") {
                // On the host: B, not reached yet, is replaced by another folder of that name.
                fs::rename(c / "B", c / "OLD");
                fs::create_directories(c / "B");
                EXPECT_EQ(close(open((c / "B/NEW.TXT").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
            }
            return WALK_GO_ON;
        };
        w.file = [&](const std::string& dir, const DosFind& f) {
            out += entry_line(dir, f);
            if (dir == "C:\\C\\" && std::string(f.name) == "F0.DAT") {
                // Through DOS, in the folder being listed: a later file grows, another is made
                // read-only.
                grow_through_dos("C:\\C\\F3.DAT");
                EXPECT_EQ(dos_set_attr("C:\\C\\F7.DAT", DOS_ATTR_READONLY), DOSERR_OK);
            }
            return WALK_GO_ON;
        };
        dir_walk("C:\\", w);
        EXPECT_NE(out.find("C:\\B\\NEW.TXT"), std::string::npos) << out;
        EXPECT_EQ(out.find("C:\\B\\F1.DAT"), std::string::npos) << out;
        EXPECT_NE(out.find("C:\\C\\F3.DAT a=00 s=5 "), std::string::npos) << out;
        EXPECT_NE(out.find("C:\\C\\F7.DAT a=01 s=1 "), std::string::npos) << out;
        EXPECT_NE(out.find("listed C:\\A\\F10.DAT"), std::string::npos) << out;
    }
    // Times and places differ (the trees were made again): names, attributes and sizes do not.
    auto without_times = [](std::string s) {
        for (size_t p; (p = s.find(" t=")) != std::string::npos;)
            s.erase(p, s.find('\n', p) - p);
        return s;
    };
    EXPECT_EQ(without_times(seen[1]), without_times(seen[0]));
    EXPECT_EQ(without_times(seen[2]), without_times(seen[0]));
}

// Descriptors open in this process.
int open_fds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The searches of a walk hand their folders and listings to the walk's threads to close and free
// when they end: every folder is closed once the walk ends, a search called again after its end
// still ends, and one DosFind used for search after search gives what the walk alone gives.
TEST_F(DirWalkTest, EndedSearchesCloseTheirFoldersAndEndAgain) {
    tree_gen::make_tree(tmp / "c", {"closing", 12, 4, 5, 10, 400, true});
    const uint16_t mask = DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;
    // Each folder of the walk listed with one DosFind, then that DosFind asked again.
    auto reused = [&] {
        std::string out;
        std::vector<std::string> dirs;
        DirWalk w;
        w.attrs = mask;
        w.enter = [&](const std::string& dir) {
            dirs.push_back(dir);
            return WALK_GO_ON;
        };
        w.file = [](const std::string&, const DosFind&) { return WALK_GO_ON; };
        w.leave = [](const std::string&) { return WALK_GO_ON; };
        dos_walk_begin("C:\\", mask);
        dir_walk("C:\\", w);
        DosFind f{};
        for (const std::string& dir : dirs) {
            int16_t rc = dos_find_first((dir + "*.*").c_str(), mask, &f);
            for (; rc == DOSERR_OK; rc = dos_find_next(&f))
                out += entry_line(dir, f);
            out +=
                "end " + std::to_string(rc) + " again " + std::to_string(dos_find_next(&f)) + "\n";
        }
        dos_walk_end();
        return out;
    };
    threads("1");
    const std::string walk = walk_trace(mask), raw = raw_trace(mask), listed = reused();
    ASSERT_NE(listed.find("end 18 again 18"), std::string::npos) << listed;
    for (const char* n : {"1", "4", "8"}) {
        SCOPED_TRACE(std::string("threads ") + n);
        threads(n);
        const int before = open_fds();
        EXPECT_EQ(walk_trace(mask), walk);
        EXPECT_EQ(open_fds(), before);
        EXPECT_EQ(raw_trace(mask), raw);
        EXPECT_EQ(open_fds(), before);
        EXPECT_EQ(reused(), listed);
        EXPECT_EQ(open_fds(), before);
    }
}

} // namespace

namespace {

// A look at a file of the folder being listed (the search's size check of a program it met)
// tells what the file is now, on every thread count: its status and attributes as a look by
// path gives them, a change on the host since the folder was read, and a file made on the host
// that takes a name over from another.
TEST_F(DirWalkTest, FilesOfTheFolderListedNowAreLookedAtNow) {
    for (const char* n : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + n);
        fs::path c = tmp / "c";
        fs::remove_all(c);
        for (const char* d : {"A", "B"})
            for (int i = 0; i < 5; ++i)
                make(std::string("c/") + d + "/F" + std::to_string(i) + ".DAT", "x");
        make("c/A/foo.exe", std::string(100, 'p'));
        threads(n);
        ASSERT_EQ(dos_set_attr("C:\\A\\F2.DAT", DOS_ATTR_READONLY), DOSERR_OK);
        DosStat by_path{};
        ASSERT_EQ(dos_stat("C:\\A\\F2.DAT", &by_path), DOSERR_OK);
        // The host changes below must move the folder's times.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        int looks = 0;
        DirWalk w;
        w.attrs = DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY;
        w.file = [&](const std::string& dir, const DosFind&) {
            if (dir != "C:\\A\\" || looks++) return WALK_GO_ON;
            DosStat st{};
            EXPECT_EQ(dos_stat((dir + "F2.DAT").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(st.size, by_path.size);
            EXPECT_EQ(st.attr, by_path.attr);
            EXPECT_EQ(st.mode, by_path.mode);
            EXPECT_EQ(st.time, by_path.time);
            EXPECT_EQ(st.date, by_path.date);
            EXPECT_EQ(st.place, by_path.place);
            EXPECT_EQ(dos_stat((dir + "NONE.DAT").c_str(), &st), DOSERR_FILE_NOT_FOUND);
            EXPECT_EQ(dos_stat((dir + "foo.exe").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(st.size, 100);
            // On the host: a file grows, one goes, and FOO.EXE comes, which keeps the name
            // FOO.EXE; foo.exe becomes FOO~1.EXE.
            EXPECT_EQ(truncate(host("A/F1.DAT").c_str(), 5000), 0);
            EXPECT_EQ(unlink(host("A/F3.DAT").c_str()), 0);
            make("c/A/FOO.EXE", std::string(7, 'q'));
            EXPECT_EQ(dos_stat((dir + "F1.DAT").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(st.size, 5000);
            EXPECT_NE(dos_stat((dir + "F3.DAT").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(dos_stat((dir + "FOO.EXE").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(st.size, 7);
            EXPECT_EQ(dos_stat((dir + "FOO~1.EXE").c_str(), &st), DOSERR_OK);
            EXPECT_EQ(st.size, 100);
            return WALK_GO_ON;
        };
        dir_walk("C:\\", w);
        EXPECT_GT(looks, 0);
    }
}

} // namespace
