// Attributes (permission bits and the DOSATTRIB extended attribute), masks, directory services.
#include "dos_tree_fixture.h"

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Stores the bytes of v without a terminating null. Flags of 0 create the attribute or replace an
// old value. On failure it returns false and leaves the reason in errno, which the /dev/shm test
// reads.
bool set_xattr(const fs::path& p, const std::string& v) {
    return setxattr(p.c_str(), "user.DOSATTRIB", v.data(), v.size(), 0) == 0;
}

// A failed read gives an empty string, so "" means either that there is no such attribute or that
// its value is empty. A value longer than the 64 bytes of buf also fails the read and comes back
// as "".
std::string get_xattr(const fs::path& p) {
    char buf[64];
    ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// The start value 0xFFFF keeps a call that stores nothing from passing as attribute 0. The check
// inside is an EXPECT, so a failed call is reported with its DOS name and the caller goes on.
uint16_t attr_of(const std::string& dos) {
    uint16_t a = 0xFFFF;
    EXPECT_EQ(dos_get_attr(dos.c_str(), &a), DOSERR_OK) << dos;
    return a;
}

} // namespace

class DosAttrTree : public DosTree {
  protected:
    void SetUp() override {
        DosTree::SetUp();
        // The probe file lies beside the folder "c", not in it, so it doesn't turn up in the
        // listings of C:. A skip raised in SetUp keeps the test body from running.
        if (!set_xattr(make("probe"), "0x0")) GTEST_SKIP() << "no user extended attributes here";
    }
};

