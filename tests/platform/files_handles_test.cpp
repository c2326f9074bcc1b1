// DOS handles: open, create, read, write, seek, status, close; errors with their DOS meaning;
// the disk-full and drive-fault seams in the middle of work; the transfer log.
#include "files_fixture.h"
#include "platform/dos/dos_seams.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Code and count are kept together because a short write shows only in the count: on a full disk
// rc is still DOSERR_OK.
struct Written {
    int16_t rc;
    uint16_t done;
};

// The count is 16 bits wide, so the string must be shorter than 65536 bytes. One of exactly 65536
// would be cast to 0, and a write of no bytes cuts the file at the current position.
Written write_str(int16_t h, const std::string& s) {
    Written w{0, 0};
    w.rc = dos_write(h, s.data(), static_cast<uint16_t>(s.size()), &w.done);
    return w;
}

// Makes a single read of up to max bytes and cuts the buffer to what arrived. A longer file
// therefore comes back only in part, and the next call goes on from there.
std::string read_all(int16_t h, uint16_t max = 4096) {
    std::string buf(max, '\0');
    uint16_t got = 0;
    EXPECT_EQ(dos_read(h, buf.data(), max, &got), DOSERR_OK);
    buf.resize(got);
    return buf;
}

using HandlesTest = FilesTest;

TEST_F(HandlesTest, CreateWriteReopenReadAndCloseFromHandleFive) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("C:\\NewFile.Txt", DOS_ATTR_NORMAL, &h), DOSERR_OK);
    EXPECT_EQ(h, 5); // 0 to 4 are the standard devices
    Written w = write_str(h, "hello, disk");
    EXPECT_EQ(w.rc, DOSERR_OK);
    EXPECT_EQ(w.done, 11);
    ASSERT_EQ(dos_close(h), DOSERR_OK);
    EXPECT_TRUE(fs::exists(host("NewFile.Txt"))); // the name as the program wrote it
    EXPECT_EQ(get("NewFile.Txt"), "hello, disk");

    ASSERT_EQ(dos_open("c:\\newfile.txt", DOS_OPEN_READ, &h), DOSERR_OK);
    EXPECT_EQ(h, 5); // the freed handle is used again
    EXPECT_EQ(read_all(h), "hello, disk");
    EXPECT_EQ(read_all(h), ""); // end of file: no bytes, no error
    EXPECT_EQ(dos_close(h), DOSERR_OK);
    EXPECT_EQ(dos_close(h), DOSERR_INVALID_HANDLE);
}

// The name is matched without regard to case, so creating OLD.DAT empties the existing old.dat and
// leaves its host name alone: ten bytes become the two just written, and no second file appears.
TEST_F(HandlesTest, CreateTruncatesAndKeepsTheExistingHostName) {
    put("old.dat", "0123456789");
    int16_t h = -1;
    ASSERT_EQ(dos_create("OLD.DAT", DOS_ATTR_NORMAL, &h), DOSERR_OK);
    EXPECT_EQ(write_str(h, "ab").done, 2);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(get("old.dat"), "ab");
    EXPECT_FALSE(fs::exists(host("OLD.DAT")));
}

