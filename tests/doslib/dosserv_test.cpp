// Block transfers beyond 64 KB, the empty-floppy test and the string and heap helpers.
#include "doslib/dosserv.h"
#include "platform/dos/dos_seams.h"

#include "platform/files_fixture.h"
#include "platform/pc/bios.h"

#include <cstring>
#include <vector>

namespace {

// Checks how read_huge and write_huge split a transfer into DOS calls of at most 65516 bytes, and
// covers floppy_is_empty and the string and heap helpers. The transfer tests compare three things:
// the returned count, the bytes that arrived and the log of DOS calls. The log is turned on after
// the file is opened or created, so its entries belong to the transfer. Drive faults in these
// tests are likewise set once the file is open and cleared before it is closed, so that only the
// transfer meets them.
class DosServTest : public FilesTest {
  protected:
    int16_t open_file(const char* path, uint16_t mode = DOS_OPEN_READ) {
        int16_t h = -1;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // A failed open is reported with its path and the test goes on.
        EXPECT_EQ(dos_open(path, mode, &h), DOSERR_OK) << path;
        return h;
    }
    int16_t create_file(const char* path) {
        int16_t h = -1;
        EXPECT_EQ(dos_create(path, 0, &h), DOSERR_OK) << path;
        return h;
    }
    static std::string pattern(size_t n) {
        std::string s(n, '\0');
        // The i / 251 term keeps the bytes from repeating every 256, so a chunk put in the wrong
        // place shows up in the comparison. Byte 65516, where a second chunk starts, is 121, while
        // byte 0 is 0.
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return s;
    }
};

// A call that moves fewer bytes than asked ends the loop, and the sum so far is returned. There is
// no third call that would read 0 bytes.
TEST_F(DosServTest, ReadHugeStopsAtTheEndOfTheFileInTwoReads) {
    std::string data = pattern(100000);
    put("BIG.DAT", data);
    int16_t h = open_file("BIG.DAT");
    std::vector<uint8_t> buf(150000, 0);
    plat_call_log_enable(true);
    EXPECT_EQ(read_huge(h, buf.data(), 150000), 100000);
    const auto& log = plat_call_log();
    // ASSERT stops the test here if the log is shorter, as the lines below index both entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].function, 0x3F);
    EXPECT_EQ(log[0].count, 65516);
    EXPECT_EQ(log[0].done, 65516);
    EXPECT_EQ(log[1].count, 65516) << "84,484 bytes remain: a full chunk is asked";
    EXPECT_EQ(log[1].done, 34484) << "and the end of the file makes it short";
    // The second call starts right after the first, renormalised into its segment.
    EXPECT_EQ(log[1].seg + log[1].off, buf.data() + 65516);
    // 65516 is 4094 * 16 + 12, so from an offset of 0 the segment moves up by 65504 bytes and the
    // offset becomes 12.
    EXPECT_LE(log[1].off, 16u);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), data.size()), 0);
    // The buffer began as zeros, so this shows that nothing was written past the returned count.
    EXPECT_EQ(buf[100000], 0);
    EXPECT_EQ(dos_close(h), 0);
}

// A full disk is no error for DOS, only a short count: 65516 + 34484 = 100000. The caller has to
// compare the result with what it asked for, as -1 is not returned.
TEST_F(DosServTest, WriteHugeOntoANearlyFullDriveReturnsWhatFitted) {
    std::string data = pattern(200000);
    int16_t h = create_file("OUT.DAT");
    plat_set_drive_space(3, 100000);
    plat_call_log_enable(true);
    int32_t n = write_huge(h, reinterpret_cast<const uint8_t*>(data.data()), 200000);
    EXPECT_EQ(n, 100000);
    const auto& log = plat_call_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].count, 65516);
    EXPECT_EQ(log[1].done, 34484);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(get("OUT.DAT"), data.substr(0, 100000));
}

