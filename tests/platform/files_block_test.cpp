// Block transfers (dos_read_block, dos_write_block): the host moves runs of DOS calls at once,
// and what a program sees is what the same calls made one by one give: results, counts, the call
// log, device errors at the same call with the same data moved, a full disk, host I/O errors.
#include "files_fixture.h"

#include "platform/pc/interrupts.h"

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 65,516 bytes: with an offset of at most 16 a call of this size ends at 65,532 or before, inside
// its 64 KB segment. A transfer of 262,144 bytes takes five such calls, four full ones (262,064
// bytes) and a last of 80.
constexpr uint16_t kChunk = 0xFFEC;

// The sizes of the file being transferred, seen by the critical-error handler and the signal.
std::vector<long long> g_sizes_at_handler;
// Kept without allocating: the signal handler writes them.
long long g_sizes_at_signal[8];
// Counts the filled entries of g_sizes_at_signal. It is raised only after the entry is stored, so
// a reader that copies g_signals entries gets complete ones.
volatile sig_atomic_t g_signals = 0;
// Points into a string local to run(), which sets it back to null before that string goes away.
const char* g_watched = nullptr; // host path of the file
uint8_t g_answer = 3;            // 3: fail, 1: retry

// Gives -1 when no file is watched or it can't be found. It is called inside the signal handler
// too, so it must stay with calls such as stat that are allowed there.
long long watched_size() {
    struct stat st {};
    return g_watched && stat(g_watched, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The size at this moment shows whether the calls before the failing one have already reached the
// host file; a block that moved them late, or moved too much, would record another number. The
// answer goes back in AL.
void recording_handler(IntRegs& r) {
    g_sizes_at_handler.push_back(watched_size());
    r.set_al(g_answer);
}

void on_signal(int) {
    const int n = g_signals;
    // Signals past the eighth are dropped, as the array can't grow here.
    if (n < 8) {
        g_sizes_at_signal[n] = watched_size();
        g_signals = n + 1;
    }
}

// The same transfer as a loop of single DOS calls, each at most one chunk inside its segment.
int16_t call_by_call(bool reading, int16_t h, FarPtr buf, int32_t count, uint16_t size,
                     int32_t* done) {
    uint8_t* seg = buf.seg;
    uint32_t off = buf.off;
    int32_t total = 0;
    int16_t rc = DOSERR_OK;
    while (total < count) {
        // Moves whole paragraphs from the offset into the segment pointer, so a full chunk fits
        // again. From offset 3, a first call of 65,516 bytes leaves 65,519: the segment advances
        // by 65,504 and the offset becomes 15. An offset of exactly 16 stays as it is. The log
        // comparison includes segment and offset, so the block call has to split its addresses in
        // this same way.
        if (off > 16) {
            seg += (off / 16) * 16;
            off %= 16;
        }
        const uint16_t chunk = static_cast<uint16_t>(std::min<int32_t>(count - total, size));
        uint16_t d = 0;
        rc = reading ? dos_read_far(h, FarPtr{seg, off}, chunk, &d)
                     : dos_write_far(h, FarPtr{seg, off}, chunk, &d);
        // The failing call adds nothing to the total: the caller gets the error along with the
        // bytes of the calls before it.
        if (rc) break;
        total += d;
        off += d;
        // A short count ends the transfer without an error. When the data ends exactly at a
        // chunk's end, one more call is made and returns 0 bytes.
        if (d < chunk) break;
    }
    *done = total;
    return rc;
}

struct Call {
    uint8_t function;
    // Each run has its own buffer, so raw addresses would differ between two equal transfers.
    long seg; // from the buffer's start
    uint32_t off;
    uint16_t count, done;
    int16_t error;
    bool operator==(const Call&) const = default;
};

// What a program and a test can see of one transfer.
struct Outcome {
    int16_t rc;
    int32_t done;
    int16_t ext_error;
    long calls;
    std::vector<Call> log;
    int32_t position;
    std::string data; // the buffer read, or the file written
    std::vector<long long> at_handler, at_signal;
    bool operator==(const Outcome&) const = default;
};

// Found by GoogleTest when a comparison of outcomes fails. The data appears only as its length, so
// two outcomes that differ in content alone print the same.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "rc " << o.rc << " done " << o.done << " ext " << o.ext_error << " calls " << o.calls
        << " position " << o.position << " data " << o.data.size() << " bytes, log";
    for (const Call& c : o.log)
        *os << " [" << int(c.function) << " " << c.seg << "+" << c.off << " " << c.count << "/"
            << c.done << " e" << c.error << "]";
    *os << ", sizes at the handler";
    for (long long s : o.at_handler)
        *os << " " << s;
    *os << ", at the signal";
    for (long long s : o.at_signal)
        *os << " " << s;
}

class BlockTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        int_set_vector(0x24, int_regs_handler_address(recording_handler));
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigaction(SIGUSR1, &sa, &old_usr1_);
    }
    void TearDown() override {
        plat_clear_faults();
        sigaction(SIGUSR1, &old_usr1_, nullptr);
        g_watched = nullptr;
        FilesTest::TearDown();
    }
    static std::string pattern(size_t n) {
        // The bytes i * 7 alone would repeat every 256; the i / 251 term shifts them, so data
        // taken from a wrong offset shows. Byte 0 is 0, byte 256 is 1. A shorter pattern is the
        // beginning of a longer one, which the checks of partly written files rely on.
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return s;
    }

    struct Transfer {
        bool reading;
        std::string dos_path; // the file read or written
        fs::path host_path;   // the same on the host
        int32_t count;        // bytes asked for
        // Must not exceed 64, the spare room run() adds to the buffer.
        uint32_t off = 3;     // the buffer's offset in its segment
        int32_t start = 0;    // the file position before the transfer
        uint16_t chunk = kChunk;
        std::function<void()> arm = [] {}; // faults, limits: set just before the transfer
        std::function<void()> disarm = [] {};
    };

    // One transfer, made with the block call or call by call; the file written is made anew.
    Outcome run(const Transfer& t, bool block) {
        // The filler makes stray writes visible: for a read the whole buffer goes into the
        // outcome, including the bytes before the offset and after the data.
        std::vector<uint8_t> mem(static_cast<size_t>(t.count) + 64, 0xEE);
        const std::string source = pattern(static_cast<size_t>(t.count));
        if (!t.reading) std::memcpy(mem.data() + t.off, source.data(), source.size());
        int16_t h = -1;
        // Opening and seeking come before arm(), so they neither use up a fault's count of calls
        // nor meet a host limit.
        const int16_t opened = t.reading ? dos_open(t.dos_path.c_str(), DOS_OPEN_READ, &h)
                                         : dos_create(t.dos_path.c_str(), 0, &h);
        EXPECT_EQ(opened, DOSERR_OK) << t.dos_path;
        int32_t pos = 0;
        if (t.start) {
            EXPECT_EQ(dos_seek(h, t.start, DOS_SEEK_SET, &pos), DOSERR_OK);
        }
        const std::string host = t.host_path.string();
        g_watched = host.c_str();
        g_sizes_at_handler.clear();
        g_signals = 0;
        plat_call_log_enable(true);
        t.arm();
        // Taken after the open and the seek, so the difference holds the transfer's calls alone.
        const long before = plat_dos_call_count();
        Outcome o{};
        const FarPtr buf{mem.data(), t.off};
        o.rc = block ? (t.reading ? dos_read_block(h, buf, t.count, t.chunk, &o.done)
                                  : dos_write_block(h, buf, t.count, t.chunk, &o.done))
                     : call_by_call(t.reading, h, buf, t.count, t.chunk, &o.done);
        o.calls = plat_dos_call_count() - before;
        // Limits and faults are lifted before the seek, the close and the reading back below,
        // which would otherwise meet them.
        t.disarm();
        plat_clear_faults();
        // Asked for only after a failure, so that an error left from earlier can't make two good
        // transfers differ.
        o.ext_error = o.rc ? dos_extended_error() : 0;
        for (const DosCallRecord& r : plat_call_log())
            o.log.push_back({r.function, r.seg - mem.data(), r.off, r.count, r.done, r.error});
        plat_call_log_enable(false);
        o.at_handler = g_sizes_at_handler;
        o.at_signal.assign(g_sizes_at_signal, g_sizes_at_signal + g_signals);
        g_watched = nullptr;
        dos_seek(h, 0, DOS_SEEK_CUR, &o.position);
        EXPECT_EQ(dos_close(h), 0);
        if (t.reading) {
            o.data.assign(reinterpret_cast<const char*>(mem.data()), mem.size());
        } else {
            // Read through the host after the close, so the check doesn't depend on the DOS read
            // calls.
            std::ifstream in(t.host_path, std::ios::binary);
            o.data.assign(std::istreambuf_iterator<char>(in), {});
        }
        return o;
    }

    struct sigaction old_usr1_ {};
};

