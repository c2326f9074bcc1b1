// The built-in machine: the sample drive's programs and a table of small programs, one per
// service group, run headless and checked by their files, screen and status; the refusals name
// what was asked for; where DOSBox is installed, the same programs there give the same files
// and status.
#include "platform/pc/console.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/vm/vm.h"
#include "support/golden.h"
#include "support/machine_fixture.h"
#include "support/scratch_tree.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs small DOS programs on the built-in machine through vm_run and judges each by its exit
// status, the files it leaves on the scratch drive C:, its screen or the text of its refusal. The
// table returned by cases() drives both the built-in run and the DOSBox run, so a changed row
// changes what both expect. VmTest::run hooks the key wait, which counts waits and keeps the first
// waiting screen in globals; these must be reset before a run whose waits are checked.
const fs::path kPrograms = TVFC_VM_PROGRAMS;
const fs::path kSampleDrive = TVFC_SOURCE_DIR "/examples/drive_c";

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison with the expected bytes. Binary mode keeps CR LF pairs as the program wrote them.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines of a text, sorted (the order of a directory listing is the file system's).
std::vector<std::string> sorted_lines(const std::string& text) {
    // getline splits at LF and leaves the CR on each line, so both texts compared must use the
    // same line ends. "MOVED.TXT\r\nOUT.TXT\r\n" gives two entries, and the final LF adds no empty
    // third one.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Row `row` of the screen, trailing blanks removed.
std::string screen_row(int row) {
    // Each cell takes two bytes, the character and then its attribute, so only the even offsets
    // are read: with 80 columns, row 1 starts at byte 160.
    const uint8_t* v = video_memory();
    const int cols = video_columns();
    std::string s;
    for (int c = 0; c < cols; ++c)
        s += static_cast<char>(v[(row * cols + c) * 2]);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The screen as the program shows it while it waits for its first key.
std::string g_waiting_screen;
// Counts the key waits of a run, and at zero also arms the capture: setting it back to 0 lets the
// next run replace the stored screen.
int g_key_waits = 0;
void capture_waiting_screen() {
    if (g_key_waits++ == 0) g_waiting_screen = golden_screen();
}

struct ExpectedFile {
    const char* path; // under C:, host separators
    const char* bytes;
    bool sorted = false; // compare the lines in any order
};

// A status of -1 selects the refusal checks, and only then is refusal read, so it must not be null
// in such a row. A row marked for DOSBox needs a status from 0 to 15, the range its batch file can
// report, and no keys, since that run passes none on.
struct Case {
    const char* name;
    const char* program; // file in the built programs
    const char* tail;
    const char* keys;    // key script, or null
    int status;          // the exit status, or -1 for a refusal
    const char* refusal; // part of the refusal's text
    std::vector<ExpectedFile> files;
    const char* screen; // golden screen at the end, or null
    bool dosbox;        // compare files and status with DOSBox
};

// Built once at the first call, so the reference stays good for both tests. The names must be
// unique and fit for a directory, because the DOSBox test makes a drive directory from each name
// it uses.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"files",
         "FILES.COM",
         "",
         nullptr,
         3,
         nullptr,
         {{"OUT.TXT", "hello world!"},
          {"MOVED.TXT", "hello world!"},
          {"SUB/CWD.TXT", "SUB"},
          {"LIST.LST", "MOVED.TXT\r\nOUT.TXT\r\n", true}},
         nullptr,
         true},
        {"attributes", "ATTR.COM", "", nullptr, 4, nullptr, {{"RO.TXT", ""}}, nullptr, false},
        {"handles",
         "HANDLES.COM",
         "",
         nullptr,
         2,
         nullptr,
         {{"DUP.TXT", "abcdefgh"}},
         "vm_handles",
         true},
        {"memory", "MEMORY.EXE", "", nullptr, 5, nullptr, {}, "vm_memory", true},
        {"environment",
         "ENV.COM",
         "one /two",
         nullptr,
         7,
         nullptr,
         {{"ENV.TXT", "C:\\DOS;C:\\UTIL\r\nC:\\ENV.COM\r\n one /two\r\n"}},
         nullptr,
         false},
        {"clock",
         "CLOCK.COM",
         "",
         nullptr,
         0,
         nullptr,
         {{"CLOCK.TXT", "2027-01-02 10:20:30\r\n2027-01-02 10:20:30\r\n"}},
         nullptr,
         false},
        {"video", "VIDEO.COM", "", nullptr, 0, nullptr, {}, "vm_video", true},
        {"mono", "MONO.COM", "", nullptr, 7, nullptr, {}, "vm_mono", false},
        {"keys",
         "KEYS.COM",
         "",
         "a b c d \"hi\" Enter",
         0x1E,
         nullptr,
         {{"KEYS.TXT", "1E61 3062 63 64 hi\r\n"}},
         "vm_keys",
         false},
        {"extended_keys",
         "KEYS.COM",
         "",
         "F1 Up Up Up \"z\" Enter",
         0x3B,
         nullptr,
         {{"KEYS.TXT", "3B00 48E0 00 48 z\r\n"}},
         nullptr,
         false},
        {"outside_the_drives", "OUTSIDE.COM", "", nullptr, 6, nullptr, {}, nullptr, false},
        {"probes", "PROBE.COM", "", nullptr, 8, nullptr, {}, nullptr, false},
        {"fifty_rows",
         "ROWS50.COM",
         "",
         nullptr,
         -1,
         "more than 25 text rows (interrupt 10h function 1112h)",
         {},
         nullptr,
         false},
        {"flags_under_the_timer", "FLAGS.COM", "", nullptr, 10, nullptr, {}, nullptr, false},
        {"timer", "TIMER.COM", "", nullptr, 3, nullptr, {}, nullptr, true},
        {"no_break", "BREAK.COM", "", "a", 9, nullptr, {}, nullptr, false},
        {"ctrl_c", "BREAK.COM", "", "C-c", 0, nullptr, {}, "vm_ctrl_c", false},
        {"mouse_none", "MOUSE.COM", "", nullptr, 0, nullptr, {}, nullptr, false},
        {"mode_13h",
         "MODE13.COM",
         "",
         nullptr,
         -1,
         "video mode 13h (graphics)",
         {},
         nullptr,
         false},
        {"port", "PORT.COM", "", nullptr, -1, "port 0043h (output)", {}, nullptr, false},
        {"x87",
         "X87.COM",
         "",
         nullptr,
         -1,
         "an x87 floating-point instruction (opcode DBh",
         {},
         nullptr,
         false},
        {"interrupt", "INT.COM", "", nullptr, -1, "interrupt 60h function 12h", {}, nullptr, false},
    };
    return table;
}