TEST_F(HandlesTest, CreateNeverWritesThroughALinkThatLeadsOut) {
    // A link whose target does not exist yet is not shown; creating its name must not make the
    // target outside the drive, through a handle or a stream.
    fs::create_directories(tmp / "outside");
    // The outside folder exists and only the linked files are missing, so following a link would
    // really create them. Without the folder, the checks below would pass even if links were
    // followed.
    fs::create_symlink(tmp / "outside/made", host("dang"));
    fs::create_symlink(tmp / "outside/streamed", host("dang2"));
    machine_reset();
    int16_t h = -1;
    EXPECT_EQ(dos_create("C:\\dang", DOS_ATTR_NORMAL, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_fopen("C:\\dang2", "w"), nullptr);
    EXPECT_EQ(dos_fopen("C:\\dang2", "a"), nullptr);
    EXPECT_FALSE(fs::exists(tmp / "outside/made"));
    EXPECT_FALSE(fs::exists(tmp / "outside/streamed"));
    EXPECT_TRUE(fs::is_symlink(host("dang")));
}

TEST_F(HandlesTest, ErrorsCarryTheirDosMeaning) {
    put("ro.txt", "x");
    fs::permissions(host("ro.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directories(host("SUB"));
    struct Case {
        const char* what;
        int16_t rc;
        int16_t dos_error;
        int16_t rt_error;
    };
    int16_t h = -1;
    // The calls run in order while the table is being built; the loop below only compares their
    // results. Each one must fail, so no row leaves an open handle behind.
    const Case cases[] = {
        {"missing file", dos_open("C:\\NONE.TXT", DOS_OPEN_READ, &h), DOSERR_FILE_NOT_FOUND,
         RT_ENOENT},
        {"missing folder", dos_open("C:\\NODIR\\A.TXT", DOS_OPEN_READ, &h), DOSERR_PATH_NOT_FOUND,
         RT_ENOPATH},
        {"folder opened", dos_open("C:\\SUB", DOS_OPEN_READ, &h), DOSERR_ACCESS_DENIED, RT_EACCES},
        {"read-only for writing", dos_open("C:\\RO.TXT", DOS_OPEN_WRITE, &h), DOSERR_ACCESS_DENIED,
         RT_EACCES},
        {"read-only created over", dos_create("C:\\RO.TXT", 0, &h), DOSERR_ACCESS_DENIED,
         RT_EACCES},
        {"create in missing folder", dos_create("C:\\NODIR\\A.TXT", 0, &h), DOSERR_PATH_NOT_FOUND,
         RT_ENOPATH},
        {"bad access code", dos_open("C:\\RO.TXT", 3, &h), DOSERR_INVALID_ACCESS, RT_EINVAL},
        {"absent drive", dos_open("Q:\\A.TXT", DOS_OPEN_READ, &h), DOSERR_PATH_NOT_FOUND,
         RT_ENOPATH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, c.dos_error) << c.what;
    }
    // errno and the extended error follow the last failure.
    dos_open("C:\\NONE.TXT", DOS_OPEN_READ, &h);
    EXPECT_EQ(rt_errno(), RT_ENOENT);
    EXPECT_EQ(dos_extended_error(), DOSERR_FILE_NOT_FOUND);
    EXPECT_STREQ(dos_error_text(dos_extended_error()), "File not found");
    EXPECT_EQ(dos_open("C:\\RO.TXT", DOS_OPEN_READ, &h), DOSERR_OK) << "read-only reads fine";
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(HandlesTest, HandleErrorsAndWrongDirection) {
    uint16_t n = 0;
    char b[4] = {};
    int32_t pos = 0;
    DosStat st{};
    // With nothing opened yet, these are a negative number, a free slot, the first number past the
    // table of 20 and one far beyond it.
    for (int16_t bad : {int16_t{-1}, int16_t{7}, int16_t{20}, int16_t{300}}) {
        EXPECT_EQ(dos_read(bad, b, 4, &n), DOSERR_INVALID_HANDLE) << bad;
        EXPECT_EQ(dos_write(bad, b, 4, &n), DOSERR_INVALID_HANDLE) << bad;
        EXPECT_EQ(dos_seek(bad, 0, DOS_SEEK_SET, &pos), DOSERR_INVALID_HANDLE) << bad;
        EXPECT_EQ(dos_fstat(bad, &st), DOSERR_INVALID_HANDLE) << bad;
        EXPECT_EQ(rt_errno(), RT_EBADF);
    }
    put("f.txt", "abc");
    int16_t r = -1, w = -1;
    ASSERT_EQ(dos_open("F.TXT", DOS_OPEN_READ, &r), DOSERR_OK);
    // Access belongs to the handle and not to the file: with both open on F.TXT at once, each is
    // refused the other's direction.
    ASSERT_EQ(dos_open("F.TXT", DOS_OPEN_WRITE, &w), DOSERR_OK);
    EXPECT_EQ(dos_write(r, "x", 1, &n), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_read(w, b, 1, &n), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_close(r), 0);
    EXPECT_EQ(dos_close(w), 0);
    EXPECT_EQ(get("f.txt"), "abc");
}

TEST_F(HandlesTest, TwentyHandlesPerProgram) {
    put("f.txt", "abc");
    std::vector<int16_t> open;
    int16_t h = -1;
    while (dos_open("F.TXT", DOS_OPEN_READ, &h) == DOSERR_OK)
        open.push_back(h);
    // The loop stops at the first refusal. Of the 20 slots the standard devices hold 0 to 4, which
    // leaves 15, numbered 5 to 19.
    EXPECT_EQ(dos_extended_error(), DOSERR_TOO_MANY_FILES);
    ASSERT_EQ(open.size(), 15u);
    EXPECT_EQ(open.front(), 5);
    EXPECT_EQ(open.back(), 19);
    // With no handle left, create touches nothing: an existing file keeps its bytes and a new
    // name is not made.
    EXPECT_EQ(dos_create("F.TXT", DOS_ATTR_NORMAL, &h), DOSERR_TOO_MANY_FILES);
    EXPECT_EQ(get("f.txt"), "abc");
    EXPECT_EQ(dos_create("NEW.TXT", DOS_ATTR_NORMAL, &h), DOSERR_TOO_MANY_FILES);
    EXPECT_FALSE(fs::exists(host("NEW.TXT")));
    // Slot 9 becomes the only free one, so the next open must get it. The list still holds that
    // number, so the loop at the end closes the reopened handle with the others.
    EXPECT_EQ(dos_close(9), 0);
    ASSERT_EQ(dos_open("F.TXT", DOS_OPEN_READ, &h), DOSERR_OK);
    EXPECT_EQ(h, 9);
    for (int16_t o : open)
        EXPECT_EQ(dos_close(o), 0);
}

TEST_F(HandlesTest, SeekAndFileStatus) {
    put("f.bin", "0123456789");
    int16_t h = -1;
    ASSERT_EQ(dos_open("F.BIN", DOS_OPEN_RDWR, &h), DOSERR_OK);
    int32_t pos = -1;
    // From the end, 10 - 3 gives 7, and the read takes the last three bytes. Later 2 + 3 gives 5;
    // a further -6 would lead to -1, before the start, and is refused.
    EXPECT_EQ(dos_seek(h, -3, DOS_SEEK_END, &pos), DOSERR_OK);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(read_all(h), "789");
    EXPECT_EQ(dos_seek(h, 2, DOS_SEEK_SET, &pos), DOSERR_OK);
    EXPECT_EQ(dos_seek(h, 3, DOS_SEEK_CUR, &pos), DOSERR_OK);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(dos_seek(h, -6, DOS_SEEK_CUR, &pos), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_seek(h, 0, 3, &pos), DOSERR_BAD_FUNCTION);
    EXPECT_EQ(read_all(h, 2), "56") << "a refused seek leaves the position";
    // Past the end: the gap reads back as zeros.
    EXPECT_EQ(dos_seek(h, 12, DOS_SEEK_SET, &pos), DOSERR_OK);
    EXPECT_EQ(write_str(h, "Z").done, 1);
    DosStat st{};
    ASSERT_EQ(dos_fstat(h, &st), DOSERR_OK);
    EXPECT_EQ(st.size, 13);
    EXPECT_EQ(st.mode & DOS_S_IFREG, DOS_S_IFREG);
    EXPECT_EQ(st.mode & DOS_S_IWRITE, DOS_S_IWRITE);
    EXPECT_EQ(dos_close(h), 0);
    // The length is passed because the text holds zero bytes, at which a plain literal would be
    // cut: ten digits, two zeros for the gap and the Z make 13.
    EXPECT_EQ(get("f.bin"), std::string("0123456789\0\0Z", 13));
}

// As in DOS, a count of zero truncates instead of doing nothing: with the position at 4, ten bytes
// become "0123". The count starts at 99 so that the 0 is seen to be stored.
TEST_F(HandlesTest, WriteOfNoBytesSetsTheEndOfTheFile) {
    put("f.bin", "0123456789");
    int16_t h = -1;
    ASSERT_EQ(dos_open("F.BIN", DOS_OPEN_WRITE, &h), DOSERR_OK);
    dos_seek(h, 4, DOS_SEEK_SET, nullptr);
    uint16_t n = 99;
    EXPECT_EQ(dos_write(h, nullptr, 0, &n), DOSERR_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(get("f.bin"), "0123");
}

// The attribute binds later opens, not the handle that created the file: that one still takes four
// bytes, while a new open for writing is refused.
TEST_F(HandlesTest, CreatedReadOnlyFileIsWritableThroughItsHandleOnly) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("LOCKED.TXT", DOS_ATTR_READONLY, &h), DOSERR_OK);
    EXPECT_EQ(write_str(h, "data").done, 4);
    DosStat st{};
    ASSERT_EQ(dos_fstat(h, &st), DOSERR_OK);
    EXPECT_TRUE(st.attr & DOS_ATTR_READONLY);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(get("LOCKED.TXT"), "data");
    EXPECT_EQ(dos_open("LOCKED.TXT", DOS_OPEN_WRITE, &h), DOSERR_ACCESS_DENIED);
}

TEST_F(HandlesTest, CreateSetsTheAttributeItIsGiven) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("HIDE.TXT", DOS_ATTR_HIDDEN, &h), DOSERR_OK);
    EXPECT_EQ(dos_close(h), 0);
    uint16_t attr = 0;
    ASSERT_EQ(dos_get_attr("HIDE.TXT", &attr), DOSERR_OK);
    if (!(attr & DOS_ATTR_HIDDEN)) GTEST_SKIP() << "no user extended attributes here";
    // Created again as a normal file, it is normal again, as DOS does.
    ASSERT_EQ(dos_create("HIDE.TXT", DOS_ATTR_NORMAL, &h), DOSERR_OK);
    EXPECT_EQ(dos_close(h), 0);
    ASSERT_EQ(dos_get_attr("HIDE.TXT", &attr), DOSERR_OK);
    EXPECT_EQ(attr, DOS_ATTR_NORMAL);
}

TEST_F(HandlesTest, DiskFullGivesShortWritesAndOverwritingNeedsNoRoom) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("BIG.DAT", 0, &h), DOSERR_OK);
    // Room is counted from here: the first block takes 60 of the 100 bytes, the second gets the
    // remaining 40 and the next write gets 0. The rewrite covers bytes 10 to 29, inside the file,
    // so its size stays 100.
    plat_set_drive_space(3, 100);
    std::string block(60, 'a');
    EXPECT_EQ(write_str(h, block).done, 60);
    Written w = write_str(h, block);
    EXPECT_EQ(w.rc, DOSERR_OK) << "a full disk is a short count, not an error";
    EXPECT_EQ(w.done, 40);
    EXPECT_EQ(write_str(h, "x").done, 0);
    // Rewriting bytes the file already has takes no new room.
    dos_seek(h, 10, DOS_SEEK_SET, nullptr);
    EXPECT_EQ(write_str(h, std::string(20, 'b')).done, 20);
    DiskFree f{};
    dos_get_free_space(3, &f);
    EXPECT_EQ(f.avail_clusters, 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(fs::file_size(host("BIG.DAT")), 100u);
}

