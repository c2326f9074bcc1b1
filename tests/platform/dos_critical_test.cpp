// Critical errors through interrupt 24h, write-protected and missing floppies, and disk changes.
#include "files_fixture.h"

#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"

#include <sys/stat.h>
#include <vector>

namespace {

// What the test handler saw, and what it answers.
struct Seen {
    // Makes DOS file calls on a floppy that is missing, write-protected or swapped, and checks
    // what interrupt 24h is told and how its answer changes the result. A floppy is a folder in
    // the scratch tree: renaming it takes the disk out, removing its write permission protects it.
    // recording_handler stores the registers in g_seen, runs g_on_call and then answers with
    // g_answer; a test sets the last two before a call and reads g_seen after it. The handler is
    // installed after floppy() or profile() has set up the machine.
    uint8_t ah, al, code;
    uint16_t bp, si;
};
std::vector<Seen> g_seen;
// Answers: 0 ignore, 1 retry, 2 abort, 3 fail.
uint8_t g_answer = 3;
// Runs inside the handler before the answer is given, so a test can mend the fault and a retry
// then finds it gone.
void (*g_on_call)() = nullptr;

void recording_handler(IntRegs& r) {
    g_seen.push_back({r.ah(), r.al(), static_cast<uint8_t>(r.di), r.bp, r.si});
    if (g_on_call) g_on_call();
    r.set_al(g_answer);
}

class CriticalTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        // These globals outlive a test, since the handler is a plain function and cannot reach the
        // fixture.
        g_seen.clear();
        g_answer = 3;
        g_on_call = nullptr;
    }
    void TearDown() override {
        // The write-protect tab off again, so the scratch tree can go.
        std::error_code ec;
        // With ec a missing disk1 throws nothing; not every test makes that folder.
        fs::permissions(tmp / "disk1", fs::perms::owner_all, fs::perm_options::add, ec);
        FilesTest::TearDown();
    }
    void install_handler() { int_set_vector(0x24, int_regs_handler_address(recording_handler)); }
    void floppy(const std::string& list) {
        // Both variables are set before the reset, so that the new machine sees them.
        setenv("TVFC_DRIVE_A", list.c_str(), 1);
        setenv("TVFC_FLOPPIES", "1440", 1);
        machine_reset();
    }
    static std::string screen_row(int row) {
        std::string out;
        const uint8_t* vm = video_memory();
        for (int c = 0; c < 80; ++c)
            out += static_cast<char>(vm[(row * 80 + c) * 2]);
        return out;
    }
};

TEST_F(CriticalTest, HandlerGetsTheRegistersOfEachDeviceError) {
    fs::create_directories(tmp / "disk1");
    put("KEEP.TXT", "x");
    std::ofstream(tmp / "disk1" / "OLD.TXT") << "old";
    struct Case {
        const char* name;
        int16_t (*call)();
        void (*prepare)(const fs::path& tmp);
        uint8_t ah, code;
        int16_t error;
    } cases[] = {
        {"no disk in A:, reading", [] { return dos_access("A:\\X.TXT"); },
         [](const fs::path& t) { fs::rename(t / "disk1", t / "gone"); }, 0x3C, 0x02,
         DOSERR_NOT_READY},
        {"write-protected disk, creating",
         [] {
             int16_t h = -1;
             return dos_create("A:\\NEW.TXT", 0, &h);
         },
         [](const fs::path& t) {
             fs::permissions(t / "disk1", fs::perms::owner_write, fs::perm_options::remove);
         },
         0x3D, 0x00, DOSERR_WRITE_PROTECT},
        {"write-protected disk, deleting", [] { return dos_unlink("A:\\OLD.TXT"); },
         [](const fs::path& t) {
             fs::permissions(t / "disk1", fs::perms::owner_write, fs::perm_options::remove);
         },
         0x3D, 0x00, DOSERR_WRITE_PROTECT},
        {"write-protected by the seam, writing",
         [] {
             uint16_t done = 0;
             int16_t h = -1;
             dos_open("A:\\OLD.TXT", DOS_OPEN_RDWR, &h);
             int16_t rc = dos_write(h, "x", 1, &done);
             EXPECT_EQ(dos_close(h), 0);
             return rc;
         },
         [](const fs::path&) { plat_set_drive_fault(1, FAULT_WRITE_PROTECTED); }, 0x3F, 0x00,
         DOSERR_WRITE_PROTECT},
        {"floppy taken out by the seam", [] { return dos_access("A:\\OLD.TXT"); },
         [](const fs::path&) { plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED); }, 0x3C, 0x02,
         DOSERR_NOT_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::rename(tmp / "gone", tmp / "disk1", ec);
        fs::permissions(tmp / "disk1", fs::perms::owner_all, fs::perm_options::add, ec);
        plat_clear_faults();
        floppy((tmp / "disk1").string());
        install_handler();
        g_seen.clear();
        c.prepare(tmp);
        EXPECT_EQ(c.call(), c.error);
        EXPECT_EQ(dos_extended_error(), c.error);
        ASSERT_EQ(g_seen.size(), 1u) << "one call of the handler, answered with fail";
        EXPECT_EQ(g_seen[0].ah, c.ah) << "write bit, area, allowed answers";
        EXPECT_EQ(g_seen[0].al, 0) << "drive A:";
        EXPECT_EQ(g_seen[0].code, c.code);
        EXPECT_EQ(g_seen[0].bp, 0x0070) << "the device header";
        // A hard disk never reaches the handler for the same calls.
        g_seen.clear();
        EXPECT_EQ(dos_access("C:\\KEEP.TXT"), 0);
        EXPECT_TRUE(g_seen.empty());
    }
    std::error_code ec;
    fs::rename(tmp / "gone", tmp / "disk1", ec);
}

