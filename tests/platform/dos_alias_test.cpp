// The names DOS shows for a folder's host names: a pure function, tested without any folder,
// and the same names in a listing read from a real folder.
#include "platform/dos/dos_fs.h"
#include "support/scratch_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Checks the 8.3 names that dosname_assign gives a set of host names, mostly from one table of
// folders with their expected results. The table is used twice: expect_names sorts a folder and
// calls the function directly, and fs_build_listing reads real files made under the same names.
// Two further tests cover numbers of two digits and repeated calls.
struct Entry {
    std::string host;
    std::string dos;
};

// Runs the naming over the host names in byte order (as a listing gives them) and compares
// each name with its expected DOS name.
void expect_names(std::vector<Entry> folder) {
    // Strings compare by unsigned bytes, so capitals come before small letters: FOO.TXT, Foo.txt,
    // foo.txt. This order decides which one keeps its name and which get ~1 and ~2.
    std::sort(folder.begin(), folder.end(),
              [](const Entry& a, const Entry& b) { return a.host < b.host; });
    // The views point into the strings of folder, which must not be sorted or changed again before
    // dosname_assign returns.
    std::vector<std::string_view> hosts;
    for (const Entry& e : folder)
        hosts.push_back(e.host);
    std::vector<std::string> dos = dosname_assign(hosts);
    ASSERT_EQ(dos.size(), folder.size());
    for (size_t i = 0; i < folder.size(); ++i)
        EXPECT_EQ(dos[i], folder[i].dos) << folder[i].host;
}

struct Folder {
    const char* what;
    std::vector<Entry> entries;
};

const std::vector<Folder>& folders_of_names() {
    // In the alias-shaped case longfi~1.txt sorts last of the three yet keeps ~1, so valid names
    // are settled before numbers are given out. The other two take ~2 and ~3 from one count,
    // although their extensions differ.
    static const std::vector<Folder> folders = {
        {"empty", {}},
        {"valid names are upper-cased",
         {{"AUTOEXEC.BAT", "AUTOEXEC.BAT"}, {"readme.txt", "README.TXT"}, {"x", "X"}}},
        {"of names that upper-case alike the first in byte order keeps it",
         {{"Foo.txt", "FOO~1.TXT"}, {"foo.txt", "FOO~2.TXT"}, {"FOO.TXT", "FOO.TXT"}}},
        {"a real name shaped like an alias is kept and skipped",
         {{"LongFileName.txt", "LONGFI~2.TXT"},
          {"longfi~1.txt", "LONGFI~1.TXT"},
          {"LongFileOther.doc", "LONGFI~3.DOC"}}},
        {"cut bases count apart",
         {{"Program Files", "PROGRA~1"},
          {"Programs Old", "PROGRA~2"},
          {"Document one.txt", "DOCUME~1.TXT"}}},
        {"names that are not 8.3",
         {{".hidden", "HIDDEN~1"},
          {"FILE.JPEG", "FILE~1.JPE"},
          {"my.long.file.txt", "MY~1.TXT"},
          {"a b.c", "AB~1.C"},
          {"plus+sign", "PLUS_S~1"},
          {"noext.", "NOEXT~1"}}},
        {"code page 437",
         {{"caf\xc3\xa9.txt", "CAF\x90.TXT"},
          {"snow\xe2\x98\x83.txt", "SNOW_.TXT"},
          {"bad\xff.txt", "BAD_.TXT"}}},
        {"plain names of every case, none alike",
         {{"a.dat", "A.DAT"}, {"B.TXT", "B.TXT"}, {"c0", "C0"}, {"Zz.Bat", "ZZ.BAT"}}},
        {"plain names, two of them alike",
         {{"x.txt", "X~1.TXT"}, {"X.TXT", "X.TXT"}, {"y.exe", "Y.EXE"}}},
        {"plain names, one not",
         {{"one.txt", "ONE.TXT"}, {"two.txt", "TWO.TXT"}, {"three.text", "THREE~1.TEX"}}},
    };
    return folders;
}

TEST(DosNameAssign, FoldersOfNames) {
    for (const Folder& f : folders_of_names()) {
        SCOPED_TRACE(f.what);
        expect_names(f.entries);
    }
}

// A listing read from a folder names its entries as above, and finds each by its DOS name in
// DOS name order.
TEST(DosNameAssign, ListingsOfRealFoldersNameAlike) {
    char tmpl[] = "/tmp/tvfc-alias.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    int n = 0;
    for (const Folder& f : folders_of_names()) {
        SCOPED_TRACE(f.what);
        const std::string dir = root + "/" + std::to_string(n++);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        for (const Entry& e : f.entries)
            std::ofstream(dir + "/" + e.host) << "x";
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        alignas(8) char buf[4096];
        auto l = fs_build_listing(dir, root, false, st, fd, buf, sizeof buf);
        close(fd);
        ASSERT_NE(l, nullptr);
        // Equal counts also show that "." and ".." are not entries.
        ASSERT_EQ(l->entries.size(), f.entries.size());
        for (const Entry& e : f.entries) {
            const DirEntry* got = l->find_host(e.host);
            ASSERT_NE(got, nullptr) << e.host;
            EXPECT_EQ(got->dos, e.dos) << e.host;
            // Comparing pointers shows that both lookups reach the same entry, not two that look
            // alike.
            EXPECT_EQ(l->find_dos(e.dos), got) << e.dos;
        }
        // by_dos holds indexes into entries. The strict comparison rules out duplicate DOS names
        // as well as wrong order; a folder of fewer than two entries skips the loop.
        for (size_t k = 1; k < l->by_dos.size(); ++k)
            EXPECT_LT(l->entries[l->by_dos[k - 1]].dos, l->entries[l->by_dos[k]].dos);
    }
    remove_scratch_tree(root);
}

TEST(DosNameAssign, NumbersGrowPastNineAndTheBaseIsCutToFit) {
    std::vector<Entry> folder;
    for (int i = 1; i <= 12; ++i) {
        char host[32], dos[16];
        // The two-digit number makes byte order equal counting order, so file i gets number i. A
        // base and its suffix share eight characters: DOCUME~9, then DOCUM~10, and the count goes
        // on although the base is shorter.
        std::snprintf(host, sizeof host, "Document %02d.txt", i);
        std::snprintf(dos, sizeof dos, i < 10 ? "DOCUME~%d.TXT" : "DOCUM~%d.TXT", i);
        folder.push_back({host, dos});
    }
    expect_names(folder);
}

TEST(DosNameAssign, TheSameNamesGiveTheSameResult) {
    std::vector<std::string_view> hosts = {"B long name", "a long name", "b long name"};
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> first = dosname_assign(hosts);
    // Blanks are dropped and six letters kept. "B long name" and "b long name" share the base
    // BLONGN, so the second gets ~2, while ALONGN between them has its own count.
    EXPECT_EQ(first, (std::vector<std::string>{"BLONGN~1", "ALONGN~1", "BLONGN~2"}));
    EXPECT_EQ(dosname_assign(hosts), first);
}

} // namespace
