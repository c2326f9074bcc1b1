// One machine reset: the profile is read again first, then every module starts afresh.
#include "platform/dos/dosapi.h"
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/profile.h"
#include "support/machine_fixture.h"

#include <string>
#include <vector>

namespace {

// What the resets registered here saw of the profile, in the order they ran.
std::vector<std::string> g_seen;

// Recording the video mode along with the name shows both the order of the resets and whether the
// new profile was in place when they ran.
void first_reset() {
    g_seen.push_back("first " + std::to_string(plat_profile().video_mode));
}
void second_reset() {
    g_seen.push_back("second " + std::to_string(plat_profile().video_mode));
}
// The comma operator runs the two registrations from left to right while the program starts,
// before any test. The variable exists only to give them a place to run.
[[maybe_unused]] const bool g_registered =
    (machine_reset_register(first_reset), machine_reset_register(second_reset), true);

void a_handler() {}

using MachineReset = MachineTest;

TEST_F(MachineReset, ProfileIsReadBeforeTheResetsWhichRunInRegistrationOrder) {
    // The registered functions run at every reset, so entries from earlier ones are dropped first.
    // The exact match below also shows that profile() resets the machine once.
    g_seen.clear();
    profile({{"TVFC_VIDEO_MODE", "7"}});
    EXPECT_EQ(g_seen, (std::vector<std::string>{"first 7", "second 7"}));
}

TEST_F(MachineReset, EveryPlatformModuleStartsAfresh) {
    make("c/SUB/");
    int16_t file = -1;
    ASSERT_EQ(dos_create("C:\\OPEN.TXT", 0, &file), DOSERR_OK);
    ASSERT_GE(file, 5);
    // A failed open leaves all the error values set, so that the reset has something to clear.
    EXPECT_NE(dos_open("C:\\NONE.TXT", DOS_OPEN_READ, nullptr), DOSERR_OK);
    ASSERT_NE(rt_errno(), 0);
    ASSERT_NE(dos_extended_error(), 0);
    ASSERT_EQ(dos_chdir("C:\\SUB"), DOSERR_OK);
    kbd_host_push(0x1E61);
    bios_data_area()[BDA_KBD_FLAGS] = 0x80;
    int_set_vector(0x1C, int_handler_address(a_handler));
    // The mode is set before the cursor and the 'X', because setting a mode on a PC homes the
    // cursor and clears the screen.
    bios_set_video_mode(1);
    bios_set_cursor_pos(3, 4);
    video_memory()[0] = 'X';
    PcDateTime when;
    when.year = 1994;
    pc_clock_set(when);
    ASSERT_TRUE(pc_clock_is_test());
    std::filesystem::current_path(
        tmp / "c"); // the host directory that DOS's current directory comes from

    machine_reset();

    std::string cwd;
    EXPECT_EQ(dos_getcwd(0, &cwd), DOSERR_OK);
    EXPECT_EQ(cwd, "C:\\") << "DOS current directory";
    EXPECT_EQ(kbd_host_pending(), 0) << "keyboard buffer";
    EXPECT_EQ(bios_data_area()[BDA_KBD_FLAGS], 0) << "keyboard flags";
    EXPECT_EQ(int_get_vector(0x1C), int_bios_iret()) << "vector table";
    EXPECT_EQ(bios_get_video_mode() & 0xFF, 3) << "video mode";
    // Both start with values the reset does not leave, so a call that stored nothing would be
    // noticed.
    uint16_t pos = 0xFFFF, lines = 0;
    bios_get_cursor(&pos, &lines);
    EXPECT_EQ(pos, 0) << "cursor position";
    EXPECT_EQ(lines, 0x0607) << "cursor lines";
    EXPECT_EQ(video_memory()[0], ' ') << "video memory";
    EXPECT_EQ(rt_errno(), 0) << "run-time error";
    EXPECT_EQ(rt_doserrno(), 0) << "DOS error";
    EXPECT_EQ(dos_extended_error(), 0) << "extended error";
    EXPECT_FALSE(pc_clock_is_test()) << "the machine clock is the host's again";
    // Must come before the file is opened again, since that open may hand out the same handle
    // number.
    EXPECT_EQ(dos_close(file), DOSERR_INVALID_HANDLE) << "files left open are closed";
    int16_t again = -1;
    EXPECT_EQ(dos_open("C:\\OPEN.TXT", DOS_OPEN_READ, &again), DOSERR_OK);
    EXPECT_EQ(again, 5) << "the first handle after the standard ones";
    EXPECT_EQ(dos_close(again), 0);
}

} // namespace