// Every case gives the same outcome both ways, and the outcome the case names.
TEST_F(BlockTest, TheHostsRunsGiveWhatTheCallsOneByOneGive) {
    const std::string big = pattern(300000);
    put("BIG.DAT", big);
    put("TWO.DAT", big.substr(0, 2 * kChunk));
    const fs::path c = host("");
    auto reader = [&](const char* name, int32_t count) {
        return Transfer{true, std::string("C:\\") + name, c / name, count};
    };
    auto writer = [&](int32_t count) {
        return Transfer{false, "C:\\OUT.DAT", c / "OUT.DAT", count};
    };
    auto with = [](Transfer t, std::function<void()> arm) {
        t.arm = std::move(arm);
        return t;
    };
    struct Case {
        std::string name;
        Transfer t;
        int16_t rc;
        int32_t done;
    };
    // Running out of space is a short write, not an error: with 100,000 bytes free the first call
    // writes 65,516, the second 34,484, and the result stays 0. Reading 262,144 bytes from
    // position 100,001 of the 300,000 likewise stops after 199,999.
    std::vector<Case> cases = {
        {"read a whole block", reader("BIG.DAT", 262144), 0, 262144},
        {"read to the end of the file", reader("BIG.DAT", 400000), 0, 300000},
        {"read from the middle",
         [&] {
             Transfer t = reader("BIG.DAT", 262144);
             t.start = 100001;
             return t;
         }(),
         0, 199999},
        {"the end at a chunk's end: a last call of 0 bytes", reader("TWO.DAT", 262144), 0,
         2 * kChunk},
        {"calls of 65,535 bytes: the first from offset 3 would leave its segment",
         [&] {
             Transfer t = reader("BIG.DAT", 262144);
             // Offset 3 plus 65,535 is 65,538, past the 65,536 bytes of a segment, so the first
             // call is refused and nothing moves.
             t.chunk = 65535;
             return t;
         }(),
         DOSERR_INVALID_DATA, 0},
        {"calls of 4,096 bytes",
         [&] {
             Transfer t = reader("BIG.DAT", 262144);
             t.chunk = 4096;
             return t;
         }(),
         0, 262144},
        {"write a whole block", writer(262144), 0, 262144},
        {"write less than a chunk", writer(1000), 0, 1000},
        {"space for 100,000 bytes", with(writer(262144), [] { plat_set_drive_space(3, 100000); }),
         0, 100000},
        {"space for two chunks", with(writer(262144), [] { plat_set_drive_space(3, 2 * kChunk); }),
         0, 2 * kChunk},
        {"no space", with(writer(262144), [] { plat_set_drive_space(3, 0); }), 0, 0},
        {"write-protected after two calls",
         with(writer(262144), [] { plat_set_drive_fault(3, FAULT_WRITE_PROTECTED, 2); }),
         DOSERR_WRITE_PROTECT, 2 * kChunk},
        {"not ready for one call, retried",
         with(writer(262144),
              [] {
                  // Set here, after the loop below has put back 3, so the retry holds for this
                  // case only.
                  g_answer = 1;
                  plat_set_drive_fault(3, FAULT_NOT_READY, 1, 1);
              }),
         0, 262144},
    };
    // Puts the event at each of the five calls in turn. With n = 4 the fault leaves 262,064 bytes
    // done; with n = 5 the transfer is over before the fault can strike, so it succeeds in full.
    for (long n = 0; n <= 5; ++n) {
        const int32_t before = static_cast<int32_t>(std::min<long long>(n * kChunk, 262144));
        cases.push_back(
            {"read, not ready after " + std::to_string(n),
             with(reader("BIG.DAT", 262144), [n] { plat_set_drive_fault(3, FAULT_NOT_READY, n); }),
             n < 5 ? int16_t{DOSERR_NOT_READY} : int16_t{0}, n < 5 ? before : 262144});
        cases.push_back({"write, not ready after " + std::to_string(n),
                         with(writer(262144), [n] { plat_set_drive_fault(3, FAULT_NOT_READY, n); }),
                         n < 5 ? int16_t{DOSERR_NOT_READY} : int16_t{0}, n < 5 ? before : 262144});
        // The signal comes as call n + 1 begins, the calls before it done.
        cases.push_back({"write, a signal at call " + std::to_string(n + 1),
                         with(writer(262144), [n] { plat_signal_at_call(n + 1, SIGUSR1); }), 0,
                         262144});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_answer = 3;
        Transfer t = k.t;
        const Outcome one_by_one = run(t, false);
        // The first run's arm() may have changed the answer; both runs must start from the same
        // one.
        g_answer = 3;
        t = k.t;
        const Outcome block = run(t, true);
        EXPECT_EQ(block, one_by_one);
        EXPECT_EQ(block.rc, k.rc);
        EXPECT_EQ(block.done, k.done);
        if (t.reading) {
            // The outcome's data begins at the start of the buffer, so the offset is skipped
            // first.
            EXPECT_EQ(block.data.substr(t.off, static_cast<size_t>(block.done)),
                      big.substr(static_cast<size_t>(t.start), static_cast<size_t>(block.done)));
        } else {
            EXPECT_EQ(block.data,
                      pattern(static_cast<size_t>(t.count)).substr(0, block.data.size()));
            // The file must hold exactly the bytes reported: none lost, and none written beyond
            // the count.
            EXPECT_EQ(block.data.size(), static_cast<size_t>(block.done));
        }
    }
}

