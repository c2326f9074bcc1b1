// dosdir on a small host tree: one line per entry with the DOS name, attributes and size; /A adds
// hidden and system entries, /S the subdirectories.
#include "files_fixture.h"
#include "support/program_run.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

using DosdirTest = FilesTest;

// Runs dosdir with `args` on drive C: of the fixture; its output (standard error merged, as a
// user sees it) and exit status.
std::string run_dosdir(const fs::path& c, const std::vector<std::string>& args, int* status) {
    test_support::ProgramCall call;
    call.program = test_support::built_program("dosdir");
    call.args = args;
    call.clean_env = false;
    call.env = {"TVFC_DRIVE_C=" + c.string(), "TVFC_FLOPPIES="};
    call.merge_err = true;
    call.scratch = c.parent_path();
    const test_support::ProgramRun r = test_support::program_run(call);
    *status = r.status;
    return r.out;
}

TEST_F(DosdirTest, ListsNamesAttributesAndSizesAsDirWould) {
    put("Long File Name.text", "12345");
    put("readme.txt", "abc");
    put(".profile", "x");
    put("SUB/inner.dat", "1234567");
    put("SYS.COM", "");
    fs::permissions(host("readme.txt"), fs::perms::owner_write, fs::perm_options::remove);
    bool have_xattr = setxattr(host("SYS.COM").c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;

    int status = -1;
    std::string plain = run_dosdir(tmp / "c", {"C:\\*.*"}, &status);
    EXPECT_EQ(status, 0) << plain;
    EXPECT_EQ(plain, " Directory of C:\\\n\n"
                     "SUB           ---D-       <DIR>\n"
                     "LONGFI~1.TEX  -----           5\n"
                     "README.TXT    R----           3\n" +
                         std::string(have_xattr ? "" : "SYS.COM       -----           0\n") + "\n");

    std::string all = run_dosdir(tmp / "c", {"/A", "/S"}, &status);
    EXPECT_EQ(status, 0) << all;
    EXPECT_NE(all.find("PROFIL~1      -H---           1\n"), std::string::npos) << all;
    if (have_xattr) {
        EXPECT_NE(all.find("SYS.COM       --S--           0\n"), std::string::npos) << all;
    }
    EXPECT_NE(all.find(" Directory of C:\\SUB\n\n"
                       ".             ---D-       <DIR>\n"
                       "..            ---D-       <DIR>\n"
                       "INNER.DAT     -----           7\n"),
              std::string::npos)
        << all;

    std::string none = run_dosdir(tmp / "c", {"C:\\*.EXE"}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(none, "dosdir: C:\\*.EXE: File not found\n");
}

} // namespace
