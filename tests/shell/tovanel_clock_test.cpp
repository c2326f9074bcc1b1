// The shell's clock and screen blanker on the test clock: the day, the date and the time in the
// title window, the screen blanked after ten idle minutes, and a key that only wakes it.
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "shell/shell_app.h"
#include "support/golden.h"
#include "support/machine_fixture.h"
#include "widgets/clockwin.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What to do each time the shell waits for a key and none is left; the last step ends the run.
std::vector<std::function<void()>> g_steps;
std::size_t g_step = 0;

void next_step() {
    if (g_step >= g_steps.size()) throw KeyScriptEnded();
    g_steps[g_step++]();
}

std::string row(const std::string& screen, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i)
        start = screen.find('\n', start) + 1;
    return screen.substr(start, screen.find('\n', start) - start);
}

class TovanelClock : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        put("TV/tvfc.cfg", "FC_ETC = \"C:\\TV\\\"\r\nFC_BIN = \"C:\\TV\\\"\r\nFC_USER = \"Clock "
                           "User\"\r\nFC_COLOR = 1\r\n");
        put("TV/tvfcexec.lst", "Ferncast DOS Tovanel Application File, Version 1\r\n 1 \"Alpha\" "
                               "\"A.EXE\" \"c:\" \"\\A\\\" F 640\r\n 2 \"Beta\" \"B.EXE\" \"c:\" "
                               "\"\\B\\\" F 640\r\n");
        put("TV/tvfcmenu.lst", "Ferncast DOS Tovanel Menu File, Version 1\r\n 1 \"Applications "
                               "Menu\" \"Applications Menu\" A 1 A 2\r\n");
        std::filesystem::copy_file(std::filesystem::path(TVFC_BIN_DIR) / "Tvfchelp.msg",
                                   host("TV/Tvfchelp.msg"));
        // A Wednesday, 6:42:10 in the evening.
        PcDateTime when;
        when.year = 2026;
        when.month = 12;
        when.day = 23;
        when.hour = 18;
        when.minute = 42;
        when.second = 10;
        pc_clock_set(when);
        g_steps.clear();
        g_step = 0;
        console_set_script_end_handler(next_step);
    }
    void TearDown() override {
        tovanel_release();
        kbd_set_clock_hooks({});
        kbd_host_clear();
        MachineTest::TearDown();
    }
    // Runs the shell until its steps are done: true when it was still waiting for a key.
    static bool run_shell() {
        char name[] = "Tovanel";
        char* argv[] = {name, nullptr};
        try {
            tovanel_run(1, argv);
        } catch (const KeyScriptEnded&) {
            return true;
        }
        return false;
    }
};

TEST_F(TovanelClock, TheTitleShowsTheDayDateAndTimeAndTheBlankerWakesWithoutTheKey) {
    std::string shown, blanked, woken;
    g_steps = {
        [&] {
            pc_clock_advance(1); // the first tick writes the clock
            shown = golden_screen();
            // Ten minutes without a key: the screen goes blank.
            pc_clock_advance(BLANK_TIMEOUT_TICKS + 2);
            EXPECT_TRUE(kbd_screen_blanked());
            blanked = golden_screen();
            kbd_host_push(0x5000); // Down: wakes the screen and is not delivered
        },
        [&] { woken = golden_screen(); },
    };
    ASSERT_TRUE(run_shell());
    EXPECT_EQ(g_step, 2u);
    expect_golden("clock_in_title", shown);
    EXPECT_EQ(row(shown, 1).find("║ Wednesday "), 0u) << row(shown, 1);
    EXPECT_NE(row(shown, 1).find(" 6:42 PM"), std::string::npos) << row(shown, 1);
    EXPECT_NE(row(shown, 2).find(" December 23, 2026 "), std::string::npos) << row(shown, 2);

    // Blank but for the wandering figure.
    EXPECT_EQ(blanked.find("Applications Menu"), std::string::npos);
    EXPECT_NE(blanked.find('*'), std::string::npos);

    // Back as it was, the highlight still on the first item; the time has moved on ten minutes.
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_NE(row(woken, 1).find(" 6:52 PM"), std::string::npos) << row(woken, 1);
    for (int r = 2; r < 25; ++r)
        EXPECT_EQ(row(woken, r), row(shown, r)) << "row " << r;
}

} // namespace