// One table drives both halves of the test: the first loop builds the host files, the second asks
// for their DOS attributes. Bits add up, so "0x22" is hidden 0x2 plus archive 0x20. A value that
// is no hexadecimal number ("junk", "0xZZ") counts as 0 and is no error.
TEST_F(DosAttrTree, AttributesComeFromPermissionsTheExtendedAttributeAndTheName) {
    struct Case {
        const char* host;
        const char* xattr; // null: none
        bool read_only;
        const char* dos;
        uint8_t attr;
    } cases[] = {
        {"plain.txt", nullptr, false, "PLAIN.TXT", 0},
        {"hidden.txt", "0x2", false, "HIDDEN.TXT", DOS_ATTR_HIDDEN},
        {"system.sys", "0x4", false, "SYSTEM.SYS", DOS_ATTR_SYSTEM},
        {"archive.txt", "0x20", false, "ARCHIVE.TXT", DOS_ATTR_ARCHIVE},
        {"hidarch.txt", "0x22", false, "HIDARCH.TXT", DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE},
        {"junk.txt", "junk", false, "JUNK.TXT", 0},
        {"nohex.txt", "0xZZ", false, "NOHEX.TXT", 0},
        {"ro.txt", nullptr, true, "RO.TXT", DOS_ATTR_READONLY},
        {".dotfile", nullptr, false, "DOTFIL~1", DOS_ATTR_HIDDEN},
    };
    for (const Case& c : cases) {
        fs::path p = make(std::string("c/") + c.host);
        if (c.xattr) {
            ASSERT_TRUE(set_xattr(p, c.xattr));
        }
        // Taking away the write bits comes after writing the attribute, because Linux wants write
        // permission on a file before an ordinary user may set its user attributes. A case with
        // both settings would fail in the other order.
        if (c.read_only)
            fs::permissions(
                p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }
    make("c/sub/");
    fs::path hd = make("c/hiddir/");
    // The same attribute works on a folder: 0x2 adds the hidden bit to the directory bit, which
    // comes from the host file type.
    ASSERT_TRUE(set_xattr(hd, "0x2"));
    drive('C', "c");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(attr_of(std::string("C:\\") + c.dos), c.attr);
    }
    EXPECT_EQ(attr_of("C:\\SUB"), DOS_ATTR_DIRECTORY);
    EXPECT_EQ(attr_of("C:\\HIDDIR"), DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN);

    // Normal files always; hidden, system and directories only when asked for.
    EXPECT_EQ(names("C:\\*.*", 0), (std::vector<std::string>{"ARCHIVE.TXT", "JUNK.TXT", "NOHEX.TXT",
                                                             "PLAIN.TXT", "RO.TXT"}));
    // DOTFIL~1 has no extended attribute; the leading dot of its host name makes it hidden.
    // SYSTEM.SYS and HIDDIR stay out, since the mask lacks the system and directory bits.
    EXPECT_EQ(names("C:\\*.*", DOS_ATTR_HIDDEN),
              (std::vector<std::string>{"ARCHIVE.TXT", "DOTFIL~1", "HIDARCH.TXT", "HIDDEN.TXT",
                                        "JUNK.TXT", "NOHEX.TXT", "PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(names("C:\\*.SYS", DOS_ATTR_SYSTEM), std::vector<std::string>{"SYSTEM.SYS"});
    EXPECT_EQ(names("C:\\*.SYS", DOS_ATTR_HIDDEN), std::vector<std::string>{});
    // Directories come before files, so front() is the first directory. With the directory bit
    // alone the hidden HIDDIR is held back and SUB leads; with the hidden bit added, HIDDIR sorts
    // before SUB.
    EXPECT_EQ(names("C:\\*.*", DOS_ATTR_DIRECTORY).front(), "SUB");
    EXPECT_EQ(names("C:\\*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN).front(), "HIDDIR");
    // A volume label is never returned.
    EXPECT_EQ(names("C:\\*.*", DOS_ATTR_VOLUME), std::vector<std::string>{});
    // The volume bit alone found nothing above. Here it is set along with the other bits, so files
    // do come back, and none of them may carry it.
    for (const Found& f : find_all("C:\\*.*", 0x3F)) {
        EXPECT_EQ(f.attrib & DOS_ATTR_VOLUME, 0) << f.name;
        if (f.name == "HIDARCH.TXT") {
            EXPECT_EQ(f.attrib, DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE);
        }
    }
}

// The steps build on one another: the file goes from hidden to read-only, then back to plain, and
// is deleted at the end. Host state and DOS view are both checked, so a bit stored in the wrong
// place shows up.
TEST_F(DosAttrTree, SettingAttributesWritesPermissionsAndTheExtendedAttribute) {
    fs::path p = make("c/menu.lst", "x");
    drive('C', "c");
    ASSERT_EQ(dos_set_attr("C:\\MENU.LST", DOS_ATTR_HIDDEN), DOSERR_OK);
    EXPECT_EQ(get_xattr(p), "0x2");
    EXPECT_EQ(attr_of("C:\\MENU.LST"), DOS_ATTR_HIDDEN);
    // The hidden bit filters a search for the exact name just as it filters wildcards.
    EXPECT_EQ(names("C:\\MENU.LST", 0), std::vector<std::string>{});

    ASSERT_EQ(dos_set_attr("C:\\MENU.LST", DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE),
              DOSERR_OK);
    // Read-only isn't part of the stored value: 0x2 + 0x20 = 0x22. It lives in the host's write
    // permission, which the next line checks.
    EXPECT_EQ(get_xattr(p), "0x22");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(dos_unlink("C:\\MENU.LST"), DOSERR_ACCESS_DENIED); // read-only

    // Setting 0 makes it writable and deletable again.
    ASSERT_EQ(dos_set_attr("C:\\MENU.LST", 0), DOSERR_OK);
    // With no bits left to store, nothing remains readable in the attribute, rather than a "0x0".
    EXPECT_EQ(get_xattr(p), "");
    EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(attr_of("C:\\MENU.LST"), 0);
    EXPECT_EQ(dos_unlink("C:\\MENU.LST"), DOSERR_OK);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(dos_unlink("C:\\MENU.LST"), DOSERR_FILE_NOT_FOUND);

    EXPECT_EQ(dos_set_attr("C:\\NOPE.LST", 0), DOSERR_FILE_NOT_FOUND);
    make("c/f.txt");
    // Volume and directory describe what an entry is, so a request to set either on a file is
    // turned down.
    EXPECT_EQ(dos_set_attr("C:\\F.TXT", DOS_ATTR_VOLUME), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_set_attr("C:\\F.TXT", DOS_ATTR_DIRECTORY), DOSERR_ACCESS_DENIED);
}

TEST_F(DosTree, HiddenAttributeFailsWhereUserExtendedAttributesAreRefused) {
    // /dev/shm (tmpfs) before kernel 6.6 and /proc refuse user attributes; find such a folder.
    fs::path shm = "/dev/shm";
    // mkdtemp replaces the X characters in place, so templ itself holds the name of the new folder
    // afterwards.
    std::string templ = (shm / "tvfc-noxattr-XXXXXX").string();
    if (!fs::is_directory(shm) || !mkdtemp(templ.data())) GTEST_SKIP() << "no /dev/shm";
    fs::path dir = templ;
    std::ofstream(dir / "f.txt") << "x";
    // errno is read right after the failed call; the && keeps it from being looked at when the
    // call succeeded, as errno has no meaning then.
    bool refused = !set_xattr(dir / "f.txt", "0x0") && (errno == ENOTSUP || errno == EPERM);
    if (refused) {
        setenv("TVFC_DRIVE_C", dir.c_str(), 1);
        machine_reset();
        // Hidden has no place in permission bits, so without extended attributes it must fail and
        // not be dropped silently. Read-only needs the permission bits alone and still works.
        // These checks are EXPECTs, so a failure still reaches the removal of the folder below.
        EXPECT_EQ(dos_set_attr("C:\\F.TXT", DOS_ATTR_HIDDEN), DOSERR_ACCESS_DENIED);
        EXPECT_EQ(dos_set_attr("C:\\F.TXT", DOS_ATTR_READONLY), DOSERR_OK);
        EXPECT_EQ(attr_of("C:\\F.TXT"), DOS_ATTR_READONLY);
        EXPECT_EQ(dos_set_attr("C:\\F.TXT", 0), DOSERR_OK);
    }
    // The folder goes before the skip, because GTEST_SKIP returns from the test. With an error
    // code passed in, remove_all reports a failure there and doesn't throw it.
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!refused) GTEST_SKIP() << "/dev/shm takes user attributes";
}

TEST_F(DosTree, MakeRemoveRenameAndDelete) {
    make("c/a/file.txt", "abc");
    make("c/b/");
    make("d/");
    setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    setenv("TVFC_DRIVE_D", (tmp / "d").c_str(), 1);
    fs::current_path(tmp);
    machine_reset();

    EXPECT_EQ(dos_mkdir("C:\\A"), DOSERR_ACCESS_DENIED); // the name exists
    EXPECT_EQ(dos_mkdir("C:\\a\\FILE.TXT"), DOSERR_ACCESS_DENIED);
    // A missing folder on the way gives "path not found"; a missing last name gives "file not
    // found", as in the rename of MISSING.TXT below.
    EXPECT_EQ(dos_mkdir("C:\\NOPE\\X"), DOSERR_PATH_NOT_FOUND);
    ASSERT_EQ(dos_mkdir("C:\\Work"), DOSERR_OK);
    EXPECT_TRUE(fs::is_directory(tmp / "c/Work"));

    EXPECT_EQ(dos_rmdir("C:\\A"), DOSERR_ACCESS_DENIED); // not empty
    EXPECT_EQ(dos_rmdir("C:\\A\\FILE.TXT"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_rmdir("C:\\"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_chdir("C:\\B"), DOSERR_OK);
    // An empty directory still can't go while it is the drive's current one. The chdir to the root
    // releases it, and the same call then succeeds.
    EXPECT_EQ(dos_rmdir("C:\\B"), DOSERR_CURRENT_DIR);
    ASSERT_EQ(dos_chdir("C:\\"), DOSERR_OK);
    EXPECT_EQ(dos_rmdir("C:\\B"), DOSERR_OK);
    EXPECT_EQ(dos_access("C:\\B"), DOSERR_FILE_NOT_FOUND);

    EXPECT_EQ(dos_unlink("C:\\A"), DOSERR_ACCESS_DENIED); // a directory
    EXPECT_EQ(dos_unlink("C:\\NOPE\\F"), DOSERR_PATH_NOT_FOUND);

    // The drives decide, not the host file system: both folders lie under the same temporary tree,
    // yet the move is refused.
    EXPECT_EQ(dos_rename("C:\\A\\FILE.TXT", "D:\\FILE.TXT"), DOSERR_NOT_SAME_DEVICE);
    make("c/a/other.txt");
    // An existing target is refused and not replaced, unlike the host's own rename.
    EXPECT_EQ(dos_rename("C:\\A\\FILE.TXT", "C:\\A\\OTHER.TXT"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A\\MISSING.TXT", "C:\\A\\NEW.TXT"), DOSERR_FILE_NOT_FOUND);
    // The host file takes the case as typed, while the listing below shows it in capitals.
    ASSERT_EQ(dos_rename("C:\\A\\FILE.TXT", "C:\\WORK\\Moved.Txt"), DOSERR_OK);
    EXPECT_TRUE(fs::exists(tmp / "c/Work/Moved.Txt"));
    EXPECT_EQ(names("C:\\WORK\\*.*", 0), std::vector<std::string>{"MOVED.TXT"});
    // Renaming onto itself changes only the case of the host name.
    ASSERT_EQ(dos_rename("C:\\WORK\\MOVED.TXT", "C:\\WORK\\MOVED.TXT"), DOSERR_OK);
    EXPECT_TRUE(fs::exists(tmp / "c/Work/MOVED.TXT"));
    ASSERT_EQ(dos_rename("C:\\WORK", "C:\\DONE"), DOSERR_OK);
    EXPECT_EQ(dos_access("C:\\DONE\\MOVED.TXT"), DOSERR_OK);
    EXPECT_EQ(dos_rename("C:\\DONE\\MOVED.TXT", "C:\\NOPE\\X.TXT"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(rt_errno(), RT_ENOPATH);
}
