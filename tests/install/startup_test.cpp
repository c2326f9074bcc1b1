// The start-up batch file and the last line of C:\Autoexec.bat.
#include "install_fixture.h"
#include "support/signal_at_call.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using StartupTest = InstallTest;

// Checks the start-up batch file and the Tovanel line in C:\Autoexec.bat, byte for byte, on the
// scratch drives. Table tests set the DOS PATH and version through profile, run the update and
// compare the host file with the expected text. Other tests make the write fail with a read-only
// file or a nearly full drive, or cut the change part way, by leftovers laid out by hand or by a
// signal at each DOS call, and then check that the user's lines survive. Several also count the
// entries of the drive's folder, so a stray file fails the test too.
TEST_F(StartupTest, AutoexecGetsTovanelAsItsLastLine) {
    struct Case {
        const char* name;
        const char* path;    // the DOS PATH, null = not set
        const char* version; // DOS version
        // Tells an absent file from an empty one. An absent file gets an echo line first, while an
        // empty one gets a bare line end and no echo line.
        bool exists;
        std::string before;
        // An existing file gets a PATH line only when PATH is not set. The Tovanel line is added
        // unless the last line is exactly that: lower case or trailing spaces do not count as a
        // match.
        std::string after;
    } cases[] = {
        {"absent, PATH not set", nullptr, "6.22", false, "",
         "@echo off\r\nPATH=C:\\\r\nTovanel\r\n"},
        {"absent, PATH set", "C:\\DOS;D:\\UTIL", "6.22", false, "",
         "@echo off\r\nPATH=C:\\;C:\\DOS;D:\\UTIL\r\nTovanel\r\n"},
        {"absent, DOS 3.20", "C:\\DOS", "3.20", false, "",
         "echo off\r\nPATH=C:\\;C:\\DOS\r\nTovanel\r\n"},
        {"present without the line", "C:\\DOS", "6.22", true, "PATH C:\\DOS\r\nWIN\r\n",
         "PATH C:\\DOS\r\nWIN\r\nTovanel\r\n"},
        {"present with the line", "C:\\DOS", "6.22", true, "PROMPT $P$G\r\nTovanel\r\n",
         "PROMPT $P$G\r\nTovanel\r\n"},
        {"last line without its end", "C:\\DOS", "6.22", true, "PROMPT $P$G",
         "PROMPT $P$G\r\nTovanel\r\n"},
        {"Tovanel without its end", "C:\\DOS", "6.22", true, "X\r\nTovanel", "X\r\nTovanel\r\n"},
        {"ends in 1Ah", "C:\\DOS", "6.22", true, "PROMPT $P$G\r\n\x1A",
         "PROMPT $P$G\r\nTovanel\r\n"},
        {"1Ah after an open line", "C:\\DOS", "6.22", true, "PROMPT $P$G\x1A",
         "PROMPT $P$G\r\nTovanel\r\n"},
        // DOS reads nothing after a 1Ah: what follows it stays behind it, not before the line.
        {"text after 1Ah", "C:\\DOS", "6.22", true,
         "PROMPT $P$G\r\n\x1A"
         "FORMAT C:\r\n",
         "PROMPT $P$G\r\nTovanel\r\n\x1A"
         "FORMAT C:\r\n"},
        {"text after 1Ah, the line there", "C:\\DOS", "6.22", true,
         "Tovanel\r\n\x1A"
         "DEL *.*\r\n",
         "Tovanel\r\n\x1A"
         "DEL *.*\r\n"},
        {"empty, PATH not set", nullptr, "6.22", true, "", "\r\nPATH=C:\\\r\nTovanel\r\n"},
        {"lower case", "C:\\DOS", "6.22", true, "tovanel\r\n", "tovanel\r\nTovanel\r\n"},
        {"trailing spaces", "C:\\DOS", "6.22", true, "Tovanel  \r\n", "Tovanel  \r\nTovanel\r\n"},
        {"Tovanel then an empty line", "C:\\DOS", "6.22", true, "Tovanel\r\n\r\n",
         "Tovanel\r\n\r\nTovanel\r\n"},
        {"a lone line feed ends no line", "C:\\DOS", "6.22", true, "A\nTovanel\r\n",
         "A\nTovanel\r\nTovanel\r\n"},
        {"0FFh is data", "C:\\DOS", "6.22", true, "ECHO \xFF\r\nX\r\n",
         "ECHO \xFF\r\nX\r\nTovanel\r\n"},
        {"existing, PATH not set", nullptr, "6.22", true, "WIN\r\n",
         "WIN\r\nPATH=C:\\\r\nTovanel\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile({{"TVFC_DOS_PATH", c.path}, {"TVFC_DOS_VERSION", c.version}});
        // The test writes the name in capitals but the update may create it in mixed case, and the
        // host can hold both, so both go. Removing an absent file is no error.
        fs::remove(tmp / "c/AUTOEXEC.BAT");
        fs::remove(tmp / "c/Autoexec.bat");
        if (c.exists) put("c/AUTOEXEC.BAT", c.before);
        ui.log.clear();
        EXPECT_EQ(update_autoexec(), 0);
        HostPath hp;
        // Asks for the host file behind the DOS name, so the check works whichever spelling is on
        // the disk.
        ASSERT_EQ(plat_resolve("C:\\Autoexec.bat", false, &hp), 0);
        std::ifstream in(hp.host, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), c.after);
        EXPECT_TRUE(ui.errors().empty());
        // Counts the folder's entries by walking from the first to the end; 1 means the batch file
        // alone.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "c"), fs::directory_iterator()), 1)
            << "no temporary or set-aside file left";
    }
}

