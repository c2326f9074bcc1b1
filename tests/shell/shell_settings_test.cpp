// The shell's emulator settings file: written and read back, what cannot be read said per line,
// and the save through the whole-file writer.
#include "shell/shell_settings.h"

#include "data/config.h"
#include "doslib/dosserv.h"
#include "support/machine_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Compares field by field, the commands in order as well. A field that is not named here can get
// lost between writing and reading without RoundTrip noticing.
bool same(const EmulatorSettings& a, const EmulatorSettings& b) {
    return a.command == b.command && a.full_screen == b.full_screen && a.stay_open == b.stay_open &&
           a.text_output == b.text_output && a.fallback == b.fallback && a.commands == b.commands;
}

// Writes settings to text, parses the text and writes the result again. Both the fields and the
// two texts must agree, once for untouched defaults and once with the fields filled in.
TEST(ShellSettings, RoundTrip) {
    EmulatorSettings defaults;
    EmulatorSettings full;
    full.command = "/opt/dosbox x/bin/dosbox-x";
    full.full_screen = full.stay_open = full.text_output = true;
    full.fallback = FALLBACK_DOSBOX;
    // The values hold characters that could trip the parser: a second "=" and a ";" inside a
    // command, percent signs, quotes and spaces. "command=set A=%PATH%;x=1" must split at its
    // first "=" only, and its ";" must not start a comment.
    full.commands = {"cycles max", "keyb gr", "set A=%PATH%;x=1", "mount e \"/tmp/a b\""};
    for (const EmulatorSettings& s : {defaults, full}) {
        const std::string text = shell_settings_text(s);
        EmulatorSettings back;
        // The target starts with a command of its own, so a parser that only appended to the list
        // would fail here.
        back.commands = {"left over"};
        std::string problem;
        EXPECT_EQ(shell_settings_parse(text, &back, &problem), 0) << problem;
        EXPECT_TRUE(same(back, s)) << text;
        EXPECT_EQ(shell_settings_text(back), text);
    }
    // Pins the order of the lines and that values go out as they are, without quoting or escaping.
    // Lines end in a bare \n here; the saved file has \r\n.
    EXPECT_EQ(shell_settings_text(full),
              "; Tovanel settings: how DOS programs are started in the DOS emulator.\n"
              "emulator=/opt/dosbox x/bin/dosbox-x\nfull_screen=yes\nstay_open=yes\n"
              "text_output=yes\nfallback=dosbox\ncommand=cycles max\ncommand=keyb gr\n"
              "command=set A=%PATH%;x=1\ncommand=mount e \"/tmp/a b\"\n");
}

// What happens to a program the built-in machine refuses: each value, and a file from before the
// setting (no such line) asks, as it always did.
TEST(ShellSettings, FallbackValues) {
    const struct {
        const char* text;
        BuiltinFallback fallback;
    } cases[] = {
        {"emulator=builtin\n", FALLBACK_ASK},   {"fallback=ask\n", FALLBACK_ASK},
        {"fallback=dosbox\n", FALLBACK_DOSBOX}, {"Fallback = DOSBox \r\n", FALLBACK_DOSBOX},
        {"fallback=never\n", FALLBACK_NEVER},
    };
    // "Fallback = DOSBox \r\n" must read like "fallback=dosbox\n": case, blanks around the "=" and
    // the carriage return do not count.
    for (const auto& k : cases) {
        EmulatorSettings s;
        std::string problem;
        EXPECT_EQ(shell_settings_parse(k.text, &s, &problem), 0) << k.text << problem;
        EXPECT_EQ(s.fallback, k.fallback) << k.text;
        for (BuiltinFallback f : {FALLBACK_ASK, FALLBACK_DOSBOX, FALLBACK_NEVER}) {
            EmulatorSettings back;
            s.fallback = f;
            EXPECT_EQ(shell_settings_parse(shell_settings_text(s), &back, &problem), 0);
            EXPECT_EQ(back.fallback, f);
        }
    }
}

