// Programs launched on the built-in machine (dosvm beside the test program): how each ended is
// known while the terminal is taken back, and a refusal is never given there as a status.
#include "shell/shell_launch.h"

#include "data/registry.h"
#include "platform/dos/emulator.h"
#include "platform/dos/handover.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the pause line said each time the terminal was taken back.
std::vector<std::string> g_taken_back;

void take_back() {
    const std::optional<std::string> line = launch_pause_line();
    g_taken_back.push_back(line ? "\"" + *line + "\"" : "no pause");
}

class BuiltinLaunch : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        EmulatorSettings builtin;
        builtin.command = "builtin";
        dos_emulator_configure(builtin);
        static const DosChildHandover watching{[] {}, take_back, [] {}};
        dos_set_child_handover(&watching);
        g_taken_back.clear();
    }
    void TearDown() override {
        dos_set_child_handover(nullptr);
        dos_emulator_configure(EmulatorSettings{});
        MachineTest::TearDown();
    }
};

TEST_F(BuiltinLaunch, ARefusalIsNoStatusWhenTheTerminalIsTakenBack) {
    if (dos_builtin_command().empty()) GTEST_SKIP() << "dosvm is not built";
    // MOV AX,0013h; INT 10h (graphics), then MOV AX,4C00h; INT 21h.
    put("PROGS/VGA.COM", std::string("\xb8\x13\x00\xcd\x10\xb8\x00\x4c\xcd\x21", 10));
    // MOV AX,4C07h; INT 21h, and MOV AX,4C00h; INT 21h.
    put("PROGS/EXIT7.COM", "\xb8\x07\x4c\xcd\x21");
    put("PROGS/DONE.COM", std::string("\xb8\x00\x4c\xcd\x21", 5));
    struct Case {
        const char* program;
        int16_t result;
        const char* taken_back; // what the pause line said then
        const char* ending;
        const char* refusal;
    } cases[] = {
        {"VGA.COM", LAUNCH_BUILTIN_REFUSED, "no pause", "", "video mode 13h (graphics)"},
        {"EXIT7.COM", LAUNCH_OK, "\"EXIT7.COM ended with status 7.\"",
         "EXIT7.COM ended with status 7.", ""},
        {"DONE.COM", LAUNCH_OK, "\"\"", "", ""},
    };
    for (const Case& k : cases) {
        std::string name = "Program", program = k.program, drive = "c:", dir = "\\PROGS\\";
        AppRecord app{1, 1, 640, name.data(), program.data(), drive.data(), dir.data()};
        g_taken_back.clear();
        const Launch run = launch_app(&app);
        EXPECT_EQ(run.result, k.result) << k.program << ": " << run.problem;
        EXPECT_EQ(g_taken_back, std::vector<std::string>{k.taken_back}) << k.program;
        EXPECT_EQ(run.ending, k.ending) << k.program;
        EXPECT_EQ(run.refusal, k.refusal) << k.program;
        EXPECT_EQ(dos_builtin_last_refusal(), k.refusal) << k.program;
    }
}

} // namespace