TEST_F(HandlesTest, DriveGoesNotReadyInTheMiddleOfWork) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("WORK.DAT", 0, &h), DOSERR_OK);
    // The next two writes use up the allowance, so the third is the first to fail and none of its
    // bytes may reach the file. The fault then stays, so the open and the close fail as well.
    plat_set_drive_fault(3, FAULT_NOT_READY, 2); // two more calls succeed
    EXPECT_EQ(write_str(h, "one").rc, DOSERR_OK);
    EXPECT_EQ(write_str(h, "two").rc, DOSERR_OK);
    Written w = write_str(h, "three");
    EXPECT_EQ(w.rc, DOSERR_NOT_READY);
    EXPECT_EQ(w.done, 0);
    EXPECT_EQ(rt_errno(), RT_EIO);
    EXPECT_STREQ(dos_error_text(dos_extended_error()), "Drive not ready");
    int16_t other = -1;
    EXPECT_EQ(dos_open("WORK.DAT", DOS_OPEN_READ, &other), DOSERR_NOT_READY);
    // Close fails too, but the handle is given back.
    EXPECT_EQ(dos_close(h), DOSERR_NOT_READY);
    EXPECT_EQ(dos_close(h), DOSERR_INVALID_HANDLE);
    plat_clear_faults();
    EXPECT_EQ(get("WORK.DAT"), "onetwo");
    // A fault on another drive leaves C: alone.
    drive('D', "d");
    // Drive numbers count from 1 for A:, so 4 is D:. A removed floppy is reported as not ready
    // too.
    plat_set_drive_fault(4, FAULT_FLOPPY_REMOVED);
    ASSERT_EQ(dos_open("C:\\WORK.DAT", DOS_OPEN_READ, &h), DOSERR_OK);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_create("D:\\X.DAT", 0, &h), DOSERR_NOT_READY);
}

