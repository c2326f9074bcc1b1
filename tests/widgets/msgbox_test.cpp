// Message boxes on the screen: goldens of each box, keys that close them, timing.
#include "widgets/msgbox.h"

#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "support/golden.h"
#include "widgets/screen_support.h"

#include <chrono>
#include <thread>

namespace {

using MsgBoxTest = ScreenTest;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int open_windows() {
    int n = 0;
    for (Window* w : window_slots)
        n += w ? 1 : 0;
    return n;
}

TEST_F(MsgBoxTest, ErrorBoxFillsInThePathAndTheSystemTextAndDropsTypeAhead) {
    start("Enter");
    kbd_host_push(0x1E61); // typed before the box: discarded
    rt_set_errno(RT_ENOENT);
    EXPECT_EQ(msg_error("Error reading file:\n%s\nError: %s", "C:\\FERNCAST\\TVFCEXEC.LST"), 0);
    EXPECT_EQ(rt_errno(), 0);
    // The typed key was read and dropped before the box; the script's Enter closed it.
    ASSERT_EQ(shots().size(), 2u);
    expect_golden("error_box", shots()[1]);
    EXPECT_EQ(open_windows(), 0);
    EXPECT_EQ(kbd_host_pending(), 0);
}

TEST_F(MsgBoxTest, ErrorTextIsCutAt499Characters) {
    const std::string path(600, 'P');
    rt_set_errno(RT_EACCES);
    EXPECT_EQ(msg_error_text("Path %s", path.c_str()), ("Path " + path).substr(0, 499));
    EXPECT_EQ(msg_error_text("Cannot write %s\nError: %s", "C:\\X"),
              "Cannot write C:\\X\nError: " + std::string(rt_strerror(RT_EACCES)));
    EXPECT_EQ(msg_error_text("%s", nullptr), "");
}

TEST_F(MsgBoxTest, MessageBoxDropsTheLinesThatDoNotFit) {
    start("x");
    msg_message("Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8 is one too many\n"
                "Line 9");
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("message_box", shots()[0]);
}

TEST_F(MsgBoxTest, GeneralBoxWrapsAtItsWidthAndFailsWithoutAWindow) {
    start("Esc");
    EXPECT_EQ(msg_box(3, "Help",
                      "A general box wraps its text at the width it is given, cutting "
                      "words only when one is longer than a whole line: "
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ.",
                      "( footer )", 6, 40),
              0);
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("general_box", shots()[0]);

    far_fail_at(1, true);
    EXPECT_EQ(msg_box(3, "Help", "text", "footer", 6, 40), -1);
    EXPECT_EQ(msg_notice("text"), -1);
    EXPECT_EQ(msg_wait_show("text"), -1);
    far_fail_at(0);
    EXPECT_EQ(shots().size(), 1u); // no key was waited for
}

TEST_F(MsgBoxTest, NoticeClosesAtOnceOnATypedKeyAndConsumesIt) {
    start("");
    kbd_host_push(0x1E61);
    kbd_host_push(0x3062); // a second key stays for later
    auto t = Clock::now();
    EXPECT_EQ(msg_notice("The applications menu was brought up to date."), 0);
    EXPECT_LT(seconds_since(t), 1.0);
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("notice", shots()[0]);
    EXPECT_EQ(kbd_host_pending(), 1);
    EXPECT_EQ(kbd_get(), 0x3062);
}

TEST_F(MsgBoxTest, NoticeWithALongTextStartsOnTheFirstRow) {
    start("");
    kbd_host_push(0x1C0D);
    msg_notice("A notice text longer than seventy characters begins one row higher, so that "
               "three lines fit.");
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("notice_long", shots()[0]);
}

TEST_F(MsgBoxTest, NoticeClosesByItselfAfterFiveSeconds) {
    start(""); // no key at all: the notice must not wait for one
    auto t = Clock::now();
    EXPECT_EQ(msg_notice("Closing by itself"), 0);
    double s = seconds_since(t);
    EXPECT_GE(s, 3.9); // whole seconds of the time of day: 4 to 5 seconds
    EXPECT_LE(s, 5.6);
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(MsgBoxTest, WaitMessageStaysUpAtLeast2Point2Seconds) {
    start("");
    auto t = Clock::now();
    ASSERT_EQ(msg_wait_show("Copying the files to drive C: ..."), 0);
    expect_golden("wait_message", golden_screen());
    ASSERT_EQ(msg_wait_show("Searching drive C: for applications ..."), 0); // text replaced
    expect_golden("wait_message_replaced", golden_screen());
    EXPECT_EQ(open_windows(), 1);
    EXPECT_EQ(msg_wait_close(), 0);
    double s = seconds_since(t);
    EXPECT_GE(s, 2.1);
    EXPECT_LE(s, 2.8);
    EXPECT_EQ(open_windows(), 0);
    EXPECT_EQ(msg_wait_close(), -1);

    // Shown longer than that: closes at once.
    ASSERT_EQ(msg_wait_show("Slow work"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    t = Clock::now();
    EXPECT_EQ(msg_wait_close(), 0);
    EXPECT_LT(seconds_since(t), 0.2);
}

TEST_F(MsgBoxTest, InstructionsSwapAndRestoreThePanel) {
    start("");
    const Instructions main_menu{"Instructions", "Highlight an item, then press Enter",
                                 "F1 = Help        Escape = Exit Menu"};
    const Instructions dialog{"Dialog", "Type the drive letter", "Escape = Cancel"};
    EXPECT_EQ(instructions_set(nullptr), -1);
    EXPECT_EQ(instructions_get(nullptr), -1);
    EXPECT_EQ(instructions_swap(nullptr, &main_menu), 0);
    const std::string before = golden_screen();
    expect_golden("instructions", before);

    Instructions saved{};
    EXPECT_EQ(instructions_swap(&saved, &dialog), 0);
    EXPECT_EQ(saved.line1, main_menu.line1);
    Instructions now{};
    instructions_get(&now);
    EXPECT_EQ(now.title, dialog.title);
    EXPECT_NE(golden_screen(), before);
    EXPECT_EQ(instructions_swap(nullptr, &saved), 0);
    EXPECT_EQ(golden_screen(), before);
    EXPECT_EQ(instructions_swap(&saved, nullptr), -1);
}

} // namespace