class VmTest : public MachineTest {
  protected:
    // The globals outlive a test, so a screen or count left by the one before is cleared here.
    void SetUp() override {
        MachineTest::SetUp();
        g_waiting_screen.clear();
        g_key_waits = 0;
    }
    // Keeps the relative path of the file, so a program in a subdirectory needs that directory to
    // exist on the scratch drive first. Overwriting is asked for because copy_file otherwise fails
    // on an existing target.
    void install(const std::string& file, const fs::path& from = kPrograms) {
        fs::copy_file(from / file, host(file), fs::copy_options::overwrite_existing);
    }
    // The options are taken by value: setting the hook changes only this copy, and replaces any
    // key_wait the caller had set.
    static VmOutcome run(const std::string& program, const char* tail, VmOptions options = {}) {
        options.key_wait = capture_waiting_screen;
        return vm_run(program.c_str(), tail, options);
    }
};

TEST_F(VmTest, ProgramsOfEachServiceGroup) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The path and the clock are the values that the environment and clock rows expect to find
        // in ENV.TXT and CLOCK.TXT, so they must change together.
        profile({{"TVFC_DOS_PATH", "C:\\DOS;C:\\UTIL"},
                 {"TVFC_CLOCK", "2027-01-02 10:20:30"},
                 {"TVFC_KEYS", c.keys}});
        // The rows share one scratch drive. Without this a file of an earlier row could stand in
        // for a missing one, as both keys rows expect a KEYS.TXT.
        for (auto& e : fs::directory_iterator(tmp / "c"))
            remove_scratch_tree(e.path());
        install(c.program);
        const VmOutcome out = run(std::string("C:\\") + c.program, c.tail);
        if (c.status >= 0) {
            EXPECT_TRUE(out.ran) << out.refusal;
            EXPECT_EQ(out.status, c.status);
        } else {
            // The refusal need only contain the row's text: the x87 row stops after "(opcode DBh"
            // and leaves the rest of the message open.
            EXPECT_FALSE(out.ran);
            EXPECT_NE(out.refusal.find(c.refusal), std::string::npos) << out.refusal;
        }
        for (const ExpectedFile& f : c.files) {
            SCOPED_TRACE(f.path);
            const std::string got = read_file(host(f.path));
            if (f.sorted)
                EXPECT_EQ(sorted_lines(got), sorted_lines(f.bytes));
            else
                EXPECT_EQ(got, f.bytes);
        }
        // This is the screen after the program has ended, not the one captured at its first key
        // wait.
        if (c.screen) expect_golden(c.screen, golden_screen());
        // Keys left over mean that the program ended before it had read its whole script.
        EXPECT_FALSE(console_script_pending()) << "keys left: " << console_script_rest();
    }
}

