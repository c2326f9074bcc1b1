// End-to-end runs of Tvfcsrch meeting what real machines give it: another run at the same time,
// lists and configurations that cannot be read, folders reached through many links, lists as
// long as identifiers go, hostile text in arguments, a small disk.
#include "search_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace search_test {
namespace {

const char* SEARCHING_C = "searching drive C...\n";

std::string with_lines(const char* header, const std::vector<std::string>& lines) {
    std::string s = header;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

class Reliability : public ::testing::Test {
  protected:
    Drives d;
    void SetUp() override { d.text("TVFC/tvfctch.lst", learned_header); }
};

TEST_F(Reliability, SecondRunWaitsForTheFirstThenEndsWithStatus6) {
    d.file("WP51/WP.EXE", 251 * 1024);
    // The first run holds the lock file of the list directory.
    d.text("TVFC/tvfc.lck", "");
    int fd = open(d.host("TVFC/tvfc.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    RunResult r = d.run({"c"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(
        r.err,
        "Tvfcsrch: error: another search is using the lists in C:\\TVFC\\; nothing written\n");
    EXPECT_FALSE(d.exists("TVFC/tvfcexec.lst"));
    close(fd);
    r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(d.exists("TVFC/tvfcexec.lst"));
}

// A list that is there but cannot be read whole is reported and left exactly as it is.
TEST_F(Reliability, UnreadableListsEndWithStatus5AndAreLeftAsTheyAre) {
    d.file("WP51/WP.EXE", 251 * 1024);
    std::string entries;
    for (int i = 1; i <= INT16_MAX + 1; ++i)
        entries.append(" 0 EMPTY\r\n");
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"tvfcexec.lst", "Ferncast DOS Tovanel Application File, Version 1\r 1 \"A\" \"A.EXE\" "
                         "\"c:\" \"\\A\\\" F 640\r"},
        {"tvfcexec.lst", dos_text("Ferncast DOS Tovanel Application File, Version 2\n")},
        {"tvfcexec.lst", dos_text(app_header) + entries}, // more entries than identifiers
        {"tvfcmenu.lst", "Ferncast DOS Tovanel Menu File, Version 1\r 1 NULL NULL A 1\r"},
        {"tvfctch.lst", "Ferncast DOS Tovanel Learned Application File, Version 1\r \"X\" "
                        "\"X.EXE\" F 640 0 10\r"},
    };
    for (const Case& c : cases) {
        d.text("TVFC/tvfcexec.lst",
               with_lines(app_header, {R"( 1 "Kept" "K.EXE" "d:" "\K\" F 640)"}));
        d.text("TVFC/tvfcmenu.lst", with_lines(menu_header, {R"( 1 "Main" "Main" A 1)"}));
        d.text("TVFC/tvfctch.lst", learned_header);
        std::ofstream(d.host(std::string("TVFC/") + c.file), std::ios::binary) << c.bytes;
        RunResult r = d.run({"c"});
        EXPECT_EQ(r.status, 5) << c.file;
        EXPECT_NE(r.err.find(std::string("Tvfcsrch: error: C:\\TVFC\\") + c.file +
                             " cannot be read; it is left as it is\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_bytes(d.host(std::string("TVFC/") + c.file)), c.bytes) << c.file;
        EXPECT_FALSE(d.exists("TVFC/tvfcexec.bak")) << c.file;
    }
}

// Files the program may not open: run as an ordinary user, since root opens everything.
TEST_F(Reliability, ListsAndConfigurationWithoutReadPermission) {
    bool as_root = geteuid() == 0;
    if (as_root && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "root without setpriv: permissions cannot refuse a read";
    fs::permissions(d.host(""), fs::perms::all, fs::perm_options::add);
    fs::permissions(d.host("TVFC"), fs::perms::all, fs::perm_options::add);
    const fs::path scratch = d.host("TVFC").parent_path().parent_path();
    fs::permissions(scratch, fs::perms::others_exec, fs::perm_options::add);
    std::string program = std::string(TVFC_BIN_DIR) + "/Tvfcsrch";
    if (as_root) {
        // The other user must reach the drive through every folder above it.
        for (fs::path p = scratch.parent_path(); !p.empty(); p = p.parent_path()) {
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << "user 65534 cannot pass " << p
                             << " to reach the temporary folder; set TMPDIR to a folder others "
                                "can reach";
            if (p == p.root_path()) break;
        }
        // The build folder may lie where that user cannot go (a checkout in a private folder):
        // it runs a copy of the program beside the drive.
        const fs::path bin = scratch / "bin";
        fs::create_directories(bin);
        fs::copy_file(program, bin / "Tvfcsrch");
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        program = (bin / "Tvfcsrch").string();
    }
    d.file("WP51/WP.EXE", 251 * 1024);
    auto run = [&] {
        test_support::ProgramCall call;
        call.program = program;
        call.name = "Tvfcsrch";
        call.args = {"c"};
        if (as_root) {
            // setpriv runs a shell that starts the program under its usual name.
            call.program = "/usr/bin/setpriv";
            call.name.clear();
            call.args = {"--reuid=65534",
                         "--regid=65534",
                         "--clear-groups",
                         "/bin/bash",
                         "-c",
                         "exec -a Tvfcsrch \"$0\" \"$@\"",
                         program,
                         "c"};
        }
        call.cwd = d.host("");
        call.env = {"TVFC_DRIVE_C=" + d.host("").string(), "TVFC_FLOPPIES=", "TVFC_SCREEN=none"};
        call.merge_err = true;
        call.scratch = d.root();
        const RunResult r = test_support::program_run(call);
        return std::make_pair(r.status, r.out);
    };
    d.text("TVFC/tvfcexec.lst", with_lines(app_header, {R"( 1 "Kept" "K.EXE" "d:" "\K\" F 640)"}));
    fs::permissions(d.host("TVFC/tvfcexec.lst"), fs::perms::none);
    auto [status, out] = run();
    EXPECT_EQ(status, 5) << out;
    EXPECT_NE(
        out.find("Tvfcsrch: error: C:\\TVFC\\tvfcexec.lst cannot be read; it is left as it is"),
        std::string::npos)
        << out;
    fs::permissions(d.host("TVFC/tvfcexec.lst"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_bytes(d.host("TVFC/tvfcexec.lst")).find("Kept"), std::string::npos);

    // The configuration is found but cannot be read: no new default takes its place.
    fs::permissions(d.host("tvfc.cfg"), fs::perms::none);
    std::tie(status, out) = run();
    EXPECT_EQ(status, 5) << out;
    EXPECT_NE(out.find("Unable to read configuration file C:\\tvfc.cfg"), std::string::npos) << out;
    fs::permissions(d.host("tvfc.cfg"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_bytes(d.host("tvfc.cfg")).find("C:\\TVFC\\"), std::string::npos);
    EXPECT_EQ(read_bytes(d.host("TVFC/tvfcexec.lst")).find("WP.EXE"), std::string::npos);
}

// "C:\TVFC" names the folder C:\TVFC\, and an editor's byte-order mark does not hide the key.
TEST_F(Reliability, ConfiguredFoldersWithoutBackslashAndAByteOrderMark) {
    d.text("tvfc.cfg", "\xEF\xBB\xBF"
                       "FC_ETC = \"C:\\TVFC\"\nFC_BIN = \"C:\\TVFC\"\nFC_USER = \"\"\n"
                       "FC_COLOR = 1\nFC_USE_DRAWER = 0\nFC_DELETE_MASK = 0\nFC_USE_FOLDER = 1\n");
    d.file("WP51/WP.EXE", 251 * 1024);
    RunResult r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(d.list("tvfcexec.lst").find("WP.EXE"), std::string::npos);
    EXPECT_TRUE(d.exists("TVFC/tvfcmenu.lst"));
}

// A title longer than a list string holds is stored as reading cuts it: at 99 characters.
TEST_F(Reliability, LongNameSearchTitleIsCutAsReadingCutsIt) {
    d.file("TOOLS/MYTOOL.EXE", 3000);
    std::string title(120, 't');
    RunResult r = d.run({"-n", title, "mytool", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string list = d.list("tvfcexec.lst");
    EXPECT_NE(list.find(" 1 \"" + std::string(99, 't') + "\" \"mytool.exe\""), std::string::npos)
        << list;
    r = d.run({"-n", title, "mytool", "c"});
    EXPECT_EQ(r.status, 1) << "read back, it is the same application";
}

// Twenty levels, each with two links to the next: a million paths to twenty-one folders.
void link_ladder(const Drives& d, const std::string& top) {
    fs::path dir = d.host(top);
    fs::create_directories(dir);
    for (int i = 0; i < 20; ++i) {
        fs::path next = d.host(top + "/R" + std::to_string(i));
        fs::create_directories(next);
        fs::create_directory_symlink(next, dir / "A");
        fs::create_directory_symlink(next, dir / "B");
        dir = next;
    }
}

TEST_F(Reliability, FoldersReachedThroughManyLinksAreWalkedOnce) {
    link_ladder(d, "LADDER");
    d.file("LADDER/R19/WP.EXE", 251 * 1024);
    RunResult r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string list = d.list("tvfcexec.lst");
    EXPECT_EQ(list.find("WP.EXE"), list.rfind("WP.EXE")) << "one application, not a million";

    // dosdir /S shows each real folder once.
    test_support::ProgramCall dosdir;
    dosdir.program = test_support::built_program("dosdir");
    dosdir.args = {"/S", "C:\\LADDER\\WP.EXE"};
    dosdir.clean_env = false;
    dosdir.env = {"TVFC_DRIVE_C=" + d.host("").string(), "TVFC_FLOPPIES="};
    dosdir.scratch = d.root();
    RunResult listed = test_support::program_run(dosdir);
    const std::string out = listed.out + listed.err;
    std::size_t shown = 0;
    for (std::size_t at = out.find("WP.EXE"); at != std::string::npos;
         at = out.find("WP.EXE", at + 1))
        ++shown;
    EXPECT_EQ(shown, 1u) << out;

    // The configuration search over the drive passes through the ladder once and finds the
    // file beyond it.
    fs::remove(d.host("tvfc.cfg"));
    d.text("ZZ/tvfc.cfg", "FC_ETC = \"C:\\ZZ\\\"\nFC_BIN = \"C:\\ZZ\\\"\n");
    r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(d.exists("ZZ/tvfcexec.lst"));
}

// As many applications as identifiers go: later runs work, the limit is said once, and the
// rebuilt menu (a chain of some 1,300 menus) holds every one of them.
TEST_F(Reliability, ListAtTheIdentifierLimit) {
    std::string apps = app_header;
    for (int i = 1; i <= INT16_MAX; ++i)
        apps.append(" ")
            .append(std::to_string(i))
            .append(" \"T\" \"T.EXE\" \"d:\" \"\\\\\" F 640\n");
    d.text("TVFC/tvfcexec.lst", apps);
    d.text("TVFC/tvfcmenu.lst", menu_header);
    d.file("WP51/WP.EXE", 251 * 1024);
    RunResult r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, SEARCHING_C);
    EXPECT_EQ(r.err, "application list full: at most 32767 applications; no more are added\n");
    EXPECT_EQ(d.list("tvfcexec.lst"), dos_text(apps));
    std::string menu = d.list("tvfcmenu.lst");
    std::size_t refs = 0;
    for (std::size_t at = menu.find(" A "); at != std::string::npos; at = menu.find(" A ", at + 1))
        ++refs;
    EXPECT_EQ(refs, static_cast<std::size_t>(INT16_MAX));
    r = d.run({"c"});
    EXPECT_EQ(r.status, 0) << "the second run reads what the first wrote: " << r.err;
}

// The learned list is rewritten during the run; when that fails the old one stays and the run,
// whose other lists were written, does not end with status 0.
TEST_F(Reliability, LearnedListThatCannotBeWrittenEndsWithStatus4) {
    const std::string taught = with_lines(learned_header, {R"( "Hotel" "HOTEL" F 640 0 100)"});
    d.text("TVFC/tvfctch.lst", taught);
    d.file("HOTEL/HOTEL.EXE", 50 * 1024);
    fs::create_directories(d.host("TVFC/tvfctch.$$$")); // the temporary file cannot be made
    RunResult r = d.run({"c"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Unable to open teach file for storing:\nC:\\TVFC\\tvfctch.lst: Permission "
                     "denied\nTvfcsrch: error: C:\\TVFC\\tvfctch.lst not written; the old file is "
                     "kept\n");
    EXPECT_EQ(read_bytes(d.host("TVFC/tvfctch.lst")), dos_text(taught));
    EXPECT_NE(d.list("tvfcexec.lst").find("HOTEL.exe"), std::string::npos);
}

// Text from the command line reaches the terminal with its control characters escaped.
TEST_F(Reliability, ControlCharactersInArgumentsAreEscaped) {
    RunResult r = d.run({"-x\x1b]0;owned\x07", "c"});
    EXPECT_EQ(r.status, 245);
    EXPECT_EQ(r.err, "Tvfcsrch: error: unknown option -x\\x1B]0;owned\\x07\n");
    r = d.run({"\x1b[2J"});
    EXPECT_EQ(r.err, "Tvfcsrch: error: don't know how to search a \"\\x1B[2J\"\n"
                     "Tvfcsrch: error: no valid search drives given\n");
}

// A disk of 64 KB that cannot take the new lists: the old ones stay, nothing half-written.
TEST_F(Reliability, SmallDiskKeepsTheOldLists) {
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user namespace to mount a small tmpfs in";
    fs::path out = d.host("").parent_path() / "out";
    fs::create_directories(out);
    // The drive is built inside the mount: 1,200 sparse programs, an old list of one entry.
    std::string script = R"SH(set -e
mnt="$1"; out="$2"; bin="$3"
mkdir -p "$mnt" && mount -t tmpfs -o size=64k tmpfs "$mnt"
mkdir -p "$mnt/TVFC"
printf 'FC_ETC = "C:\\TVFC\\"\r\nFC_BIN = "C:\\TVFC\\"\r\n' > "$mnt/tvfc.cfg"
printf 'Ferncast DOS Tovanel Application File, Version 1\r\n 1 "Old" "OLD.EXE" "d:" "\\" F 640\r\n' > "$mnt/TVFC/tvfcexec.lst"
printf 'Ferncast DOS Tovanel Menu File, Version 1\r\n 1 "Main" "Main" A 1\r\n' > "$mnt/TVFC/tvfcmenu.lst"
printf 'Ferncast DOS Tovanel Learned Application File, Version 1\r\n' > "$mnt/TVFC/tvfctch.lst"
for f in $(seq 0 39); do
  mkdir -p "$mnt/D$f"
  (cd "$mnt/D$f" && truncate -s $((251 * 1024)) $(seq $((f * 30 + 1)) $((f * 30 + 30)) | sed 's/.*/P&.EXE/'))
done
printf ' "Tool %s" "P%s.EXE" F 640 0 6000\r\n' $(seq 1 1200 | sed 's/.*/& &/') >> "$mnt/TVFC/tvfctch.lst"
cp "$mnt/TVFC/tvfcexec.lst" "$mnt/TVFC/tvfcmenu.lst" "$out/"
set +e
(cd "$mnt" && env -i PATH=/usr/bin:/bin TVFC_DRIVE_C="$mnt" TVFC_FLOPPIES= TVFC_SCREEN=none \
  "$bin/Tvfcsrch" c > "$out/stdout" 2> "$out/stderr"); echo $? > "$out/status"
ls "$mnt/TVFC" > "$out/files"
cmp -s "$mnt/TVFC/tvfcexec.lst" "$out/tvfcexec.lst" && echo same > "$out/exec"
cmp -s "$mnt/TVFC/tvfcmenu.lst" "$out/tvfcmenu.lst" && echo same > "$out/menu"
)SH";
    std::ofstream(out / "run.sh") << script;
    std::string cmd = "unshare -rm bash " + shell_quote((out / "run.sh").string()) + " " +
                      shell_quote((out / "mnt").string()) + " " + shell_quote(out.string()) + " " +
                      shell_quote(TVFC_BIN_DIR);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_bytes(out / "status"), "4\n") << read_bytes(out / "stderr");
    EXPECT_NE(read_bytes(out / "stderr")
                  .find("Tvfcsrch: error: lists not written; the old files "
                        "are kept\n"),
              std::string::npos)
        << read_bytes(out / "stderr");
    EXPECT_EQ(read_bytes(out / "exec"), "same\n");
    EXPECT_EQ(read_bytes(out / "menu"), "same\n");
    EXPECT_EQ(read_bytes(out / "files"), "tvfc.lck\ntvfcexec.lst\ntvfcmenu.lst\ntvfctch.lst\n");
}

} // namespace
} // namespace search_test
