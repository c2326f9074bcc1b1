// DOS names of host files: 8.3 names, aliases, lookups, wildcards and listing order.
#include "dos_tree_fixture.h"
#include "platform/dos/hostpath.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Lets hidden names such as ".hidden" and directories into a listing, which a mask of 0 would
// leave out.
const uint16_t kAll = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

// Looks a DOS path up without leave to create it. A failure becomes text such as "error 2" in
// place of a path, so it can't equal an expected host path, and the code shows in the test's
// message.
std::string host_of(const std::string& dos) {
    HostPath h;
    int16_t rc = plat_resolve(dos.c_str(), false, &h);
    return rc == DOSERR_OK && h.exists ? h.host : "error " + std::to_string(rc);
}

} // namespace

// A name that fits 8.3 is put in capitals. One that doesn't is cut to six characters plus "~" and
// a number, with the extension cut to three. Spaces are dropped ("a b.c" gives AB~1.C) and "+"
// becomes "_", so "plus+sign" turns into PLUS_S~1.
TEST_F(DosTree, HostNamesGetTheirDosNamesAndAliasesResolveBack) {
    // Alias numbers depend on the neighbours. The real longfi~1.txt holds number 1, so the three
    // long names take 2, 3 and 4 in sorted host order. The count runs on across extensions:
    // LongFileOther.doc gets ~3 although no other name there ends in DOC.
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"readme.txt", "README.TXT"},
        {"Mixed.Doc", "MIXED.DOC"},
        {"MixedCase.Doc", "MIXEDC~1.DOC"},
        {"LongFileName.txt", "LONGFI~2.TXT"},
        {"longfi~1.txt", "LONGFI~1.TXT"}, // a real file named like an alias keeps its name
        {"LongFileOther.doc", "LONGFI~3.DOC"},
        {"LongFileThird.txt", "LONGFI~4.TXT"},
        {"Program Files", "PROGRA~1"},
        {".hidden", "HIDDEN~1"},
        {"FILE.JPEG", "FILE~1.JPE"},
        {"my.long.file.txt", "MY~1.TXT"},
        {"Foo.txt", "FOO.TXT"}, // sorts before foo.txt, so it keeps the plain name
        {"foo.txt", "FOO~1.TXT"},
        {"a b.c", "AB~1.C"},
        {"plus+sign", "PLUS_S~1"},
        {"caf\xc3\xa9.txt", "CAF\x90.TXT"},    // é is 82h, its capital 90h
        {"snow\xe2\x98\x83.txt", "SNOW_.TXT"}, // no CP437 byte for the snowman
        {"bad\xff.txt", "BAD_.TXT"},           // not UTF-8
        {"noext.", "NOEXT~1"},
    };
    // The files are made before the first listing, because one more long name in the folder could
    // shift the alias numbers of the others.
    for (const Case& c : cases)
        make(std::string("c/") + c.host);
    drive('C', "c");
    std::vector<std::string> shown = names("C:\\*.*", kAll);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.dos), shown.end());
        // The way back must end at the exact host name. This matters for Foo.txt and foo.txt,
        // which differ in case alone and are two files on the host.
        EXPECT_EQ(host_of(std::string("C:\\") + c.dos), (tmp / "c" / c.host).string());
    }
    // With the membership checks above, equal counts mean that no host file is missing, listed
    // twice or shown under a further name. A root has no dot entries to add.
    EXPECT_EQ(shown.size(), std::size(cases));
}