// The time a program sets on a file is the host file's time of last write; a region of it
// locks and unlocks.
TEST_F(VmTest, FileTimeSetByTheProgramReachesTheHostFile) {
    install("STAMP.COM");
    const VmOutcome out = run("C:\\STAMP.COM", "");
    ASSERT_TRUE(out.ran) << out.refusal;
    EXPECT_EQ(out.status, 2);
    struct stat st {};
    ASSERT_EQ(stat(host("STAMP.TXT").c_str(), &st), 0);
    std::tm tm{};
    // The time is checked in the host's local zone. DOS stores file times in steps of two seconds,
    // so an even second such as 58 comes back unchanged.
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1999);
    EXPECT_EQ(tm.tm_mon + 1, 12);
    EXPECT_EQ(tm.tm_mday, 31);
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(tm.tm_min, 58);
    EXPECT_EQ(tm.tm_sec, 58);
}

TEST_F(VmTest, MouseDriverThroughInterrupt33) {
    // The same program ends with status 0 in the mouse_none row of the table, which makes no such
    // call.
    boot("3", "2");
    install("MOUSE.COM");
    const VmOutcome out = run("C:\\MOUSE.COM", "");
    EXPECT_TRUE(out.ran) << out.refusal;
    EXPECT_EQ(out.status, 2); // the two buttons, and the position read back as set
}

TEST_F(VmTest, InstructionLimitEndsAProgramThatRunsForEver) {
    install("LOOP.COM");
    VmOptions o;
    // The limit is what brings this run to an end, and the number appears again in the refusal
    // expected below.
    o.max_instructions = 200000;
    const VmOutcome out = run("C:\\LOOP.COM", "", o);
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.refusal, "more than 200000 instructions");
}

TEST_F(VmTest, MissingProgramIsNamed) {
    // Nothing is installed first: a program that cannot be loaded comes back as a refusal, with
    // ran false, and not as an exit status.
    const VmOutcome out = run("C:\\NOPE.COM", "");
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.refusal, "the program C:\\NOPE.COM: File not found");
}

