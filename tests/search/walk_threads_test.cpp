// The search tool's runs give the same output and list files whether the drive walk reads its
// folders on several threads or alone (TVFC_THREADS=1), on generated drives.
#include "search_fixture.h"

#include "support/tree_gen.h"

#include <string>
#include <vector>

namespace {

using namespace search_test;

// The text of each shape labels its checks, so a failure names the tree it happened on.
const tree_gen::Shape kTrees[] = {
    {"mixed, links and loops", 21, 4, 5, 12, 0, true},
    {"wide and shallow", 22, 1, 40, 20, 0, false},
    {"deep, with a folder of 2,000 files", 23, 6, 3, 6, 2000, true},
};

// A drive made from `shape`, with programs whose sizes the known records take.
void fill(Drives& d, const tree_gen::Shape& shape) {
    tree_gen::make_tree(d.host(""), shape);
    d.file("WP51/WP.EXE", 251 * 1024 + 300);
    d.file("LOTUS/123.EXE", 150 * 1024);
    d.file("UTIL/PKZIP.EXE", 42 * 1024);
    // A second WP.EXE, deeper down, so the order in which folders are taken can show in the lists.
    d.file("UTIL/DEEP/ER/WP.EXE", 251 * 1024);
}

struct Outcome {
    std::vector<RunResult> runs;
    std::vector<std::string> files;
};

// Builds a new drive for each call, so the serial and the parallel side start alike. The runs
// follow each other on that drive, and each sees the files of the ones before.
Outcome search_with(const char* threads, const tree_gen::Shape& shape, bool with_cfg,
                    const std::vector<std::vector<std::string>>& runs) {
    Drives d;
    fill(d, shape);
    if (!with_cfg) fs::remove(d.host("tvfc.cfg"));
    d.env(std::string("TVFC_THREADS=") + threads);
    Outcome o;
    for (const auto& args : runs)
        o.runs.push_back(d.run(args));
    // Without tvfc.cfg the lists may be in the root, so both places are read. A missing file gives
    // "(none)", which must match as well.
    for (const char* f :
         {"TVFC/tvfcexec.lst", "TVFC/tvfcmenu.lst", "tvfcexec.lst", "tvfcmenu.lst", "tvfc.cfg"})
        o.files.push_back(d.exists(f) ? read_bytes(d.host(f)) : "(none)");
    return o;
}

TEST(WalkThreads, SearchRunsGiveTheSameOutputAndListFiles) {
    const std::vector<std::vector<std::string>> runs = {
        {"-s", "C"}, {"-n", "Writer", "wp.exe"}, {"-N", "Zipper", "pkzip", "c"}, {"C"}};
    for (const tree_gen::Shape& shape : kTrees) {
        for (bool with_cfg : {true, false}) {
            SCOPED_TRACE(std::string(shape.what) + (with_cfg ? "" : ", no tvfc.cfg: first run"));
            Outcome serial = search_with("1", shape, with_cfg, runs);
            ASSERT_EQ(serial.runs.size(), runs.size());
            // Entries 0 and 2 are the application list in its two possible places. If both were
            // missing, the two sides would agree without having shown anything.
            EXPECT_NE(serial.files[0] + serial.files[2], "(none)(none)") << "nothing was found";
            Outcome parallel = search_with("6", shape, with_cfg, runs);
            for (size_t i = 0; i < runs.size(); ++i) {
                SCOPED_TRACE("run " + std::to_string(i + 1));
                EXPECT_EQ(parallel.runs[i].status, serial.runs[i].status);
                EXPECT_EQ(parallel.runs[i].out, serial.runs[i].out);
                EXPECT_EQ(parallel.runs[i].err, serial.runs[i].err);
            }
            EXPECT_EQ(parallel.files, serial.files);
        }
    }
}

} // namespace