TEST_F(HandlesTest, FarTransfersStayInsideTheirSegmentAndAreLogged) {
    put("f.bin", std::string(100, 'q'));
    // The buffer is larger than one 64K segment, so a transfer running past the segment's end
    // would still land in owned memory. 0xFFF0 + 0x20 is 0x10010 and is refused; 0xFFF0 + 0x10 is
    // exactly 0x10000 and fits.
    std::vector<uint8_t> mem(0x10100, 0);
    int16_t h = -1;
    ASSERT_EQ(dos_open("F.BIN", DOS_OPEN_READ, &h), DOSERR_OK);
    plat_call_log_enable(true);
    uint16_t got = 0;
    EXPECT_EQ(dos_read_far(h, FarPtr{mem.data(), 0xFFF0}, 0x20, &got), DOSERR_INVALID_DATA)
        << "would wrap to the segment's start";
    EXPECT_EQ(dos_read_far(h, FarPtr{mem.data(), 0x10000}, 1, &got), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_read_far(h, FarPtr{mem.data(), 0xFFF0}, 0x10, &got), DOSERR_OK);
    EXPECT_EQ(got, 0x10);
    EXPECT_EQ(mem[0xFFF0], 'q');
    EXPECT_EQ(mem[0xFFEF], 0);
    const auto& log = plat_call_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].function, 0x3F);
    EXPECT_EQ(log[2].handle, h);
    EXPECT_EQ(log[2].seg, mem.data());
    EXPECT_EQ(log[2].off, 0xFFF0u);
    EXPECT_EQ(log[2].count, 0x10);
    EXPECT_EQ(log[2].done, 0x10);
    EXPECT_EQ(log[0].error, DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_close(h), 0);
    plat_call_log_enable(false);
    EXPECT_TRUE(plat_call_log().empty());
}