// The sample drive's programs: with /Q the title alone; started, the title and "press a key"
// on a cleared screen until a key comes.
TEST_F(VmTest, SampleProgramsRunBuiltIn) {
    std::ifstream list(TVFC_BIN_DIR "/../sample_programs.tsv");
    ASSERT_TRUE(list) << "the build's list of sample programs";
    int n = 0;
    for (std::string line; std::getline(list, line);) {
        // Each line holds a path with forward slashes, a tab and the title. The path serves as it
        // stands for the host; the DOS name is made from it below, so GAMES/DIGGER.COM becomes
        // C:\GAMES\DIGGER.COM.
        const std::string file = line.substr(0, line.find('\t'));
        const std::string title = line.substr(line.find('\t') + 1);
        SCOPED_TRACE(file);
        ++n;
        // copy_file does not create directories, so this must come before install().
        fs::create_directories(host(fs::path(file).parent_path().string()));
        install(file, kSampleDrive);
        std::string dos = "C:\\" + file;
        std::replace(dos.begin(), dos.end(), '/', '\\');

        profile({{"TVFC_KEYS", nullptr}});
        // From the second program on, the count still holds the wait of the program before.
        g_key_waits = 0;
        VmOutcome out = run(dos, "/Q");
        EXPECT_TRUE(out.ran) << out.refusal;
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(screen_row(0), title);
        EXPECT_EQ(g_key_waits, 0);

        profile({{"TVFC_KEYS", "x"}});
        g_key_waits = 0;
        out = run(dos, "");
        EXPECT_TRUE(out.ran) << out.refusal;
        EXPECT_EQ(out.status, 0);
        // Exactly one wait also shows that the stored screen belongs to this run, since it is not
        // cleared between programs.
        EXPECT_EQ(g_key_waits, 1);
        if (file == "GAMES/DIGGER.COM") expect_golden("sample_digger", g_waiting_screen);
        if (file == "GAMES/TETRIS.EXE") expect_golden("sample_tetris", g_waiting_screen);
        EXPECT_NE(g_waiting_screen.find("  " + title + "  "), std::string::npos);
        EXPECT_NE(g_waiting_screen.find("  press a key  "), std::string::npos);
        EXPECT_EQ(screen_row(1), ""); // and cleared again at its end
    }
    // Keeps an empty or cut-off list from passing with little or nothing run.
    EXPECT_GE(n, 5);
}

// ---- The same programs in DOSBox ---------------------------------------------------------------

bool have_dosbox() {
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

TEST(VmDosbox, SameFilesAndStatusAsDosbox) {
    if (!have_dosbox()) GTEST_SKIP() << "dosbox not installed";
    // mkdtemp needs the six X at the end and writes the real name over them, so the path is taken
    // from the string only after the call.
    std::string templ = (fs::temp_directory_path() / "tvfc-vmdosbox-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path work = templ;
    int compared = 0;
    for (const Case& c : cases()) {
        if (!c.dosbox) continue;
        SCOPED_TRACE(c.name);
        const fs::path drive = work / c.name;
        fs::create_directories(drive);
        fs::create_directories(work / "home");
        fs::copy_file(kPrograms / c.program, drive / c.program);
        // The status through ERRORLEVEL, which is true for the status and every lower number.
        std::ofstream bat(drive / "RUN.BAT", std::ios::binary);
        bat << "@ECHO OFF\r\nC:\\" << c.program << (c.tail[0] ? " " : "") << c.tail << "\r\n";
        // Highest first, because the first true test wins: for status 3 the tests from 15 down to
        // 4 fail and 3 jumps to S3. Counting up, the test for 0 would catch every status.
        for (int s = 15; s >= 0; --s)
            bat << "IF ERRORLEVEL " << s << " GOTO S" << s << "\r\n";
        // Without the jump to END, a label would run on into the next ones and STATUS.TXT would
        // end up holding 0.
        for (int s = 15; s >= 0; --s)
            bat << ":S" << s << "\r\nECHO " << s << " > STATUS.TXT\r\nGOTO END\r\n";
        bat << ":END\r\n";
        // Closed before DOSBox starts, so that the whole batch file is on disk when it is read.
        bat.close();
        // A HOME of its own keeps the user's DOSBox settings out, and the dummy SDL drivers let it
        // run without display or sound. If it hangs, timeout ends it after 60 seconds with a
        // nonzero status, which fails the assertion below.
        const std::string cmd = "cd '" + work.string() + "' && HOME='" + (work / "home").string() +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox "
                                "-c 'mount c \"" +
                                drive.string() + "\"' -c c: -c 'call RUN.BAT' -c exit >" +
                                (work / "log").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(work / "log");
        EXPECT_EQ(read_file(drive / "STATUS.TXT"), std::to_string(c.status) + "\r\n");
        for (const ExpectedFile& f : c.files) {
            SCOPED_TRACE(f.path);
            const std::string got = read_file(drive / f.path);
            if (f.sorted)
                EXPECT_EQ(sorted_lines(got), sorted_lines(f.bytes));
            else
                EXPECT_EQ(got, f.bytes);
        }
        ++compared;
    }
    EXPECT_GE(compared, 3);
    // A failed ASSERT returns before this line, so the work directory with its log then stays on
    // disk.
    remove_scratch_tree(work);
}

} // namespace
