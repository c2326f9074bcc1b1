// DOS paths: confinement to the drive's folder, limits, drives, current directories.
#include "dos_tree_fixture.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/hostpath.h"

#include <functional>
#include <sys/stat.h>

namespace {

// Callers that care about the result code alone leave h out, and the resolved path goes into a
// local that is thrown away.
int16_t resolve(const std::string& dos, HostPath* h = nullptr) {
    HostPath tmp;
    return plat_resolve(dos.c_str(), false, h ? h : &tmp);
}

// Drive 0 means the current drive, 1 is A: and 3 is C:.
std::string cwd_of(uint16_t drive) {
    std::string s;
    EXPECT_EQ(dos_getcwd(drive, &s), DOSERR_OK);
    return s;
}

} // namespace

// Covers two ways out of the drive's folder: ".." in the path and symbolic links on the host.
// Links are judged by where they lead. Those to the outside, to an ancestor or to nothing are
// treated as missing, while those that stay inside work like ordinary entries.
TEST_F(DosTree, NoPathLeavesTheDrivesFolder) {
    make("outside/secret.txt");
    make("outside/dir/x.txt");
    make("c/sub/inner.txt");
    make("c/other/y.txt");
    drive('C', "c");
    fs::create_symlink(tmp / "outside/secret.txt", tmp / "c/sub/filelink");
    // A relative target counts from the folder that holds the link, so from c/sub this leads to
    // outside/dir beside the drive's folder.
    fs::create_symlink("../../outside/dir", tmp / "c/sub/dirlink");
    fs::create_symlink("..", tmp / "c/sub/up");            // an ancestor of itself
    fs::create_symlink(tmp / "c", tmp / "c/sub/top");      // the drive's root
    fs::create_symlink("../other", tmp / "c/sub/sibling"); // stays inside: shown
    fs::create_symlink("inner.txt", tmp / "c/sub/inlink"); // stays inside: shown
    fs::create_symlink("missing", tmp / "c/sub/dangling");
    // The links were added after the drive was set up, so the layer starts afresh before it is
    // asked about them.
    machine_reset();

    HostPath h;
    // ".." stops at the root, whatever the separators.
    ASSERT_EQ(resolve("C:\\..\\..\\..\\SUB\\INNER.TXT", &h), DOSERR_OK);
    EXPECT_EQ(h.host, (tmp / "c/sub/inner.txt").string());
    // "sub\.." returns to the root, the second ".." has nowhere to go, and "sub/inner.txt" starts
    // again from there.
    ASSERT_EQ(resolve("C:/sub\\../..\\sub/inner.txt", &h), DOSERR_OK);
    EXPECT_EQ(h.dos, "C:\\SUB\\INNER.TXT");
    // The ".." is swallowed at the root, so this asks for C:\OUTSIDE, which the drive doesn't
    // have.
    EXPECT_EQ(resolve("C:\\..\\outside\\secret.txt"), DOSERR_PATH_NOT_FOUND);
    // A rejected link gives the same codes as a missing name: "file not found" as the last part,
    // "path not found" in the middle.
    EXPECT_EQ(resolve("C:\\SUB\\FILELINK"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(resolve("C:\\SUB\\DIRLINK\\X.TXT"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(resolve("C:\\SUB\\UP\\SUB\\INNER.TXT"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(resolve("C:\\SUB\\TOP\\OTHER\\Y.TXT"), DOSERR_PATH_NOT_FOUND);
    ASSERT_EQ(resolve("C:\\SUB\\SIBLING\\Y.TXT", &h), DOSERR_OK);
    EXPECT_EQ(resolve("C:\\SUB\\INLINK"), DOSERR_OK);

    // SIBLING is a link to a folder and sorts with the directories; INLINK is a link to a file and
    // sorts with the files. The rejected links don't show.
    EXPECT_EQ(names("C:\\SUB\\*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM),
              (std::vector<std::string>{".", "..", "SIBLING", "INLINK", "INNER.TXT"}));
    // A created name cannot sneak out either.
    EXPECT_EQ(plat_resolve("C:\\..\\..\\evil.txt", true, &h), DOSERR_OK);
    EXPECT_EQ(h.host, (tmp / "c/evil.txt").string());
}

// The limit counts the directory part without the drive letter: 6 * 9 + 5 + 5 = 64. BBBB and BBBBB
// both exist on the host, so a refusal of the second comes from its length, not from a missing
// folder.
TEST_F(DosTree, DosPathLimits) {
    // 6 x "\DDDDDDDD" + "\AAAA" + "\BBBB" = 64 characters of directory: the limit.
    std::string host = "c", dos = "C:";
    for (int i = 0; i < 6; ++i) {
        host += "/DDDDDDDD";
        dos += "\\DDDDDDDD";
    }
    host += "/AAAA";
    dos += "\\AAAA";
    make(host + "/BBBB/F.TXT");
    make(host + "/BBBBB/F.TXT");
    drive('C', "c");
    EXPECT_EQ(resolve(dos + "\\BBBB\\F.TXT"), DOSERR_OK);
    EXPECT_EQ(resolve(dos + "\\BBBBB\\F.TXT"), DOSERR_PATH_NOT_FOUND); // 65
    EXPECT_EQ(dos_chdir((dos + "\\BBBB").c_str()), DOSERR_OK);
    EXPECT_EQ(dos_chdir((dos + "\\BBBBB").c_str()), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_mkdir((dos + "\\CCCCC").c_str()), DOSERR_PATH_NOT_FOUND);
    // The failed mkdir must also leave its code for the extended error query, which is asked
    // before the next call.
    EXPECT_EQ(dos_extended_error(), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_mkdir((dos + "\\CCCC").c_str()), DOSERR_OK);
    // A path longer than DOS takes at all, even one that climbs back with "..".
    std::string longpath = "C:\\";
    // Adds "..\" 42 times, up to 129 characters, and the last name makes 137. By its steps the
    // path would end at the existing C:\DDDDDDDD, so its raw length is what makes it fail.
    while (longpath.size() < 128)
        longpath += "..\\";
    longpath += "DDDDDDDD";
    EXPECT_EQ(resolve(longpath), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(resolve("C:\\DDDDDDDD\\..\\DDDDDDDD"), DOSERR_OK);
    // An empty component is refused, while one trailing backslash is accepted after a directory,
    // though not after a file.
    EXPECT_EQ(resolve("C:\\DDDDDDDD\\\\DDDDDDDD"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(resolve("C:\\DDDDDDDD\\"), DOSERR_OK);
    EXPECT_EQ(resolve(dos + "\\BBBB\\F.TXT\\"), DOSERR_PATH_NOT_FOUND);
}

TEST_F(DosTree, DrivesExistWhenTheirFolderDoes) {
    make("c/x.txt");
    setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    // G: has a variable but no folder, J: later has both. Comparing them shows that the folder and
    // not the variable makes a drive exist.
    setenv("TVFC_DRIVE_G", (tmp / "missing").c_str(), 1);
    setenv("TVFC_FLOPPIES", "1440,720", 1);
    machine_reset();
    EXPECT_EQ(dos_last_drive(), 5); // G: is named but absent: LASTDRIVE stays at E:
    make("j/");
    setenv("TVFC_DRIVE_J", (tmp / "j").c_str(), 1);
    machine_reset();
    EXPECT_EQ(dos_last_drive(), 10);

    DiskFree f{};
    dos_get_free_space(7, &f);
    // dos_get_free_space has no result code here; 0xFFFF in sectors_per_cluster marks a drive that
    // can't answer, so it must be checked before the other fields are used.
    EXPECT_EQ(f.sectors_per_cluster, 0xFFFF);
    dos_get_free_space(1, &f); // the floppy holds no disk
    EXPECT_EQ(f.sectors_per_cluster, 0xFFFF);
    dos_get_free_space(3, &f);
    EXPECT_EQ(f.bytes_per_sector, 512);
    EXPECT_NE(f.sectors_per_cluster, 0xFFFF);
    EXPECT_GT(f.total_clusters, 0);
    EXPECT_LE(f.avail_clusters, f.total_clusters);

    int16_t rc = 0;
    find_all("A:\\*.*", 0, &rc);
    EXPECT_EQ(rc, DOSERR_NOT_READY);
    // An empty floppy drive exists and is "not ready", whereas G: doesn't exist and gives "path
    // not found". Programs can tell the two apart by the code.
    EXPECT_EQ(dos_access("B:\\X.TXT"), DOSERR_NOT_READY);
    EXPECT_EQ(dos_access("G:\\X.TXT"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_access("C:\\X.TXT"), DOSERR_OK);
    // 7 is G:, which has no folder, and 27 lies past Z:. Both give the same error.
    EXPECT_EQ(dos_set_drive(7), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_set_drive(27), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_set_drive(1), DOSERR_OK); // selecting an empty floppy needs no disk
    EXPECT_EQ(dos_get_drive(), 1);
    std::string s;
    EXPECT_EQ(dos_getcwd(7, &s), DOSERR_INVALID_DRIVE);

    // The test seam faults a drive in the middle of work.
    plat_set_drive_fault(3, FAULT_NOT_READY, 1);
    // The last argument of the fault is the number of accesses that still succeed: with 1, this
    // one passes and the next fails.
    EXPECT_EQ(dos_access("C:\\X.TXT"), DOSERR_OK);
    EXPECT_EQ(dos_access("C:\\X.TXT"), DOSERR_NOT_READY);
    // Clears the fault so that it can't reach later calls on C:.
    plat_clear_faults();
}

TEST_F(DosTree, FreeSpaceHonoursTheSpaceSeam) {
    drive('C', "c");
    DiskFree f{};
    dos_get_free_space(0, &f);
    // An ASSERT, because with the 0xFFFF failure mark the cluster size computed next would be
    // meaningless.
    ASSERT_NE(f.sectors_per_cluster, 0xFFFF);
    long long cluster = 512LL * f.sectors_per_cluster;
    // The 100 bytes beyond five clusters don't fill another one, so the free count rounds down to
    // 5. The total still comes from the real disk and must not change.
    plat_set_drive_space(3, cluster * 5 + 100);
    DiskFree g{};
    dos_get_free_space(3, &g);
    EXPECT_EQ(g.avail_clusters, 5);
    EXPECT_EQ(g.total_clusters, f.total_clusters);
    plat_clear_faults();
}

TEST_F(DosTree, NoDriveVariablesMeansDriveCIsTheWorkingDirectory) {
    make("here/sub/f.txt");
    fs::current_path(tmp / "here/sub");
    // The variable goes and the working directory is set before the reset, which takes both from
    // the process. The folder here/sub then becomes the root of C:, so a bare F.TXT is found.
    unsetenv("TVFC_DRIVE_C"); // the fixture's drive C:
    machine_reset();
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(cwd_of(0), "C:\\");
    EXPECT_EQ(dos_access("F.TXT"), DOSERR_OK);
}

TEST_F(DosTree, CurrentDirectoryComesFromTheHostWorkingDirectory) {
    make("c/Long Folder/deep/");
    make("c/d/inside/");
    setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    // D: lies inside the folder of C:, so the host path c/d/inside belongs to both drives and the
    // layer has to choose.
    setenv("TVFC_DRIVE_D", (tmp / "c/d").c_str(), 1);

    fs::current_path(tmp / "c/Long Folder/deep");
    machine_reset();
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(cwd_of(0), "C:\\LONGFO~1\\DEEP");
    // The working directory sets the current directory of one drive; the other starts at its root.
    EXPECT_EQ(cwd_of(4), "D:\\");

    // The deepest drive folder wins.
    fs::current_path(tmp / "c/d/inside");
    machine_reset();
    EXPECT_EQ(dos_get_drive(), 4);
    EXPECT_EQ(cwd_of(0), "D:\\INSIDE");

    // Outside every drive: C:\ .
    fs::current_path(tmp);
    machine_reset();
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(cwd_of(0), "C:\\");

    // No C: at all: the lowest hard drive.
    unsetenv("TVFC_DRIVE_C");
    // The working directory is still tmp, outside the folder of D:, so the drive is picked for
    // being the lowest left and not for its location.
    machine_reset();
    EXPECT_EQ(dos_get_drive(), 4);
}

TEST_F(DosTree, ChdirMovesTheHostWorkingDirectoryOfTheCurrentDriveOnly) {
    make("c/one/two/");
    make("d/dd/");
    setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    setenv("TVFC_DRIVE_D", (tmp / "d").c_str(), 1);
    fs::current_path(tmp);
    machine_reset();

    ASSERT_EQ(dos_chdir("\\ONE\\TWO"), DOSERR_OK);
    EXPECT_EQ(cwd_of(0), "C:\\ONE\\TWO");
    EXPECT_EQ(fs::current_path(), tmp / "c/one/two");
    ASSERT_EQ(dos_chdir(".."), DOSERR_OK);
    EXPECT_EQ(cwd_of(3), "C:\\ONE");
    EXPECT_EQ(fs::current_path(), tmp / "c/one");

    // A drive keeps its own current directory. Changing that of D: is remembered but moves neither
    // the current drive nor the host's working directory; selecting D: below applies it.
    ASSERT_EQ(dos_chdir("D:\\DD"), DOSERR_OK);
    EXPECT_EQ(cwd_of(4), "D:\\DD");
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(fs::current_path(), tmp / "c/one");
    ASSERT_EQ(dos_set_drive(4), DOSERR_OK);
    EXPECT_EQ(fs::current_path(), tmp / "d/dd");
    // A path with a drive but no leading backslash starts at that drive's current directory: from
    // D:\DD up to the root and down into DD again.
    EXPECT_EQ(dos_access("D:..\\DD"), DOSERR_OK);

    EXPECT_EQ(dos_chdir("C:\\NOPE"), DOSERR_PATH_NOT_FOUND);
    // Two of the four ".." reach the root and the others have no effect, so chdir succeeds there.
    EXPECT_EQ(dos_chdir("C:\\ONE\\TWO\\..\\..\\..\\.."), DOSERR_OK);
    EXPECT_EQ(cwd_of(3), "C:\\");
    make("c/file.txt");
    EXPECT_EQ(dos_chdir("C:\\FILE.TXT"), DOSERR_PATH_NOT_FOUND);
}

TEST_F(DosTree, HostPathsMapBackToDosPaths) {
    make("c/Program Files/app.exe");
    make("outside/x");
    drive('C', "c");
    EXPECT_EQ(plat_dos_path_of_host((tmp / "c/Program Files/app.exe").string()),
              "C:\\PROGRA~1\\APP.EXE");
    EXPECT_EQ(plat_dos_path_of_host((tmp / "c").string()), "C:\\");
    // The file doesn't exist. Its folder is looked up for the alias, and the last name is
    // converted as it stands.
    EXPECT_EQ(plat_dos_path_of_host((tmp / "c/Program Files/new.txt").string()),
              "C:\\PROGRA~1\\NEW.TXT");
    EXPECT_EQ(plat_dos_path_of_host((tmp / "outside/x").string()), "");
    // As text this path begins with the drive's folder, yet its ".." leaves it. Comparing prefixes
    // without resolving the dots would give a wrong DOS path.
    EXPECT_EQ(plat_dos_path_of_host((tmp / "c/../outside/x").string()), "");
}

TEST_F(DosTree, LinksThatLeadBackUpAreNotShownAsDirectories) {
    make("c/a/fa.txt");
    make("c/b/fb.txt");
    drive('C', "c");
    // a/tob leads to b, and b/toa back to a: through a\TOB, TOA would be an ancestor.
    fs::create_symlink("../b", tmp / "c/a/tob");
    fs::create_symlink("../a", tmp / "c/b/toa");
    machine_reset();
    EXPECT_EQ(names("C:\\A\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "TOB", "FA.TXT"}));
    // The host folder b lists differently by the way it was reached. Through A\TOB, TOA would lead
    // back to a, which is already on the path; through C:\B it leads somewhere new and is shown.
    EXPECT_EQ(names("C:\\A\\TOB\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "FB.TXT"}));
    EXPECT_EQ(names("C:\\B\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "TOA", "FB.TXT"}));
    EXPECT_EQ(names("C:\\B\\TOA\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "FA.TXT"}));
    // dosdir-style recursion ends.
    std::function<int(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
        int n = 0;
        // EXPECT_LT reports the excess but doesn't stop, so the return after it is what ends the
        // recursion if links did form a loop. The expected walk goes no deeper than 2: C:, then A,
        // then TOB.
        EXPECT_LT(depth, 5) << dir;
        if (depth >= 5) return 0;
        for (const Found& f : find_all(dir + "\\*.*", DOS_ATTR_DIRECTORY)) {
            ++n;
            // "." and ".." carry the directory bit too, and following them would walk in circles.
            // A dot as first character marks just these two, since a host name such as .hidden
            // gets a DOS name without it.
            if ((f.attrib & DOS_ATTR_DIRECTORY) && f.name[0] != '.')
                n += walk(dir + "\\" + f.name, depth + 1);
        }
        return n;
    };
    EXPECT_GT(walk("C:", 0), 0);
}