// The two failures stop at different steps, and each has its own message: a read-only file at the
// opening, a full drive at the writing.
TEST_F(StartupTest, AutoexecFailuresLeaveTheFileAsItWas) {
    const std::string before = "PROMPT $P$G\r\n";
    const std::string open_error =
        "\n    Unable to open batch file \"C:\\Autoexec.bat\".\n    You will need to add tovanel "
        "to your autoexec.bat file if you want it to start up for you each day.";
    const std::string write_error =
        "\n    Unable to write batch file \"C:\\Autoexec.bat\".\n    You will need to add tovanel "
        "to your autoexec.bat file if you want it to start up for you each day.";
    profile({{"TVFC_DOS_PATH", "C:\\DOS"}});

    put("c/AUTOEXEC.BAT", before);
    read_only("c/AUTOEXEC.BAT");
    EXPECT_EQ(update_autoexec(), -1);
    EXPECT_EQ(ui.errors(), std::vector<std::string>{open_error});
    EXPECT_EQ(get("c/AUTOEXEC.BAT"), before);
    // Writing is allowed again, so that the next failure can only come from the lack of space.
    read_only("c/AUTOEXEC.BAT", false);

    // A full disk: no half line, the old file whole.
    ui.log.clear();
    // Drive 3 is C:. The added line alone takes 9 bytes, 7 letters and the line end, so 5 free
    // bytes cannot hold it.
    plat_set_drive_space(3, 5);
    EXPECT_EQ(update_autoexec(), -1);
    EXPECT_EQ(ui.errors(), std::vector<std::string>{write_error});
    EXPECT_EQ(get("c/AUTOEXEC.BAT"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "c"), fs::directory_iterator()), 1);
}

