// Walks a 100,000-file, 2,000-folder tree through find first / find next (names, sizes,
// attributes, recursing into directories), beside a plain readdir + fstatat walk of the same tree.
// The tree is made once in $TMPDIR (default /tmp) and reused.
#include "doslib/dirwalk.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTop = 40, kSub = 49;      // 40 + 40 * 49 = 2,000 folders
constexpr int kFilesPerFolder = 50;      // 100,000 files
const char* kStamp = "tree-complete-v1"; // written last: the tree is whole

std::string g_root;

void make_tree(const fs::path& root) {
    if (fs::exists(root / kStamp)) return;
    fs::remove_all(root);
    std::fprintf(stderr, "making the tree in %s ...\n", root.c_str());
    int n = 0;
    auto fill = [&](const fs::path& dir) {
        fs::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
            char name[64];
            // Most names are 8.3; every fourth one is a long name that needs an alias.
            if (i % 4 == 3)
                std::snprintf(name, sizeof name, "Long File Name %05d.document", n);
            else
                std::snprintf(name, sizeof name, "F%06d.%s", n, i % 2 ? "txt" : "DAT");
            std::string p = (dir / name).string();
            int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                if (ftruncate(fd, (n * 37) % 5000) != 0) std::perror(p.c_str());
                close(fd);
            }
        }
    };
    for (int t = 0; t < kTop; ++t) {
        char top[32];
        std::snprintf(top, sizeof top, "DIR%03d", t);
        fill(root / top);
        for (int s = 0; s < kSub; ++s) {
            char sub[32];
            std::snprintf(sub, sizeof sub, s % 3 ? "SUB%03d" : "Sub Folder %03d", s);
            fill(root / top / sub);
        }
    }
    fclose(fopen((root / kStamp).c_str(), "w"));
}

struct Totals {
    long entries = 0;
    long long bytes = 0;
};

void plain_walk(int dirfd, Totals* t) {
    DIR* d = fdopendir(dirfd);
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st;
        if (fstatat(dirfd, n, &st, 0) != 0) continue;
        ++t->entries;
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dirfd, n, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) plain_walk(sub, t);
        } else {
            t->bytes += st.st_size;
        }
    }
    closedir(d);
}

void dos_walk(const std::string& dir, Totals* t) {
    DosFind f;
    std::string pattern = dir + "\\*.*";
    int16_t rc = dos_find_first(pattern.c_str(), 0x16, &f);
    while (rc == DOSERR_OK) {
        if (f.attrib & DOS_ATTR_DIRECTORY) {
            if (f.name[0] != '.') {
                ++t->entries;
                dos_walk(dir + "\\" + f.name, t);
            }
        } else {
            ++t->entries;
            t->bytes += f.size;
        }
        rc = dos_find_next(&f);
    }
}

void report(benchmark::State& state, const Totals& t) {
    state.counters["entries"] = static_cast<double>(t.entries);
    state.counters["MB"] = static_cast<double>(t.bytes) / 1e6;
}

void BM_PlainReaddirFstatat(benchmark::State& state) {
    Totals t;
    for (auto _ : state) {
        t = Totals{};
        plain_walk(open(g_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), &t);
        benchmark::DoNotOptimize(t.bytes);
    }
    report(state, t);
}

// A cold walk: the layer's listing cache is dropped before each pass.
void BM_FindFirstNextCold(benchmark::State& state) {
    Totals t;
    for (auto _ : state) {
        state.PauseTiming();
        machine_reset();
        state.ResumeTiming();
        t = Totals{};
        dos_walk("C:", &t);
        benchmark::DoNotOptimize(t.bytes);
    }
    report(state, t);
}

// A warm walk: listings cached from the pass before.
void BM_FindFirstNextWarm(benchmark::State& state) {
    Totals t;
    machine_reset();
    dos_walk("C:", &t);
    for (auto _ : state) {
        t = Totals{};
        dos_walk("C:", &t);
        benchmark::DoNotOptimize(t.bytes);
    }
    report(state, t);
}

// The walk the drive search uses (names, sizes, attributes of every entry), with the listings
// read by range(0) threads (TVFC_THREADS; 1 is the walk alone), the layer's cache dropped
// before each pass.
void BM_DirWalk(benchmark::State& state) {
    std::string threads = std::to_string(state.range(0));
    setenv("TVFC_THREADS", threads.c_str(), 1);
    Totals t;
    DirWalk w;
    w.attrs = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;
    w.dos_changes_only = true; // as the drive search
    w.enter = [&](const std::string&) {
        ++t.entries;
        return WALK_GO_ON;
    };
    w.file = [&](const std::string&, const DosFind& f) {
        ++t.entries;
        t.bytes += f.size;
        return WALK_GO_ON;
    };
    for (auto _ : state) {
        state.PauseTiming();
        machine_reset();
        state.ResumeTiming();
        t = Totals{};
        dir_walk("C:\\", w);
        benchmark::DoNotOptimize(t.bytes);
    }
    --t.entries; // the root is no entry
    report(state, t);
    unsetenv("TVFC_THREADS");
    machine_reset();
}

BENCHMARK(BM_DirWalk)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_PlainReaddirFstatat)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FindFirstNextCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindFirstNextWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    const char* tmpdir = std::getenv("TMPDIR");
    fs::path root = fs::path(tmpdir && *tmpdir ? tmpdir : "/tmp") / "tvfc-find-bench-tree";
    make_tree(root);
    g_root = root.string();
    for (char d = 'A'; d <= 'Z'; ++d)
        unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
    setenv("TVFC_DRIVE_C", g_root.c_str(), 1);
    setenv("TVFC_FLOPPIES", "", 1);
    machine_reset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