// The six are create, write, seek, status, close and the read on the closed handle, so a call that
// fails counts too. Only the difference is compared, so the counter's starting value does not
// matter.
TEST_F(HandlesTest, EveryServiceCountsOneDosCall) {
    long before = plat_dos_call_count();
    int16_t h = -1;
    EXPECT_EQ(dos_create("A.TXT", 0, &h), 0);
    write_str(h, "abc");
    dos_seek(h, 0, DOS_SEEK_SET, nullptr);
    dos_fstat(h, nullptr);
    EXPECT_EQ(dos_close(h), 0);
    dos_read(h, nullptr, 0, nullptr);
    EXPECT_EQ(plat_dos_call_count() - before, 6);
}

} // namespace

namespace {
using LocksTest = FilesTest;

// Region locks belong to handles, as under SHARE: another handle, of this program or another,
// is refused at once until the first lets go.
TEST_F(LocksTest, RegionLocksExcludeOtherHandlesUntilUnlockOrClose) {
    int16_t a = -1, b = -1;
    ASSERT_EQ(dos_create("C:\\LOCK.DAT", DOS_ATTR_NORMAL, &a), 0);
    ASSERT_EQ(dos_open("C:\\LOCK.DAT", DOS_OPEN_RDWR, &b), 0);
    EXPECT_EQ(dos_lock(a, 0, 1), 0);
    // Both handles are in the same program and on the same file, yet b is refused, because the
    // handle owns the lock and not the process. Byte 1 does not overlap byte 0, so b may lock
    // that.
    EXPECT_EQ(dos_lock(b, 0, 1), DOSERR_LOCK_VIOLATION);
    EXPECT_EQ(rt_errno(), RT_EACCES);
    EXPECT_EQ(dos_lock(b, 1, 1), 0) << "another region is free";
    EXPECT_EQ(dos_unlock(a, 0, 1), 0);
    EXPECT_EQ(dos_lock(b, 0, 1), 0);
    EXPECT_EQ(dos_lock(a, 0, 1), DOSERR_LOCK_VIOLATION);
    EXPECT_EQ(dos_close(b), 0);
    EXPECT_EQ(dos_lock(a, 0, 1), 0) << "closing a handle lets go of its locks";
    EXPECT_EQ(dos_lock(a, -1, 1), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_lock(1, 0, 1), DOSERR_BAD_FUNCTION) << "a device has no regions";
    EXPECT_EQ(dos_lock(19, 0, 1), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_commit(a), 0);
    EXPECT_EQ(dos_commit(19), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_close(a), 0);
}

TEST_F(LocksTest, CommitFailsOnADriveThatIsNotReady) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("C:\\C.DAT", DOS_ATTR_NORMAL, &h), 0);
    uint16_t done = 0;
    ASSERT_EQ(dos_write(h, "abc", 3, &done), 0);
    plat_set_drive_fault(3, FAULT_NOT_READY);
    EXPECT_EQ(dos_commit(h), DOSERR_NOT_READY);
    plat_clear_faults();
    // The failed commit leaves the handle open and usable, so the same call succeeds once the
    // fault is gone.
    EXPECT_EQ(dos_commit(h), 0);
    EXPECT_EQ(dos_close(h), 0);
}