// A replacement cut between its renames (the program killed outright) leaves the user's file
// set aside: the next run puts it back before reading it, and adds the line to it.
TEST_F(StartupTest, AutoexecSetAsideByACutRunIsPutBack) {
    profile({{"TVFC_DOS_PATH", "C:\\DOS"}});
    const std::string before = "PROMPT $P$G\r\nWIN\r\n";
    put("c/AUTOEXEC.BA~", before);
    // With no AUTOEXEC.BAT present, BA~ is the user's file and BA$ the finished replacement, as
    // they stand between the two renames. The count of 1 below shows that neither name is left.
    put("c/AUTOEXEC.BA$", before + "Tovanel\r\n");
    EXPECT_EQ(update_autoexec(), 0);
    EXPECT_EQ(get("c/AUTOEXEC.BAT"), before + "Tovanel\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "c"), fs::directory_iterator()), 1);
    // The batch file the same way.
    put("c/TOVANEL.BA~", "old batch");
    EXPECT_EQ(write_batch_file("C:\\Tovanel.bat", "C:\\FERNCAST\\"), 0);
    EXPECT_FALSE(fs::exists(tmp / "c/TOVANEL.BA~"));
    EXPECT_NE(get("c/TOVANEL.BAT").find("C:\\FERNCAST\\Tovanel.exe"), std::string::npos);
}

// SIGTERM, SIGINT or SIGHUP as each DOS call of the change begins: the program ends, and after
// the next run AUTOEXEC.BAT holds the user's lines and the line once.
TEST_F(StartupTest, SignalAtAnyCallOfTheAutoexecChangeLosesNoLine) {
    profile({{"TVFC_DOS_PATH", "C:\\DOS"}});
    const std::string before = "PROMPT $P$G\r\nWIN\r\n";
    // Empties the drive and lays down the user's file, so each round starts from the state in
    // which the calls were counted.
    auto fresh = [&] {
        for (const auto& e : fs::directory_iterator(tmp / "c"))
            fs::remove_all(e.path());
        put("c/AUTOEXEC.BAT", before);
    };
    fresh();
    int16_t first = -1;
    // One undisturbed run gives the number of DOS calls, which is the limit of the loop below.
    const long calls = dos_calls_of([&] { first = update_autoexec(); });
    ASSERT_EQ(first, 0);
    // Guards against a count so low that the loop would test next to nothing.
    ASSERT_GT(calls, 5);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int killed = 0;
        for (long n = 1; n <= calls; ++n) {
            fresh();
            // Yields a wait status: the signal ends the run inside, not this test, which goes on
            // to look at the files.
            const int ws = run_signalled_at_call(n, sig, [] {
                (void)update_autoexec(); // killed part way: the files are what is looked at
                return 0;
            });
            ASSERT_GE(ws, 0);
            if (ended_by(ws, sig)) ++killed;
            ui.log.clear();
            // The result must be the same wherever the cut fell: with the old file still in place,
            // set aside, or already replaced.
            EXPECT_EQ(update_autoexec(), 0) << "the next run, after signal " << sig << " at " << n;
            EXPECT_EQ(get("c/AUTOEXEC.BAT"), before + "Tovanel\r\n")
                << "signal " << sig << " at call " << n;
            EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "c"), fs::directory_iterator()), 1)
                << "signal " << sig << " at call " << n;
        }
        // Every round must really have ended by the signal; a run that finished normally would
        // prove nothing about being cut.
        EXPECT_EQ(killed, calls) << sig;
    }
}