TEST_F(DosTree, AliasNumbersFollowSortedHostOrderAndGrowPastNine) {
    for (int i = 1; i <= 10; ++i) {
        char n[32];
        // The two digits keep sorted host order equal to numeric order; without the zero,
        // "Document 10" would sort before "Document 2".
        std::snprintf(n, sizeof n, "c/Document %02d.txt", i);
        make(n);
    }
    drive('C', "c");
    EXPECT_EQ(host_of("C:\\DOCUME~1.TXT"), (tmp / "c/Document 01.txt").string());
    EXPECT_EQ(host_of("C:\\DOCUME~9.TXT"), (tmp / "c/Document 09.txt").string());
    // The alias stays within eight characters, so a two-digit number costs the stem a letter:
    // DOCUME~9, then DOCUM~10.
    EXPECT_EQ(host_of("C:\\DOCUM~10.TXT"), (tmp / "c/Document 10.txt").string());
    // The same folder always shows the same names.
    machine_reset();
    EXPECT_EQ(host_of("C:\\DOCUME~3.TXT"), (tmp / "c/Document 03.txt").string());
}

TEST_F(DosTree, LookupsIgnoreCaseSeparatorsAndCutLongComponents) {
    make("c/Program Files/Sub Dir/file.txt");
    make("c/WP51/WPFILES.LST");
    drive('C', "c");
    std::string want = (tmp / "c/Program Files/Sub Dir/file.txt").string();
    // "Sub Dir" has just six letters once the space is gone, but the dropped space still calls for
    // an alias, hence SUBDIR~1.
    EXPECT_EQ(host_of("c:\\progra~1\\subdir~1\\FILE.TXT"), want);
    EXPECT_EQ(host_of("C:/PROGRA~1/SUBDIR~1/file.txt"), want);
    // "." stays in the folder and ".." steps back out, so the path enters "Sub Dir" twice and ends
    // at the same file.
    EXPECT_EQ(host_of("C:\\PROGRA~1\\.\\SUBDIR~1\\..\\SUBDIR~1\\File.Txt"), want);
    // DOS cuts a name to 8.3 before it looks it up.
    EXPECT_EQ(host_of("C:\\wp51\\wpfiles.lstx"), (tmp / "c/WP51/WPFILES.LST").string());
    HostPath h;
    EXPECT_EQ(plat_resolve("C:\\PROGRA~1\\SUBDIR~1\\FILE.TXT", false, &h), DOSERR_OK);
    EXPECT_EQ(h.dos, "C:\\PROGRA~1\\SUBDIR~1\\FILE.TXT");
    // Drives count from 1 for A:, so C: is 3.
    EXPECT_EQ(h.drive, 3);
}