// A termination request inside a critical section waits for its end; the program then ends.
TEST_F(LocksTest, CriticalSectionHoldsTerminationUntilItEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // Sections nest, so two begins need two ends. SIGTERM is raised at depth two; after the
        // first end the depth is one and "b" is still written, and the second end lets the held
        // signal take effect.
        dos_critical_begin();
        dos_critical_begin();
        raise(SIGTERM);
        (void)!write(fds[1], "a", 1); // still running
        dos_critical_end();
        (void)!write(fds[1], "b", 1); // still inside the outer section
        dos_critical_end();
        (void)!write(fds[1], "c", 1); // never reached
        _exit(0);
    }
    // The parent's copy of the write end must go, or the read loop would wait forever: end of file
    // comes only when no writer is left.
    close(fds[1]);
    std::string got;
    char c;
    while (read(fds[0], &c, 1) == 1)
        got += c;
    close(fds[0]);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    EXPECT_EQ(got, "ab");
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM);
}
} // namespace

// Function 5701h: the packed time and date become the host file's time of last write, as
// function 5700h and the listing report them; a date that does not exist is refused.
TEST_F(HandlesTest, FileTimeIsSetThroughTheHandle) {
    int16_t h = -1;
    ASSERT_EQ(dos_create("STAMP.DAT", DOS_ATTR_NORMAL, &h), DOSERR_OK);
    // Time packs hours, minutes and units of two seconds, so 15 means 30 seconds and an odd second
    // cannot be held. Date packs years since 1980, month and day, so 12 means 1992.
    const uint16_t time = (10 << 11) | (30 << 5) | 15; // 10:30:30
    const uint16_t date = (12 << 9) | (6 << 5) | 15;   // 1992-06-15
    EXPECT_EQ(dos_set_file_time(h, time, date), DOSERR_OK);
    DosStat st{};
    ASSERT_EQ(dos_fstat(h, &st), DOSERR_OK);
    EXPECT_EQ(st.time, time);
    EXPECT_EQ(st.date, date);
    // Month 13, hour 24 and 30 February all fit their bit fields, so only a check of the values
    // themselves can refuse them.
    EXPECT_EQ(dos_set_file_time(h, time, (12 << 9) | (13 << 5) | 1), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_set_file_time(h, (24 << 11), date), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_set_file_time(h, time, (12 << 9) | (2 << 5) | 30), DOSERR_INVALID_DATA);
    EXPECT_EQ(dos_close(h), DOSERR_OK);
    EXPECT_EQ(dos_set_file_time(h, time, date), DOSERR_INVALID_HANDLE);
    // The search runs after the close, so the time must have been kept with the file and not only
    // with the handle.
    DosFind f;
    ASSERT_EQ(dos_find_first("STAMP.DAT", 0, &f), DOSERR_OK);
    EXPECT_EQ(f.time, time);
    EXPECT_EQ(f.date, date);
}