TEST_F(StartupTest, BatchFileGoesIntoTheFirstPathDirectoryThatTakesIt) {
    fs::create_directories(tmp / "c/DOS");
    fs::create_directories(tmp / "c/UTIL");
    fs::create_directories(tmp / "disk1");
    read_only("disk1"); // A: holds a write-protected disk
    // With "C:\" in front this makes 73 characters, before the batch file's name is even added.
    const std::string long_dir(70, 'X');
    struct Case {
        const char* name;
        const char* version;
        // A std::string cannot be null, so "-" marks the unset PATH and is turned into a null
        // pointer for the profile.
        std::string path; // DOS PATH, "-" = not set
        std::string batch;
        std::string host; // host file of the batch file, below tmp
        // The text depends on the version: 3.30 and 6.22 begin with "@echo off", while 3.00 and
        // 2.11 have no "@" and clear the screen instead. DOS 2 cannot start a program by a full
        // path, hence its drive and cd lines.
        std::string text;
    } cases[] = {
        {"write-protected A: then C:\\UTIL", "6.22", "A:\\;Q:\\NOWHERE;;C:\\UTIL",
         "C:\\UTIL\\Tovanel.bat", "c/UTIL/Tovanel.bat",
         "@echo off\r\nrem\r\nrem\t\tThis script runs DOS Tovanel\r\nrem\r\n"
         "C:\\FERNCAST\\Tovanel.exe\r\n\x1A"},
        {"an element too long for the path buffer is passed over", "3.30",
         "C:\\" + long_dir + ";C:\\DOS\\", "C:\\DOS\\Tovanel.bat", "c/DOS/Tovanel.bat",
         "@echo off\r\nrem\r\nrem\t\tThis script runs DOS Tovanel\r\nrem\r\n"
         "C:\\FERNCAST\\Tovanel.exe\r\n\x1A"},
        {"PATH not set, DOS 3.00", "3.00", "-", "C:\\Tovanel.bat", "c/Tovanel.bat",
         "echo off\r\ncls\r\necho Loading DOS Tovanel ...\r\nrem\r\nrem\t\tThis script runs DOS "
         "Tovanel\r\nrem\r\nC:\\FERNCAST\\Tovanel.exe\r\n\x1A"},
        {"DOS 2 changes drive and directory itself", "2.11", "C:\\DOS", "C:\\DOS\\Tovanel.bat",
         "c/DOS/Tovanel.bat",
         "echo off\r\ncls\r\necho Loading DOS Tovanel ...\r\nrem\r\nrem\t\tThis script runs DOS "
         "Tovanel\r\nrem\r\nC:\r\ncd C:\\FERNCAST\r\nTovanel.exe\r\ncd \\\r\n\x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile({{"TVFC_DOS_VERSION", c.version},
                 {"TVFC_DOS_PATH", c.path == "-" ? nullptr : c.path.c_str()}});
        ui.log.clear();
        EXPECT_EQ(write_startup_files("C:\\FERNCAST\\"), 0);
        EXPECT_EQ(batch_file_path(), c.batch);
        EXPECT_EQ(get(c.host), c.text);
        EXPECT_TRUE(ui.errors().empty());
        EXPECT_TRUE(fs::is_empty(tmp / "disk1")) << "nothing left in a directory that failed";
        // Removed so that a later case cannot pass on an earlier file: two cases write
        // C:\DOS\Tovanel.bat.
        fs::remove(tmp / c.host);
    }
    read_only("disk1", false);
}

TEST_F(StartupTest, BatchFileThatCannotBeWrittenLeavesAutoexecAlone) {
    // The file lacks the Tovanel line, so an update made in spite of the failure would show.
    put("c/AUTOEXEC.BAT", "WIN\r\n");
    put("c/Tovanel.bat", "old batch\r\n");
    // Without a PATH the batch file goes to C:\, the drive that is about to be short of space.
    profile({{"TVFC_DOS_PATH", nullptr}});
    // Ten bytes are fewer than any batch text in the test above needs, so the write must run
    // short.
    plat_set_drive_space(3, 10);
    EXPECT_EQ(write_startup_files("C:\\FERNCAST\\"), -1);
    // Comparing the whole list also proves that no message about AUTOEXEC followed.
    EXPECT_EQ(ui.errors(),
              std::vector<std::string>{"\nUnable to write to batch file \"C:\\Tovanel.bat\"\n\nThe "
                                       "tovanel command will not be found by DOS"});
    EXPECT_EQ(get("c/AUTOEXEC.BAT"), "WIN\r\n");
    EXPECT_EQ(get("c/Tovanel.bat"), "old batch\r\n") << "the earlier batch file stays whole";
}

} // namespace