TEST(ShellSettings, LinesThatCannotBeReadAreNamed) {
    const std::string text = "# comment\r\n"
                             "EMULATOR = dosbox \r\n"
                             "Full_Screen=TRUE\r\n"
                             "stay_open=maybe\r\n"
                             "colour=blue\r\n"
                             "no equals sign\r\n"
                             "command=echo \x1b[2J\r\n"
                             "command=  keyb gr\r\n"
                             "fallback=sometimes\r\n";
    EmulatorSettings s;
    std::string problem;
    s.fallback = FALLBACK_NEVER;
    EXPECT_EQ(shell_settings_parse(text, &s, &problem), 5);
    EXPECT_EQ(problem, "Line 4: stay_open is yes or no. Line 5: \"colour\" is not a setting. "
                       "Line 6: not name=value. Line 7: the command cannot be passed to the "
                       "emulator: it holds a control character. Line 9: fallback is ask, dosbox "
                       "or never.");
    EXPECT_EQ(s.fallback, FALLBACK_NEVER) << "a line that cannot be read keeps the setting";
    EXPECT_EQ(s.command, "dosbox");
    EXPECT_TRUE(s.full_screen);
    EXPECT_FALSE(s.stay_open);
    // The command with the escape character is left out, and the other one loses its leading
    // blanks.
    EXPECT_EQ(s.commands, std::vector<std::string>{"keyb gr"});
}

class ShellSettingsFile : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        fs::create_directories(tmp / "c" / "TV");
        config_reset();
        // The trailing backslash matters: the expected path is this folder with the file name
        // directly after it.
        settings.FC_ETC = dup_string("C:\\TV\\");
    }
    void TearDown() override {
        config_reset();
        MachineTest::TearDown();
    }
};

TEST_F(ShellSettingsFile, SavedWholeAndLoadedBack) {
    EmulatorSettings s;
    std::string problem;
    EXPECT_EQ(shell_settings_path(), "C:\\TV\\tovanel.ini");
    // Load returns 1 when there is no file and 0 when one was read without problems.
    EXPECT_EQ(shell_settings_load(&s, &problem), 1) << "no file: the defaults";
    s.command = "dosbox";
    s.fallback = FALLBACK_DOSBOX;
    s.commands = {"cycles 3000"};
    ASSERT_EQ(shell_settings_save(s), 0);
    std::ifstream in(tmp / "c" / "TV" / "tovanel.ini", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "; Tovanel settings: how DOS programs are started in the DOS emulator.\r\n"
                     "emulator=dosbox\r\nfull_screen=no\r\nstay_open=no\r\ntext_output=no\r\n"
                     "fallback=dosbox\r\ncommand=cycles 3000\r\n");
    // A finished save leaves no working file beside the settings.
    EXPECT_FALSE(fs::exists(tmp / "c" / "TV" / "tovanel.$$$"));
    EXPECT_FALSE(fs::exists(tmp / "c" / "TV" / "tovanel.new"));
    EmulatorSettings back;
    EXPECT_EQ(shell_settings_load(&back, &problem), 0) << problem;
    EXPECT_TRUE(same(back, s));
    // A folder that cannot be written keeps the file as it was (root writes anyway).
    if (geteuid() != 0) {
        // Without write permission on the folder no new file can be made in it, though the old one
        // could still be opened for writing. The save must fail and leave "dosbox" in place.
        fs::permissions(tmp / "c" / "TV", fs::perms::owner_read | fs::perms::owner_exec);
        s.command = "other";
        EXPECT_EQ(shell_settings_save(s), -1);
        // Given back before the checks go on, so that the folder can also be cleared afterwards.
        fs::permissions(tmp / "c" / "TV", fs::perms::owner_all);
        EXPECT_EQ(shell_settings_load(&back, &problem), 0);
        EXPECT_EQ(back.command, "dosbox");
    }
}

} // namespace
