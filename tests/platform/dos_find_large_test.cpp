// Searches of folders large enough for their attributes to be read ahead of find next.
#include "dos_tree_fixture.h"

#include <chrono>
#include <sys/xattr.h>
#include <thread>

namespace {

// Searches a folder of 120 files whose attributes come from stored extended attributes or the host
// mode, and compares what find first and find next return with a map filled while the files are
// made. The fixture builds the folder and the map before each test. The tests then try the search
// masks, change files in the middle of a search, and keep many searches open at once or leave one
// unfinished.
bool set_xattr(const fs::path& p, const std::string& v) {
    return setxattr(p.c_str(), "user.DOSATTRIB", v.data(), v.size(), 0) == 0;
}

const uint16_t kAll = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

class DosLargeFolder : public DosTree {
  protected:
    static constexpr int kFiles = 120;
    std::map<std::string, uint8_t> want; // DOS name -> attributes

    void SetUp() override {
        DosTree::SetUp();
        // The probe file lies outside the folder of drive C:, so it never shows in a search.
        // Without user attributes the test is skipped before any large folder is made.
        if (!set_xattr(make("probe"), "0x0")) GTEST_SKIP() << "no user extended attributes here";
        // Hidden, system and read-only files spread over the folder, the last ones too.
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            // The size equals the number in the name, F000.TXT being empty, so a search result can
            // be checked for size from its name alone.
            fs::path p =
                make(std::string("c/big/") + name, std::string(static_cast<std::size_t>(i), 'x'));
            uint8_t a = 0;
            // The first matching branch wins: 38 fits both the 7 and the 11 rule and becomes
            // hidden, not system. The last two files are set by position, since neither 118 nor
            // 119 fits a rule.
            if (i % 7 == 3 || i == kFiles - 1) {
                ASSERT_TRUE(set_xattr(p, "0x2"));
                a = DOS_ATTR_HIDDEN;
            } else if (i % 11 == 5 || i == kFiles - 2) {
                ASSERT_TRUE(set_xattr(p, "0x24"));
                a = DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
            } else if (i % 13 == 0) {
                fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove);
                a = DOS_ATTR_READONLY;
            }
            want[name] = a;
        }
        ASSERT_TRUE(set_xattr(make("c/big/HIDSUB/"), "0x2"));
        make("c/big/SUB/");
        drive('C', "c");
    }
    std::vector<std::string> want_names(uint8_t mask) const {
        std::vector<std::string> out;
        // A hidden or system bit that the mask lacks keeps a file out; read-only and archive do
        // not matter. F005.TXT has 0x24: mask 0x02 leaves 0x04 over and drops it, mask 0x04 leaves
        // nothing and lists it. The map's key order is also the order expected of the search.
        for (const auto& [name, a] : want)
            if (!((a & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) & ~mask)) out.push_back(name);
        return out;
    }
};

TEST_F(DosLargeFolder, AttributesAndMasksAsInSmallFolders) {
    for (uint8_t mask : {uint8_t{0}, uint8_t{DOS_ATTR_HIDDEN}, uint8_t{DOS_ATTR_SYSTEM},
                         uint8_t{DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM}}) {
        SCOPED_TRACE(mask);
        machine_reset(); // each search meets a folder not read before
        std::vector<std::string> got;
        for (const Found& f : find_all("C:\\BIG\\*.TXT", mask)) {
            got.push_back(f.name);
            EXPECT_EQ(f.attrib, want.at(f.name)) << f.name;
            EXPECT_EQ(f.size, std::stoi(f.name.substr(1, 3))) << f.name;
        }
        EXPECT_EQ(got, want_names(mask));
    }
    machine_reset();
    std::vector<Found> all = find_all("C:\\BIG\\*.*", kAll);
    // The four extra entries are ".", "..", HIDSUB and SUB, which are not in the map. They come
    // before the files, even though F sorts before H.
    ASSERT_EQ(all.size(), want.size() + 4);
    EXPECT_EQ(all[0].name, std::string("."));
    EXPECT_EQ(all[1].name, std::string(".."));
    EXPECT_EQ(all[2].name, std::string("HIDSUB"));
    EXPECT_EQ(all[2].attrib, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN);
    EXPECT_EQ(all[3].name, std::string("SUB"));
    EXPECT_EQ(all[3].attrib, DOS_ATTR_DIRECTORY);
}