TEST_F(CriticalTest, RetryIgnoreFailAndAbortAsTheDosVersionAllows) {
    fs::create_directories(tmp / "later");
    std::ofstream(tmp / "later" / "INSTALL.TXT") << "x";
    floppy((tmp / "disk1").string()); // the disk's folder is not there yet: no disk
    install_handler();

    // Retry: the user puts the disk in, then the call goes through.
    g_answer = 1;
    // g_on_call takes only a lambda without captures, and such a lambda can still use a static.
    // Assigning apart from the definition gives the current tmp if the test runs again in the same
    // process.
    static fs::path s_tmp;
    s_tmp = tmp;
    g_on_call = [] { fs::rename(s_tmp / "later", s_tmp / "disk1"); };
    // One handler call: the folder appears during it, and the repeated try succeeds.
    EXPECT_EQ(dos_access("A:\\INSTALL.TXT"), 0);
    EXPECT_EQ(g_seen.size(), 1u);

    // Ignore: nothing can be pretended here, so the call fails as with fail.
    g_on_call = nullptr;
    fs::rename(tmp / "disk1", tmp / "later");
    g_seen.clear();
    g_answer = 0;
    EXPECT_EQ(dos_access("A:\\INSTALL.TXT"), DOSERR_NOT_READY);
    EXPECT_EQ(g_seen.size(), 1u);

    // Under DOS 2, which has no fail answer, a handler answering 3 makes DOS abort the program.
    profile({{"TVFC_DOS_VERSION", "2.11"}});
    install_handler();
    g_answer = 3;
    EXPECT_EXIT(dos_access("A:\\INSTALL.TXT"), ::testing::ExitedWithCode(250), "");
    // The 1 counted here is the entry left by the ignore step.
    EXPECT_EQ(g_seen.size(), 1u) << "nothing ran here: the abort ended a forked child";
    profile({{"TVFC_DOS_VERSION", "3.30"}});
    install_handler();
    g_answer = 2;
    EXPECT_EXIT(dos_access("A:\\INSTALL.TXT"), ::testing::ExitedWithCode(250), "");
    // Under DOS 3 the handler is told that fail, retry and ignore are allowed.
    g_answer = 3;
    g_seen.clear();
    EXPECT_EQ(dos_access("A:\\INSTALL.TXT"), DOSERR_NOT_READY);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].ah & 0x38, 0x38);
    profile({{"TVFC_DOS_VERSION", "2.11"}});
    install_handler();
    g_seen.clear();
    // The answer is 0, as 3 would end the test process under this version.
    g_answer = 0;
    EXPECT_EQ(dos_access("A:\\INSTALL.TXT"), DOSERR_NOT_READY);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].ah & 0x38, 0) << "DOS 2 offers no choice of answers";
}