TEST_F(DosTree, CreatedNamesKeepTheirCase) {
    make("c/etc/");
    drive('C', "c");
    HostPath h;
    // With true, the last name may be missing. The call works out where the file would go but
    // creates nothing, which is why h.exists is false. The folder part must still exist, and a
    // wildcard is no name to create.
    ASSERT_EQ(plat_resolve("C:\\ETC\\tvfcexec.lst", true, &h), DOSERR_OK);
    EXPECT_FALSE(h.exists);
    // The host path keeps the typed case while the DOS path is in capitals, so one call gives both
    // forms.
    EXPECT_EQ(h.host, (tmp / "c/etc/tvfcexec.lst").string());
    EXPECT_EQ(h.dos, "C:\\ETC\\TVFCEXEC.LST");
    EXPECT_EQ(plat_resolve("C:\\ETC\\tvfcexec.lst", false, &h), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_resolve("C:\\NOPE\\tvfcexec.lst", true, &h), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(plat_resolve("C:\\ETC\\A*B.TXT", true, &h), DOSERR_PATH_NOT_FOUND);

    // CP437 letters become their UTF-8 characters on the host; lookups fold their case.
    ASSERT_EQ(plat_resolve("C:\\ETC\\Caf\x82.txt", true, &h), DOSERR_OK);
    // Byte 82h becomes the two UTF-8 bytes C3 A9. In these literals a \x escape takes in each
    // hexadecimal digit that follows, so it is the dot after it that ends the escape.
    EXPECT_EQ(h.host, (tmp / "c/etc/Caf\xc3\xa9.txt").string());
    EXPECT_EQ(h.dos, "C:\\ETC\\CAF\x90.TXT");
    // The file is written straight on the host, then found under the capital 90h and deleted under
    // the small 82h; both bytes fold to the same name.
    std::ofstream(h.host) << "x";
    EXPECT_EQ(dos_access("C:\\ETC\\CAF\x90.TXT"), DOSERR_OK);
    EXPECT_EQ(dos_unlink("C:\\etc\\caf\x82.txt"), DOSERR_OK);

    ASSERT_EQ(dos_mkdir("C:\\ETC\\NewDir"), DOSERR_OK);
    EXPECT_TRUE(fs::is_directory(tmp / "c/etc/NewDir"));
    // The layer's own change shows at once.
    EXPECT_EQ(names("C:\\ETC\\*.*", kAll), (std::vector<std::string>{".", "..", "NEWDIR"}));
}

TEST_F(DosTree, ListingsFollowChangesMadeBehindTheLayersBack) {
    make("c/a.txt");
    drive('C', "c");
    // This first search makes the layer read the folder, so the second one fails if it answers
    // from what was read before.
    EXPECT_EQ(names("C:\\*.*", 0), std::vector<std::string>{"A.TXT"});
    make("c/b.txt");
    fs::remove(tmp / "c/a.txt");
    // Another second on the clock cannot be relied on; the folder's change time moved anyway.
    EXPECT_EQ(names("C:\\*.*", 0), std::vector<std::string>{"B.TXT"});
}

TEST_F(DosTree, WildcardsMatchFieldByField) {
    for (const char* n : {"WP", "WP.EXE", "WPX.EXE", "README", "READ.ME", "A.B", "WP.E"})
        make(std::string("c/") + n);
    drive('C', "c");
    struct Case {
        const char* pattern;
        std::vector<std::string> want;
    } cases[] = {
        {"*.*", {"A.B", "READ.ME", "README", "WP", "WP.E", "WP.EXE", "WPX.EXE"}},
        {"*", {"README", "WP"}},
        {"WP.*", {"WP", "WP.E", "WP.EXE"}},
        {"wp", {"WP"}},
        {"*.EXE", {"WP.EXE", "WPX.EXE"}},
        {"W?.*", {"WP", "WP.E", "WP.EXE"}},
        {"W??.*", {"WP", "WP.E", "WP.EXE", "WPX.EXE"}},
        {"?.*", {"A.B"}},
        {"READ*.*", {"READ.ME", "README"}},
        {"R*ME.*", {"READ.ME", "README"}}, // '*' fills the field: the rest of it is ignored
        {"*.E?", {"WP.E"}},
        {"*.E??", {"WP.E", "WP.EXE", "WPX.EXE"}},
        {"WPXYZ.EXE", {}},
        {"*.", {"README", "WP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        int16_t rc = 0;
        std::vector<std::string> got;
        for (const Found& f : find_all(std::string("C:\\") + c.pattern, 0, &rc))
            got.push_back(f.name);
        EXPECT_EQ(got, c.want);
        // A pattern without a match reports "no more files" at once. For the others rc is expected
        // to be DOSERR_OK, though their searches too run to the end.
        EXPECT_EQ(rc, c.want.empty() ? DOSERR_NO_MORE_FILES : DOSERR_OK);
    }
}

TEST_F(DosTree, ListingOrderIsDotsThenDirectoriesThenFilesByDosName) {
    for (const char* n :
         {"c/sub/zdir/", "c/sub/Bdir/", "c/sub/AFILE", "c/sub/b.txt", "c/sub/caf\xc3\xa9",
          "c/sub/cafz", "c/sub/Zeta", "c/sub/Long Directory/", "c/x.txt"})
        make(n);
    drive('C', "c");
    // Names sort by their DOS bytes: CAFZ precedes CAF\x90 since Z is 5Ah. ZDIR still comes before
    // AFILE, because the directory group goes first.
    EXPECT_EQ(names("C:\\SUB\\*.*", kAll),
              (std::vector<std::string>{".", "..", "BDIR", "LONGDI~1", "ZDIR", "AFILE", "B.TXT",
                                        "CAFZ", "CAF\x90", "ZETA"}));
    // The root has no "." and ".."; without the directory bit no directories come back.
    EXPECT_EQ(names("C:\\*.*", kAll), (std::vector<std::string>{"SUB", "X.TXT"}));
    EXPECT_EQ(names("C:\\SUB\\*.*", 0),
              (std::vector<std::string>{"AFILE", "B.TXT", "CAFZ", "CAF\x90", "ZETA"}));
    // Files come back along with the directories, as the mask adds entries and doesn't select
    // them; the loop therefore tests the bit before it looks at the size.
    auto dirs = find_all("C:\\SUB\\*.*", DOS_ATTR_DIRECTORY);
    for (const Found& f : dirs) {
        if (f.attrib & DOS_ATTR_DIRECTORY) {
            EXPECT_EQ(f.size, 0) << f.name;
        }
    }
}

TEST_F(DosTree, DotAndDotDotPatternsFindTheirOwnEntries) {
    make("c/sub/in.txt");
    make("c/root.txt");
    drive('C', "c");
    EXPECT_EQ(names("C:\\SUB\\.", DOS_ATTR_DIRECTORY), (std::vector<std::string>{"."}));
    EXPECT_EQ(names("C:\\SUB\\..", DOS_ATTR_DIRECTORY), (std::vector<std::string>{".."}));
    // The root has no dot entries, so the pattern finds nothing there, not the root itself.
    EXPECT_EQ(names("C:\\.", DOS_ATTR_DIRECTORY), (std::vector<std::string>{}));
    EXPECT_EQ(names("C:\\SUB\\.", 0), (std::vector<std::string>{})) << "dots are directories";
}

TEST_F(DosTree, FindReportsSizesAndDosTimes) {
    fs::path p = make("c/data.bin", std::string(1234, 'x'));
    drive('C', "c");
    struct tm tm {};
    tm.tm_year = 1993 - 1900;
    tm.tm_mon = 5; // June
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    // -1 leaves it to mktime to find out whether summer time applies. A 0 would shift the hour by
    // one in zones that have it in June.
    tm.tm_isdst = -1;
    // mktime reads the fields as local time, so the DOS date and time are expected in local time
    // as well.
    time_t t = mktime(&tm);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    DosFind f;
    ASSERT_EQ(dos_find_first("C:\\DATA.BIN", 0, &f), DOSERR_OK);
    EXPECT_STREQ(f.name, "DATA.BIN");
    EXPECT_EQ(f.size, 1234);
    // Years count from 1980 in the top seven bits, then four bits of month and five of day: 13 *
    // 512 + 6 * 32 + 15 = 6863.
    EXPECT_EQ(f.date, ((1993 - 1980) << 9) | (6 << 5) | 15);
    // Seconds are kept in steps of two, so 31 becomes 15 and the odd second is lost: 13 * 2048 +
    // 45 * 32 + 15 = 28079.
    EXPECT_EQ(f.time, (13 << 11) | (45 << 5) | 15);
    DosStat st;
    ASSERT_EQ(dos_stat("C:\\data.bin", &st), DOSERR_OK);
    EXPECT_EQ(st.size, 1234);
    EXPECT_EQ(st.mode & DOS_S_IFREG, DOS_S_IFREG);
    EXPECT_EQ(st.date, f.date);
    // The root has no entry in a parent folder that a search could return, yet dos_stat must
    // report it as a directory of size 0.
    ASSERT_EQ(dos_stat("C:\\", &st), DOSERR_OK);
    EXPECT_EQ(st.mode & DOS_S_IFDIR, DOS_S_IFDIR);
    EXPECT_EQ(st.size, 0);
}