// Errors of the host itself: a read that fails part way (memory the process does not map, read
// through /proc), a write beyond the file size limit, a disk really full (a small tmpfs) part way
// and from the start.
TEST_F(BlockTest, HostErrorsEndTheBlockAtTheCallThatMeetsThem) {
    // 32 pages readable, then one that is not.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t readable = 32 * page;
    void* area = MAP_FAILED;
    // The address serves as a file position, which is a signed 32-bit number, so the area has to
    // lie low. MAP_FIXED_NOREPLACE fails where something is already mapped, and the loop then
    // tries 16 MB further on.
    for (uintptr_t at = 0x10000000; at < 0x40000000 && area == MAP_FAILED; at += 0x1000000)
        area = mmap(reinterpret_cast<void*>(at), readable + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const bool mapped = area != MAP_FAILED;
    // Mapping one page more and then giving it back makes sure nothing else lies directly after
    // the readable part, so reads stop exactly at its end.
    if (mapped) munmap(static_cast<uint8_t*>(area) + readable, page);
    const auto end =
        mapped ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(area) + readable) : 0;
    // The process's memory as a file: drive M: is /proc/self.
    setenv("TVFC_DRIVE_M", "/proc/self", 1);
    machine_reset();
    int_set_vector(0x24, int_regs_handler_address(recording_handler));
    auto memory = [&](int32_t before_end) {
        Transfer t{true, "M:\\MEM", "/nonexistent", 262144};
        // With 100,000 bytes left before the end, the first call reads 65,516 and the second gets
        // 34,484.
        t.start = end - before_end;
        return t;
    };
    auto size_limit = [&](rlim_t bytes) {
        Transfer t{false, "C:\\OUT.DAT", host("OUT.DAT"), 262144};
        // Static because the two lambdas share it after size_limit() has returned.
        static struct rlimit saved {};
        t.arm = [bytes] {
            // By default this signal would end the test process at the first write beyond the
            // limit; ignored, it lets the write fail with an error instead.
            signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit r = saved;
            // Only the soft limit is lowered, so disarm can raise it again without privileges.
            r.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &r);
        };
        t.disarm = [] {
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, SIG_DFL);
        };
        return t;
    };
    struct Case {
        const char* name;
        Transfer t;
        int16_t rc;
        int32_t done;
    };
    std::vector<Case> cases = {
        {"write stops inside the second call: a short write", size_limit(100000), 0, 100000},
        {"write fails as the third call begins", size_limit(2 * kChunk), DOSERR_WRITE_FAULT,
         2 * kChunk},
    };
    if (mapped) {
        cases.push_back(
            {"read fails inside the second call: a short read", memory(100000), 0, 100000});
        cases.push_back(
            {"read fails as the second call begins", memory(kChunk), DOSERR_READ_FAULT, kChunk});
        cases.push_back({"read fails at once", memory(0), DOSERR_READ_FAULT, 0});
    }
    fs::create_directories(tmp / "small");
    const bool small =
        geteuid() == 0 && mount("tvfc-test", (tmp / "small").c_str(), "tmpfs", 0, "size=200k") == 0;
    // Unmounts on every way out of the test, the skips at its end included.
    struct Unmount {
        fs::path p;
        bool on;
        ~Unmount() {
            if (on) umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{tmp / "small", small};
    if (small) {
        drive('D', "small");
        int_set_vector(0x24, int_regs_handler_address(recording_handler));
        const Transfer onto_small{false, "D:\\OUT.DAT", tmp / "small/OUT.DAT", 262144};
        // 204,800 bytes are three full calls and 8,252 bytes of the fourth. The second run has the
        // same room, since creating the file anew frees what the first one wrote.
        cases.push_back({"a tmpfs of 200 KB fills", onto_small, 0, 200 * 1024});
        Transfer full = onto_small;
        const fs::path filler = tmp / "small/FILLER";
        // Runs once OUT.DAT has been created, so it is the write that meets the full disk and not
        // the create. Each block is flushed so that the loop sees the failure.
        full.arm = [filler] {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'F');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())) &&
                   out.flush()) {}
        };
        full.disarm = [filler] { fs::remove(filler); };
        cases.push_back({"a tmpfs already full", full, 0, 0});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The handler's answer isn't reset here: no case in this test changes it, and the other
        // test leaves it at 3. A case that sets it needs the resets of the loop above.
        const Outcome one_by_one = run(k.t, false);
        const Outcome block = run(k.t, true);
        EXPECT_EQ(block, one_by_one);
        EXPECT_EQ(block.rc, k.rc);
        EXPECT_EQ(block.done, k.done);
        EXPECT_EQ(block.ext_error, k.rc);
    }
    if (mapped) munmap(area, readable);
    unsetenv("TVFC_DRIVE_M");
    // Skipping comes last, so the cases that were possible have been run and checked. It returns
    // from the test, so when both are lacking only this message appears.
    if (!mapped) GTEST_SKIP() << "no memory could be mapped below 1 GB: the read errors not tried";
    if (!small) GTEST_SKIP() << "no small tmpfs can be mounted here: the full disk not tried";
}

} // namespace
