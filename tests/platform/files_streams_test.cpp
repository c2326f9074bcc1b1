// Buffered streams: DOS text mode (CR LF, Ctrl-Z) in both directions, binary mode, the open
// modes, bounded line reads, formatted output of any length, positions, and failures in the
// middle of writing.
#include "files_fixture.h"
#include "platform/dos/dos_seams.h"

#include <cstring>

namespace {

using StreamsTest = FilesTest;

// Puts a '|' after each piece that dos_fgets returns, so a line cut by a small buffer can be told
// from a whole one: with size 4, "abcdef\r\n" reads as "abc|def|\n|". The size must be at least 2,
// because a size of 1 succeeds with an empty string and the loop would not end.
std::string read_lines(DosStream* s, int size = 256) {
    std::string out;
    std::vector<char> buf(static_cast<size_t>(size));
    while (dos_fgets(buf.data(), size, s)) {
        out += buf.data();
        out += '|';
    }
    return out;
}

TEST_F(StreamsTest, TextOutputTurnsNewlineIntoCrLfBinaryKeepsIt) {
    {
        // The inner block closes the stream before the host file is read back; until then the
        // output may still sit in the buffer.
        DosStreamPtr t(dos_fopen("TEXT.TXT", "w"));
        ASSERT_TRUE(t);
        EXPECT_EQ(dos_fputs("one\ntwo\n", t.get()), 0);
        // The result counts characters before translation: "n 42\n" is 5, although 6 bytes reach
        // the file.
        EXPECT_EQ(dos_fprintf(t.get(), "%s %d\n", "n", 42), 5);
        EXPECT_EQ(dos_fputc('\n', t.get()), '\n');
        EXPECT_EQ(dos_fwrite("a\nb", 1, 3, t.get()), 3u);
    }
    EXPECT_EQ(get("TEXT.TXT"), "one\r\ntwo\r\nn 42\r\n\r\na\r\nb");
    {
        DosStreamPtr b(dos_fopen("BIN.DAT", "wb"));
        ASSERT_TRUE(b);
        dos_fputs("one\ntwo\r\n\x1a", b.get());
    }
    EXPECT_EQ(get("BIN.DAT"), "one\ntwo\r\n\x1a");
}

TEST_F(StreamsTest, TextInputTurnsCrLfIntoNewlineAndStopsAtCtrlZ) {
    // The literal is split after \x1a because a hex escape takes every hex digit that follows, and
    // the 'a' and 'f' of "after" are such digits.
    put("IN.TXT", "one\r\ntwo\rthree\r\nlast\x1a"
                  "after\r\n");
    DosStreamPtr t(dos_fopen("IN.TXT", "rt"));
    ASSERT_TRUE(t);
    // Only a CR directly before an LF is dropped; the lone CR in the second line stays.
    EXPECT_EQ(read_lines(t.get()), "one\n|two\rthree\n|last|");
    EXPECT_TRUE(dos_feof(t.get()));
    EXPECT_FALSE(dos_ferror(t.get()));
    EXPECT_EQ(dos_fgetc(t.get()), EOF) << "Ctrl-Z ends the file for good";
    // 5 bytes for the first line, 11 for the second and 4 for "last" put the Ctrl-Z at offset 20,
    // and reading does not move past it.
    EXPECT_EQ(dos_ftell(t.get()), 20) << "the position of the Ctrl-Z";

    DosStreamPtr b(dos_fopen("IN.TXT", "rb"));
    ASSERT_TRUE(b);
    char buf[64] = {};
    // The binary stream also gives the Ctrl-Z and the 7 bytes after it: 20 + 1 + 7 = 28.
    EXPECT_EQ(dos_fread(buf, 1, sizeof buf, b.get()), 28u);
    EXPECT_EQ(std::string(buf, 28), "one\r\ntwo\rthree\r\nlast\x1a"
                                    "after\r\n");
    EXPECT_TRUE(dos_feof(b.get()));
}

TEST_F(StreamsTest, CrLfSplitAcrossTheReadBuffer) {
    // 511 bytes, then CR at the last place of the first 512-byte read, LF first in the next.
    for (size_t lead : {510u, 511u, 512u}) {
        std::string line(lead, 'x');
        // With 510 the pair ends the first 512 bytes, with 511 it is split, with 512 it lies
        // wholly in the second read. The last CR has no byte after it to be compared with and must
        // still be delivered.
        put("EDGE.TXT", line + "\r\nend\r");
        DosStreamPtr t(dos_fopen("EDGE.TXT", "r"));
        ASSERT_TRUE(t);
        EXPECT_EQ(read_lines(t.get(), 2000), line + "\n|end\r|") << lead;
    }
}

TEST_F(StreamsTest, LineReadsAreBoundedByTheBuffer) {
    put("L.TXT", "abcdef\r\n\r\nxy");
    DosStreamPtr t(dos_fopen("L.TXT", "r"));
    ASSERT_TRUE(t);
    // Three characters fit beside the terminator, and CR LF counts as one of them, so the newline
    // after "def" comes as a piece of its own.
    EXPECT_EQ(read_lines(t.get(), 4), "abc|def|\n|\n|xy|");
    char one[1] = {'z'};
    DosStreamPtr u(dos_fopen("L.TXT", "r"));
    // One byte has room for the terminator alone, which is a success; size 0 has not even that and
    // gives null.
    EXPECT_EQ(dos_fgets(one, 1, u.get()), one);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(dos_fgets(one, 0, u.get()), nullptr);
}

TEST_F(StreamsTest, FormattedOutputHasNoLengthLimit) {
    std::string big(70000, 'w');
    {
        DosStreamPtr t(dos_fopen("BIG.TXT", "w"));
        ASSERT_TRUE(t);
        // 1 + 70000 + 2 characters; the value is also above 65535, so a 16-bit count would wrap.
        EXPECT_EQ(dos_fprintf(t.get(), "[%s]\n", big.c_str()), 70003);
    }
    EXPECT_EQ(get("BIG.TXT"), "[" + big + "]\r\n");
}

TEST_F(StreamsTest, OpenModes) {
    EXPECT_EQ(dos_fopen("NONE.TXT", "r"), nullptr);
    EXPECT_EQ(rt_errno(), RT_ENOENT);
    for (const char* bad : {"x", "", "rw", "r++", "rbt", "wbb"}) {
        EXPECT_EQ(dos_fopen("ANY.TXT", bad), nullptr) << bad;
        EXPECT_EQ(rt_errno(), RT_EINVAL) << bad;
    }
    // "wbb" begins like a mode that creates the file, so the whole mode string has to be checked
    // before DOS is asked for anything.
    EXPECT_FALSE(fs::exists(host("ANY.TXT")));

    put("A.TXT", "start\r\n");
    {
        DosStreamPtr a(dos_fopen("A.TXT", "a"));
        ASSERT_TRUE(a);
        dos_fputs("more\n", a.get());
    }
    {
        DosStreamPtr a(dos_fopen("NEW.TXT", "a")); // append creates
        ASSERT_TRUE(a);
        dos_fputs("x\n", a.get());
    }
    EXPECT_EQ(get("A.TXT"), "start\r\nmore\r\n");
    EXPECT_EQ(get("NEW.TXT"), "x\r\n");

    // A read-only stream refuses output and shows the error.
    DosStreamPtr r(dos_fopen("A.TXT", "r"));
    ASSERT_TRUE(r);
    EXPECT_EQ(dos_fputs("no", r.get()), EOF);
    EXPECT_TRUE(dos_ferror(r.get()));

    // Update mode: read, then write in place, then read on.
    put("U.DAT", "0123456789");
    DosStreamPtr u(dos_fopen("U.DAT", "r+b"));
    ASSERT_TRUE(u);
    EXPECT_EQ(dos_fgetc(u.get()), '0');
    EXPECT_EQ(dos_fgetc(u.get()), '1');
    // The write must land at offset 2, where the reader stands, not where the read-ahead of the
    // buffer ended. It replaces the '2', and the next read gives '3' with no seek in between.
    EXPECT_EQ(dos_fputc('X', u.get()), 'X');
    EXPECT_EQ(dos_fgetc(u.get()), '3');
    EXPECT_EQ(dos_fseek(u.get(), -1, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_fgetc(u.get()), '9');
    u.reset();
    EXPECT_EQ(get("U.DAT"), "01X3456789");
}

TEST_F(StreamsTest, PositionsCountFileBytesInTextMode) {
    put("P.TXT", "ab\r\ncd\r\n");
    DosStreamPtr t(dos_fopen("P.TXT", "r"));
    ASSERT_TRUE(t);
    char line[16];
    ASSERT_TRUE(dos_fgets(line, sizeof line, t.get()));
    // The line read is "ab\n", 3 characters, but it took 4 bytes of the file.
    EXPECT_EQ(dos_ftell(t.get()), 4);
    EXPECT_EQ(dos_ungetc('Q', t.get()), 'Q');
    EXPECT_EQ(dos_fgetc(t.get()), 'Q');
    // Once the pushed-back 'Q' is taken the position is 4 again, so one byte on is 5, the 'd'.
    EXPECT_EQ(dos_fseek(t.get(), 1, DOS_SEEK_CUR), 0);
    EXPECT_EQ(dos_fgetc(t.get()), 'd');
    EXPECT_EQ(dos_fseek(t.get(), 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fgetc(t.get()), 'a');
    EXPECT_EQ(dos_fseek(t.get(), 0, 9), -1);

    DosStreamPtr w(dos_fopen("W.TXT", "w"));
    dos_fputs("x\n", w.get());
    // The position includes bytes still in the buffer, with the CR that was added.
    EXPECT_EQ(dos_ftell(w.get()), 3);
}

TEST_F(StreamsTest, DiskFullInTheMiddleOfWritingFailsTheClose) {
    DosStream* s = dos_fopen("FULL.TXT", "wb");
    ASSERT_TRUE(s);
    // Drive 3 is C:. The space is limited only after the open, so that creating the file succeeds
    // and the writes are what fails: 3000 bytes are offered to 1000.
    plat_set_drive_space(3, 1000);
    std::string chunk(300, 'k');
    // Buffering decides which of the calls meets the full disk, so the test asks only that at
    // least one fails.
    int failures = 0;
    for (int i = 0; i < 10; ++i)
        failures += dos_fputs(chunk.c_str(), s) == EOF;
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(dos_ferror(s));
    EXPECT_EQ(rt_errno(), RT_ENOSPC);
    EXPECT_EQ(dos_fclose(s), EOF);
    EXPECT_LE(fs::file_size(host("FULL.TXT")), 1000u);
}

TEST_F(StreamsTest, FlushFailureAtCloseIsReported) {
    DosStream* s = dos_fopen("LATE.TXT", "w");
    ASSERT_TRUE(s);
    EXPECT_EQ(dos_fputs("buffered\n", s), 0);
    // The fault is set after the text was accepted into the buffer, so the close is the first to
    // meet it.
    plat_set_drive_fault(3, FAULT_NOT_READY);
    EXPECT_EQ(dos_fclose(s), EOF);
    EXPECT_EQ(rt_errno(), RT_EIO);
    plat_clear_faults();
    EXPECT_EQ(get("LATE.TXT"), "");
    // The handle went back to DOS with the stream.
    int16_t h = -1;
    ASSERT_EQ(dos_open("LATE.TXT", DOS_OPEN_READ, &h), DOSERR_OK);
    // 5 is the first handle after the standard ones; a handle kept by the failed close would make
    // this 6.
    EXPECT_EQ(h, 5);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(StreamsTest, FloppyRemovedWhileReading) {
    drive('A', "a");
    profile({{"TVFC_FLOPPIES", "1440"}});
    std::ofstream(tmp / "a" / "LIST.TXT", std::ios::binary) << std::string(2000, 'r');
    DosStreamPtr s(dos_fopen("A:\\LIST.TXT", "rb"));
    ASSERT_TRUE(s);
    char buf[600];
    EXPECT_EQ(dos_fread(buf, 1, sizeof buf, s.get()), 600u);
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED);
    // Bytes buffered before the fault may still be delivered, hence fewer than 600 rather than
    // none.
    EXPECT_LT(dos_fread(buf, 1, sizeof buf, s.get()), 600u);
    EXPECT_TRUE(dos_ferror(s.get()));
    EXPECT_EQ(dos_extended_error(), DOSERR_NOT_READY);
}

TEST_F(StreamsTest, FlushOfNullFlushesEveryOpenStream) {
    DosStreamPtr a(dos_fopen("A.TXT", "w"));
    DosStreamPtr b(dos_fopen("B.TXT", "wb"));
    dos_fputs("a\n", a.get());
    dos_fputs("b\n", b.get());
    EXPECT_EQ(get("A.TXT"), "") << "still in the buffer";
    EXPECT_EQ(dos_fflush(nullptr), 0);
    EXPECT_EQ(get("A.TXT"), "a\r\n");
    EXPECT_EQ(get("B.TXT"), "b\n");
}

TEST_F(StreamsTest, NullStreamsAreRefused) {
    char buf[8];
    EXPECT_EQ(dos_fclose(nullptr), EOF);
    EXPECT_EQ(dos_fgets(buf, 8, nullptr), nullptr);
    EXPECT_EQ(dos_fgetc(nullptr), EOF);
    EXPECT_EQ(dos_fputs("x", nullptr), EOF);
    EXPECT_LT(dos_fprintf(nullptr, "x"), 0);
    EXPECT_EQ(dos_fileno(nullptr), -1);
    EXPECT_EQ(dos_fopen(nullptr, "r"), nullptr);
}

} // namespace