TEST_F(DosServTest, LargeTransferRoundTripsThroughManySegments) {
    std::string data = pattern(256 * 1024);
    int16_t h = create_file("COPY.DAT");
    EXPECT_EQ(write_huge(h, reinterpret_cast<const uint8_t*>(data.data()), 262144), 262144);
    EXPECT_EQ(dos_close(h), 0);
    h = open_file("COPY.DAT");
    std::vector<uint8_t> back(262144 + 3);
    plat_call_log_enable(true);
    // The start offset of 3 makes the chunks begin off a segment boundary. Four chunks of 65516
    // make 262064 bytes, which leaves 80 for the fifth call.
    EXPECT_EQ(read_huge(h, FarPtr{back.data(), 3}, 262144), 262144);
    EXPECT_EQ(plat_call_log().size(), 5u); // four full chunks and the rest
    // No single call may run past the end of its 64 KB segment. The largest offset that is kept is
    // 16, and 16 + 65516 = 65532 still fits.
    for (const DosCallRecord& r : plat_call_log())
        EXPECT_LE(r.off + r.count, 0x10000u);
    EXPECT_EQ(std::memcmp(back.data() + 3, data.data(), data.size()), 0);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosServTest, OffsetAboveSixteenIsRenormalisedSixteenIsKept) {
    put("SMALL.DAT", "abcdefgh");
    std::vector<uint8_t> mem(0x20000);
    struct Case {
        uint32_t off;
        size_t seg_shift;
        uint32_t first_off;
    } cases[] = {{17, 16, 1}, {16, 0, 16}, {0, 0, 0}, {15, 0, 15}, {0x12345, 0x12340, 5}};
    for (const Case& c : cases) {
        int16_t h = open_file("SMALL.DAT");
        // Turned on anew in each round: the log must hold one entry every time, so the entries of
        // the round before may not remain.
        plat_call_log_enable(true);
        EXPECT_EQ(read_huge(h, FarPtr{mem.data(), c.off}, 8), 8) << c.off;
        ASSERT_EQ(plat_call_log().size(), 1u);
        EXPECT_EQ(plat_call_log()[0].seg, mem.data() + c.seg_shift) << c.off;
        EXPECT_EQ(plat_call_log()[0].off, c.first_off) << c.off;
        EXPECT_EQ(std::memcmp(mem.data() + c.off, "abcdefgh", 8), 0) << c.off;
        EXPECT_EQ(dos_close(h), 0);
    }
}

TEST_F(DosServTest, ArgumentErrorsSetTheRunTimeErrorWithoutCallingDos) {
    put("F.DAT", "x");
    int16_t h = open_file("F.DAT");
    uint8_t buf[4];
    struct Case {
        const char* what;
        int16_t handle;
        uint8_t* buf;
        int32_t count;
        int16_t rt;
    } cases[] = {{"negative handle", -1, buf, 4, RT_EBADF},
                 {"null buffer", h, nullptr, 4, RT_EFAULT},
                 {"negative count", h, buf, -4, RT_EINVAL}};
    for (const Case& c : cases) {
        long before = plat_dos_call_count();
        // Cleared before each call, so that the code left by the call before cannot pass for this
        // one's.
        rt_set_errno(0);
        EXPECT_EQ(read_huge(c.handle, c.buf, c.count), -1) << c.what;
        EXPECT_EQ(rt_errno(), c.rt) << c.what;
        rt_set_errno(0);
        EXPECT_EQ(write_huge(c.handle, c.buf, c.count), -1) << c.what;
        EXPECT_EQ(rt_errno(), c.rt) << c.what;
        EXPECT_EQ(plat_dos_call_count(), before) << c.what;
    }
    long before = plat_dos_call_count();
    EXPECT_EQ(read_huge(h, buf, 0), 0);
    EXPECT_EQ(write_huge(h, buf, 0), 0);
    EXPECT_EQ(plat_dos_call_count(), before) << "a count of 0 makes no DOS call";
    EXPECT_EQ(dos_close(h), 0);
}

// Unlike a short count, a DOS error turns the whole result into -1, even though 65516 bytes have
// already arrived in the buffer. A caller cannot learn from the result how much was moved.
TEST_F(DosServTest, DosErrorInTheMiddleLosesThePartialCount) {
    put("BIG.DAT", pattern(100000));
    int16_t h = open_file("BIG.DAT");
    std::vector<uint8_t> buf(100000);
    plat_set_drive_fault(3, FAULT_NOT_READY, 1); // the first chunk gets through
    plat_call_log_enable(true);
    EXPECT_EQ(read_huge(h, buf.data(), 100000), -1);
    EXPECT_EQ(rt_errno(), RT_EIO);
    ASSERT_EQ(plat_call_log().size(), 2u);
    EXPECT_EQ(plat_call_log()[0].done, 65516);
    plat_clear_faults();
    EXPECT_EQ(dos_close(h), 0);

    // A handle DOS does not know fails on the first call.
    EXPECT_EQ(write_huge(12, buf.data(), 10), -1);
    EXPECT_EQ(rt_errno(), RT_EBADF);

    // The floppy taken out while writing to it.
    drive('A', "a");
    profile({{"TVFC_FLOPPIES", "1440"}});
    h = create_file("A:\\OUT.DAT");
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED, 1);
    EXPECT_EQ(write_huge(h, buf.data(), 100000), -1);
    EXPECT_EQ(dos_extended_error(), DOSERR_NOT_READY);
    plat_clear_faults();
    EXPECT_EQ(dos_close(h), 0);
    // The first chunk stays in the file although write_huge returned -1, so a failed write leaves
    // a partial file behind.
    EXPECT_EQ(fs::file_size(tmp / "a" / "OUT.DAT"), 65516u);
}