TEST_F(DosLargeFolder, ChangesDuringASearchShow) {
    DosFind f;
    ASSERT_EQ(dos_find_first("C:\\BIG\\*.TXT", DOS_ATTR_HIDDEN, &f), DOSERR_OK);
    EXPECT_EQ(std::string(f.name), "F000.TXT");
    // Give the read-ahead time to reach the end of the folder, then change what it read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::path big = tmp / "c/big";
    ASSERT_TRUE(set_xattr(big / "F114.TXT", "0x2"));                         // was plain
    ASSERT_EQ(removexattr((big / "F119.TXT").c_str(), "user.DOSATTRIB"), 0); // was hidden
    ASSERT_TRUE(set_xattr(big / "F118.TXT", "0x0")); // was system: now shown
    fs::permissions(big / "F116.TXT", fs::perms::owner_write, fs::perm_options::remove);
    // F115.TXT was hidden (115 % 7 is 3) and the mask admits hidden files, so only its removal can
    // explain its absence below.
    fs::remove(big / "F115.TXT");
    // Holds what find next returns; F000.TXT came from find first and is not in it. A missing name
    // makes at() throw, which fails the test.
    std::map<std::string, uint8_t> seen;
    while (dos_find_next(&f) == DOSERR_OK)
        seen[f.name] = f.attrib;
    EXPECT_EQ(seen.count("F115.TXT"), 0u);
    EXPECT_EQ(seen.at("F116.TXT"), DOS_ATTR_READONLY);
    EXPECT_EQ(seen.at("F114.TXT"), DOS_ATTR_HIDDEN);
    EXPECT_EQ(seen.at("F117.TXT"), DOS_ATTR_READONLY); // untouched
    EXPECT_EQ(seen.at("F118.TXT"), 0);
    EXPECT_EQ(seen.at("F119.TXT"), 0);
    EXPECT_EQ(seen.at("F003.TXT"), DOS_ATTR_HIDDEN);
    EXPECT_EQ(seen.count("F005.TXT"), 0u); // system, not asked for
}

TEST_F(DosLargeFolder, ManySearchesOpenAtOnceAndSearchesLeftUnfinished) {
    for (int i = 0; i < 20; ++i)
        make("c/many/D" + std::to_string(i) + "/", "");
    for (int d = 0; d < 20; ++d)
        for (int i = 0; i < 40; ++i)
            make("c/many/D" + std::to_string(d) + "/F" + std::to_string(i) + ".TXT");
    ASSERT_TRUE(set_xattr(tmp / "c/many/D7/F39.TXT", "0x2"));
    machine_reset();
    // Twenty searches opened before any goes on, then each runs to its end.
    std::vector<DosFind> finds(20);
    for (std::size_t d = 0; d < 20; ++d) {
        std::string pat = "C:\\MANY\\D" + std::to_string(d) + "\\*.TXT";
        ASSERT_EQ(dos_find_first(pat.c_str(), 0, &finds[d]), DOSERR_OK) << pat;
    }
    for (std::size_t d = 0; d < 20; ++d) {
        // Starts at 1 for the entry find first already returned. D7 gives 39 because its F39.TXT
        // is hidden and the mask is 0.
        int n = 1;
        while (dos_find_next(&finds[d]) == DOSERR_OK)
            ++n;
        EXPECT_EQ(n, d == 7 ? 39 : 40) << d;
    }
    // A search left after its first entry, while its folder goes away.
    DosFind left;
    ASSERT_EQ(dos_find_first("C:\\BIG\\*.*", 0, &left), DOSERR_OK);
    fs::remove_all(tmp / "c/big");
    // Reuses the block of the unfinished search: a new find first must notice that the folder is
    // gone and not answer from what was read before.
    EXPECT_EQ(dos_find_first("C:\\BIG\\*.*", 0, &left), DOSERR_PATH_NOT_FOUND);
}

} // namespace