TEST_F(CriticalTest, DosOwnHandlerShowsTheErrorAndTheCallFails) {
    struct Case {
        const char* version;
        // DOS 2 has no fail, and 3 would abort the program, so there DOS's own routine answers 0
        // and the open still returns its error.
        uint8_t answer;
    } cases[] = {{"6.22", 3}, {"3.30", 3}, {"2.11", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        profile({{"TVFC_DOS_VERSION", c.version}});
        floppy((tmp / "nothing").string());
        EXPECT_EQ(int_get_vector(0x24), int_dos_critical_vector());
        int16_t h = -1;
        EXPECT_EQ(dos_open("A:\\SETUP.EXE", DOS_OPEN_READ, &h), DOSERR_NOT_READY);
        EXPECT_EQ(screen_row(1).rfind("Not ready error reading drive A", 0), 0u) << screen_row(1);
        // The routine answers as DOS's does, when a program calls it itself.
        IntRegs r;
        r.ax = 0x0100; // writing, drive A:
        r.di = 0x00;
        int_call(int_dos_critical_vector(), r);
        EXPECT_EQ(r.al(), c.answer);
        EXPECT_EQ(screen_row(3).rfind("Write protect error writing drive A", 0), 0u)
            << screen_row(3);
    }
}

// A disk taken away while a file of it is open: its folder, or a folder above it, moved or
// removed on the host between two reads. The next read fails "not ready"; a disk put back goes
// on where it was.
TEST_F(CriticalTest, DiskTakenAwayBetweenTwoReadsOfAnOpenFile) {
    struct Case {
        const char* what;
        const char* from; // below tmp, what goes away
        const char* to;   // "" to remove it
    } cases[] = {
        {"the disk's folder moved", "discs/one", "discs/away"},
        {"a folder above it moved", "discs", "moved"},
        {"the disk's folder removed", "discs/one", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "discs");
        fs::remove_all(tmp / "moved");
        fs::create_directories(tmp / "discs/one");
        make("discs/one/DATA.BIN", std::string(100000, 'd'));
        floppy((tmp / "discs/one").string());
        int16_t h = -1;
        ASSERT_EQ(dos_open("A:\\DATA.BIN", DOS_OPEN_READ, &h), DOSERR_OK);
        std::string buf(1000, '\0');
        uint16_t got = 0;
        for (int i = 0; i < 3; ++i) { // the change line quiet: reads go on
            ASSERT_EQ(dos_read(h, buf.data(), 1000, &got), DOSERR_OK);
            EXPECT_EQ(got, 1000);
        }
        if (*c.to) {
            fs::rename(tmp / c.from, tmp / c.to);
        } else {
            // The open file keeps its data on the host; the disk is gone all the same.
            fs::remove_all(tmp / c.from);
        }
        EXPECT_EQ(dos_read(h, buf.data(), 1000, &got), DOSERR_NOT_READY);
        EXPECT_EQ(dos_access("A:\\DATA.BIN"), DOSERR_NOT_READY);
        if (*c.to) {
            fs::rename(tmp / c.to, tmp / c.from);
            EXPECT_EQ(dos_read(h, buf.data(), 1000, &got), DOSERR_OK) << "the same disk back";
            EXPECT_EQ(got, 1000);
        }
        EXPECT_EQ(dos_close(h), 0);
    }
}

TEST_F(CriticalTest, DiskChangesCycleThroughTheListedDisks) {
    for (const char* d : {"d1", "d2", "d3"}) {
        // SUB is on each disk, so the return to the root after the change cannot come from a
        // missing folder.
        fs::create_directories(tmp / d / "SUB");
        std::ofstream(tmp / d / (std::string(d) + ".TXT")) << d;
    }
    floppy((tmp / "d1").string() + ":" + (tmp / "d2").string() + "::" + (tmp / "d3").string());
    ASSERT_EQ(plat_profile().drive_disks[1].size(), 3u) << "an empty item names no disk";
    EXPECT_EQ(dos_chdir("A:\\SUB"), 0);
    int16_t h = -1;
    ASSERT_EQ(dos_open("A:\\D1.TXT", DOS_OPEN_READ, &h), 0);

    install_handler();
    // The result is the index, from 0, of the disk now in the drive. Drives count from 1 here, so
    // 1 is A:, while the BIOS call further down names the same drive 0.
    EXPECT_EQ(plat_insert_next_disk(1), 1);
    EXPECT_NE(dos_access("A:\\D1.TXT"), 0);
    EXPECT_EQ(dos_access("A:\\D2.TXT"), 0);
    std::string cwd;
    EXPECT_EQ(dos_getcwd(1, &cwd), 0);
    EXPECT_EQ(cwd, "A:\\") << "a new disk starts at its root";
    // The file of the disk taken out: "invalid disk change".
    char buf[4];
    uint16_t got = 0;
    EXPECT_EQ(dos_read(h, buf, 2, &got), DOSERR_WRONG_DISK);
    // Looking for D1.TXT on the second disk was a plain failure without a handler call; this
    // single entry comes from the read.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, 0x0F);
    EXPECT_EQ(dos_close(h), 0);
    // The BIOS change line: the first verify after the change reports it, the next reads.
    uint8_t st = 0;
    EXPECT_TRUE(bios_disk_verify(0, 0, 0, 2, 1, &st));
    EXPECT_EQ(st, 0x06);
    EXPECT_FALSE(bios_disk_verify(0, 0, 0, 2, 1, &st));

    EXPECT_EQ(plat_insert_next_disk(1), 2);
    EXPECT_EQ(dos_access("A:\\D3.TXT"), 0);
    EXPECT_EQ(plat_insert_next_disk(1), 0) << "after the last disk the first comes back";
    EXPECT_EQ(dos_access("A:\\D1.TXT"), 0);
    // Drives without a list of disks have nothing to change.
    EXPECT_EQ(plat_insert_next_disk(3), -1);
    EXPECT_EQ(plat_insert_next_disk(2), -1);
}

TEST_F(CriticalTest, KeyScriptSwapItem) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t drive;
    } cases[] = {
        {"swap:A", true, 1}, {"swap:b", true, 2}, {"swap:1", false, 0}, {"swap:AB", false, 0}};
    for (const Case& c : cases) {
        std::vector<ScriptItem> items;
        std::string err;
        EXPECT_EQ(key_script_parse(c.text, items, &err), c.ok) << c.text;
        if (!c.ok) continue;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, ScriptItem::SWAP);
        // The letter, in either case, becomes the drive number that plat_insert_next_disk takes: A
        // is 1, b is 2.
        EXPECT_EQ(items[0].drive, c.drive);
    }
}

} // namespace