// The result is 1 only for a floppy drive without a disk. A hard disk or a number out of range
// gives 0, the same as a disk that is present, and makes no BIOS call.
TEST_F(DosServTest, FloppyIsEmpty) {
    drive('A', "a"); // A: holds a disk, B: has none
    profile({{"TVFC_FLOPPIES", "1440,720"}});
    struct Case {
        const char* what;
        int16_t drive;
        DriveFault fault;
        int16_t empty;
        long bios_calls;
    } cases[] = {
        {"disk in A:", 1, FAULT_NONE, 0, 4},
        {"no disk in B:", 2, FAULT_NONE, 1, 5}, // the second probe resets after the time-out
        {"A: taken out", 1, FAULT_FLOPPY_REMOVED, 1, 5},
        {"A: not ready for DOS, disk present", 1, FAULT_NOT_READY, 0, 4},
        {"C: is no floppy", 3, FAULT_NONE, 0, 0},
        {"drive 0", 0, FAULT_NONE, 0, 0},
        {"drive 27", 27, FAULT_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        plat_clear_faults();
        if (c.fault != FAULT_NONE) plat_set_drive_fault(static_cast<uint16_t>(c.drive), c.fault);
        bios_disk_reset(0); // start from a clean disk status
        // Comes after the reset above, so that this reset is not counted among the probe's own
        // calls.
        bios_disk_call_count_reset();
        long dos_before = plat_dos_call_count();
        EXPECT_EQ(floppy_is_empty(c.drive), c.empty) << c.what;
        EXPECT_EQ(bios_disk_call_count(), c.bios_calls) << c.what;
        EXPECT_EQ(plat_dos_call_count(), dos_before) << c.what << ": the probe uses the BIOS only";
    }
}

TEST_F(DosServTest, FloppyIsEmptyFollowsTheDiskGoingIn) {
    // The drive's folder stands for its disk: empty until it appears.
    drive('A', "a", false);
    profile({{"TVFC_FLOPPIES", "1440"}});
    EXPECT_EQ(floppy_is_empty(1), 1);
    fs::create_directories(tmp / "a");
    // The folder is made after the first answer, and the machine is reset before the drive is
    // asked again.
    machine_reset();
    EXPECT_EQ(floppy_is_empty(1), 0);
}

TEST_F(DosServTest, StringHelpersTolerateNull) {
    EXPECT_EQ(dup_string(nullptr), nullptr);
    char* copy = dup_string("WP.EXE");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "WP.EXE");
    EXPECT_EQ(release_block(copy), 0);
    // 0 means that a block was released, 1 that there was none. The null pointer is told apart but
    // does no harm.
    EXPECT_EQ(release_block(nullptr), 1);

    char* empty = dup_string("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    release_block(empty);

    // Makes the first allocation from here fail and lets the next through. dup_string has to pass
    // the failure on as null; far_fail_at(0) ends the arrangement for later tests.
    far_fail_at(1);
    EXPECT_EQ(dup_string("no room"), nullptr);
    char* after = dup_string("only the first failed");
    EXPECT_NE(after, nullptr);
    release_block(after);
    far_fail_at(0);

    // Filled with x so that the empty string expected after a null source must have been written
    // by copy_string.
    char buf[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(copy_string(nullptr, "abc"), nullptr);
    EXPECT_EQ(copy_string(buf, nullptr), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(copy_string(buf, "C:\\TVFC\\"), buf);
    EXPECT_STREQ(buf, "C:\\TVFC\\");

    EXPECT_EQ(string_length(nullptr), 0u);
    EXPECT_EQ(string_length(""), 0u);
    EXPECT_EQ(string_length("Tvfcsrch.exe"), 12u);
}

} // namespace
