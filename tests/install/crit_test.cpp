// The installer's critical-error handler: quiet failures under DOS 3 and later, the previous
// handler and a repaint under DOS 2.
#include "install_fixture.h"

#include "platform/pc/memory.h"
#include "platform/pc/video.h"

namespace {

using CritTest = InstallTest;

std::string screen_text() {
    std::string out;
    const uint8_t* vm = video_memory();
    for (int i = 0; i < 80 * 25; ++i)
        out += static_cast<char>(vm[i * 2]);
    return out;
}

int g_repaints = 0;
int g_previous_calls = 0;
fs::path g_tmp;

void previous_handler(IntRegs& r) {
    ++g_previous_calls;
    fs::permissions(g_tmp / "disk1", fs::perms::owner_write, fs::perm_options::add);
    r.set_al(1); // retry: the user moved the write-protect tab
}

TEST_F(CritTest, FailVariantUnderDos3FailsQuietly) {
    for (const char* v : {"3.00", "6.22"}) {
        SCOPED_TRACE(v);
        profile({{"TVFC_DOS_VERSION", v}});
        video_power_on();
        read_only("disk1");
        crit_install();
        EXPECT_NE(int_get_vector(0x24), int_dos_critical_vector());
        int16_t h = -1;
        EXPECT_EQ(dos_create("A:\\Tvfc.cfg", 0, &h), DOSERR_WRITE_PROTECT);
        EXPECT_EQ(dos_access("B:\\X"), DOSERR_PATH_NOT_FOUND) << "no drive B: at all";
        EXPECT_EQ(screen_text().find("error"), std::string::npos) << "nothing on the screen";
        EXPECT_FALSE(crit_screen_damaged());
        crit_restore();
        EXPECT_EQ(int_get_vector(0x24), int_dos_critical_vector());
        read_only("disk1", false);
    }
}

TEST_F(CritTest, ChainingVariantUnderDos2) {
    profile({{"TVFC_DOS_VERSION", "2.11"}});
    crit_set_repaint([] { ++g_repaints; });
    g_repaints = 0;
    video_power_on();

    // The DOS handler found at start: its message on the screen, the call failed, and the
    // next window brought to the front repaints.
    read_only("disk1");
    crit_install();
    int16_t h = -1;
    EXPECT_EQ(dos_create("A:\\Tvfc.cfg", 0, &h), DOSERR_WRITE_PROTECT);
    EXPECT_NE(screen_text().find("Write protect error writing drive A"), std::string::npos);
    EXPECT_TRUE(crit_screen_damaged());
    EXPECT_TRUE(crit_repaint_if_damaged());
    EXPECT_EQ(g_repaints, 1);
    EXPECT_FALSE(crit_repaint_if_damaged());
    EXPECT_EQ(g_repaints, 1);
    crit_restore();

    // A handler of another program before ours: its answer goes back to DOS unchanged.
    g_tmp = tmp;
    g_previous_calls = 0;
    int_set_vector(0x24, int_regs_handler_address(previous_handler));
    crit_install();
    EXPECT_EQ(dos_create("A:\\Tvfc.cfg", 0, &h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(g_previous_calls, 1);
    crit_restore();

    // No handler before ours: every critical error is ignored, which fails the call.
    read_only("disk1");
    int_set_vector(0x24, VectorAddr{0, 0});
    crit_install();
    video_power_on();
    EXPECT_EQ(dos_unlink("A:\\Tvfc.cfg"), DOSERR_WRITE_PROTECT);
    EXPECT_EQ(screen_text().find("error"), std::string::npos);
    EXPECT_TRUE(crit_screen_damaged());
    crit_restore();
    EXPECT_NE(int_get_vector(0x24), (VectorAddr{0, 0})) << "a null vector is not put back";
    crit_set_repaint(nullptr);
    EXPECT_TRUE(crit_repaint_if_damaged()) << "the flag is cleared";
    EXPECT_FALSE(crit_screen_damaged());
    read_only("disk1", false);
}

} // namespace
