// Message boxes on the screen: goldens of each box, keys that close them, timing.
#include "widgets/msgbox.h"

#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "support/golden.h"
#include "widgets/screen_support.h"

namespace {

using MsgBoxTest = ScreenTest;
// Counts the non-null entries of window_slots, which is how the tests see that a box gave its
// window back: 0 once a box has closed, 1 while a wait message is up.
int open_windows() {
    int n = 0;
    for (Window* w : window_slots)
        n += w ? 1 : 0;
    return n;
}

// Hundredths of the test clock since `from`.
long hundredths_since(const PcDateTime& from) {
    // Only the time of day goes into the difference, so a span across midnight is measured
    // correctly, but whole days would not show.
    const PcDateTime now = pc_clock_now();
    return msg_hundredths_between({from.hour, from.minute, from.second, from.hundredths},
                                  {now.hour, now.minute, now.second, now.hundredths});
}

TEST_F(MsgBoxTest, ErrorBoxFillsInThePathAndTheSystemTextAndDropsTypeAhead) {
    start("Enter");
    kbd_host_push(0x1E61); // typed before the box: discarded
    // Must be set before the call: msg_error takes the text for the second %s from the error
    // number and then leaves it at 0, as the check after it shows.
    rt_set_errno(RT_ENOENT);
    EXPECT_EQ(msg_error("Error reading file:\n%s\nError: %s", "C:\\FERNCAST\\TVFCEXEC.LST"), 0);
    EXPECT_EQ(rt_errno(), 0);
    // The typed key was read and dropped before the box; the script's Enter closed it.
    ASSERT_EQ(shots().size(), 2u);
    // Shot 0 was taken for the discarded key, when no box was up yet, so the golden is compared
    // with shot 1.
    expect_golden("error_box", shots()[1]);
    EXPECT_EQ(open_windows(), 0);
    EXPECT_EQ(kbd_host_pending(), 0);
}

TEST_F(MsgBoxTest, ErrorTextIsCutAt499Characters) {
    const std::string path(600, 'P');
    rt_set_errno(RT_EACCES);
    // "Path " and 600 letters make 605 characters; the cut at 499 keeps the 5 of the prefix and
    // 494 of the letters.
    EXPECT_EQ(msg_error_text("Path %s", path.c_str()), ("Path " + path).substr(0, 499));
    // Still uses the error number set above: unlike msg_error, msg_error_text reads it without
    // clearing it.
    EXPECT_EQ(msg_error_text("Cannot write %s\nError: %s", "C:\\X"),
              "Cannot write C:\\X\nError: " + std::string(rt_strerror(RT_EACCES)));
    // A null argument is filled in as an empty text.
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
    // The last word has 52 letters, more than a line holds at width 40, so it can only be placed
    // by cutting it.
    EXPECT_EQ(msg_box(3, "Help",
                      "A general box wraps its text at the width it is given, cutting "
                      "words only when one is longer than a whole line: "
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ.",
                      "( footer )", 6, 40),
              0);
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("general_box", shots()[0]);

    // From here on memory for a window is refused, and all three kinds of box must report -1
    // instead of waiting for a key nobody will type.
    far_fail_at(1, true);
    EXPECT_EQ(msg_box(3, "Help", "text", "footer", 6, 40), -1);
    EXPECT_EQ(msg_notice("text"), -1);
    EXPECT_EQ(msg_wait_show("text"), -1);
    // Ends the forced failure, so that it does not reach the code that runs after this test.
    far_fail_at(0);
    EXPECT_EQ(shots().size(), 1u); // no key was waited for
}

TEST_F(MsgBoxTest, NoticeClosesAtOnceOnATypedKeyAndConsumesIt) {
    start("");
    kbd_host_push(0x1E61);
    kbd_host_push(0x3062); // a second key stays for later
    PcDateTime t;
    t.year = 1993;
    // The same t sets the clock and later serves as the start of the measurement, so a difference
    // of 0 means the notice let no time pass.
    pc_clock_set(t);
    EXPECT_EQ(msg_notice("The applications menu was brought up to date."), 0);
    EXPECT_EQ(hundredths_since(t), 0); // not a tick waited
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("notice", shots()[0]);
    // The notice takes just the key that closes it. That differs from msg_error, which throws away
    // what was typed ahead.
    EXPECT_EQ(kbd_host_pending(), 1);
    EXPECT_EQ(kbd_get(), 0x3062);
}

TEST_F(MsgBoxTest, NoticeWithALongTextStartsOnTheFirstRow) {
    start("");
    // With a key already waiting the notice closes at once, and the single shot taken at that read
    // shows it fully drawn.
    kbd_host_push(0x1C0D);
    msg_notice("A notice text longer than seventy characters begins one row higher, so that "
               "three lines fit.");
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("notice_long", shots()[0]);
}

TEST_F(MsgBoxTest, NoticeClosesByItselfWhenTheSecondsHaveAdvancedByFive) {
    struct Case {
        uint8_t hour, minute, second, hundredths;
        long min, max; // hundredths it stays up
    };
    // The notice watches the seconds of the clock, not the time elapsed: shown at 10:00:00.90 it
    // closes when the clock reads 10:00:05, 410 hundredths later, and from 23:59:58 it lasts until
    // 00:00:03. The 6 hundredths between min and max leave room for one timer tick of about 5.5.
    const Case cases[] = {
        {10, 0, 0, 0, 500, 506},   // whole seconds: from 10:00:00.00 to 10:00:05
        {10, 0, 0, 90, 410, 416},  // shown late in a second: a little over 4 seconds
        {23, 59, 58, 0, 500, 506}, // across midnight
    };
    for (const Case& c : cases) {
        start(""); // no key at all: the notice must not wait for one
        PcDateTime t;
        t.year = 1993;
        t.hour = c.hour, t.minute = c.minute, t.second = c.second, t.hundredths = c.hundredths;
        pc_clock_set(t);
        EXPECT_EQ(msg_notice("Closing by itself"), 0);
        const long up = hundredths_since(t);
        EXPECT_GE(up, c.min) << int(c.second) << "." << int(c.hundredths);
        EXPECT_LE(up, c.max) << int(c.second) << "." << int(c.hundredths);
        EXPECT_EQ(open_windows(), 0);
    }
}

TEST_F(MsgBoxTest, NoticeUnderTheTestClockClosesAfterFiveClockSecondsAtOnce) {
    start("");
    // Starting at exactly 12:00:00.00 lets the second alone tell how far the notice's waits moved
    // the clock; hour and minute must stay as they are.
    pc_clock_set({1994, 3, 1, 0, 12, 0, 0, 0});
    EXPECT_EQ(msg_notice("Closing by itself"), 0);
    EXPECT_EQ(open_windows(), 0);
    const TimeOfDay now = msg_time_of_day();
    EXPECT_EQ(now.hour, 12);
    EXPECT_EQ(now.minute, 0);
    // Whole seconds of the time of day, as in real time: 4 to 5 seconds on.
    EXPECT_GE(now.second, 4) << "the clock moved on by the notice's own waits";
    EXPECT_LE(now.second, 5);
}

TEST_F(MsgBoxTest, WaitMessageStaysUpAtLeast2Point2Seconds) {
    start("");
    PcDateTime t;
    t.year = 1993, t.hour = 9;
    pc_clock_set(t);
    ASSERT_EQ(msg_wait_show("Copying the files to drive C: ..."), 0);
    expect_golden("wait_message", golden_screen());
    // A second show without a close reuses the window, so the count below stays at 1 and one close
    // is enough.
    ASSERT_EQ(msg_wait_show("Searching drive C: for applications ..."), 0); // text replaced
    expect_golden("wait_message_replaced", golden_screen());
    EXPECT_EQ(open_windows(), 1);
    // 9 ticks are about 49 hundredths, so msg_wait_close has to wait out the remaining 171 or so
    // to reach 220.
    pc_clock_advance(9); // half a second of work
    EXPECT_EQ(msg_wait_close(), 0);
    EXPECT_GE(hundredths_since(t), 220); // another 1.7 seconds waited
    EXPECT_LE(hundredths_since(t), 226);
    EXPECT_EQ(open_windows(), 0);
    // With no wait message up there is nothing to close, and the call reports -1.
    EXPECT_EQ(msg_wait_close(), -1);

    // Up for three seconds: closes at once.
    ASSERT_EQ(msg_wait_show("Slow work"), 0);
    // 55 ticks are about 302 hundredths, already past the minimum of 220.
    pc_clock_advance(55);
    // Read just before the close, so that equal values prove the close itself waited not a single
    // tick.
    const long before_close = hundredths_since(t);
    EXPECT_EQ(msg_wait_close(), 0);
    EXPECT_EQ(hundredths_since(t), before_close);
}

TEST_F(MsgBoxTest, InstructionsSwapAndRestoreThePanel) {
    start("");
    const Instructions main_menu{"Instructions", "Highlight an item, then press Enter",
                                 "F1 = Help        Escape = Exit Menu"};
    const Instructions dialog{"Dialog", "Type the drive letter", "Escape = Cancel"};
    EXPECT_EQ(instructions_set(nullptr), -1);
    EXPECT_EQ(instructions_get(nullptr), -1);
    // The place for the old instructions may be null when nobody needs them back; the new ones are
    // required, as the last check of this test shows.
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
    // Putting back what the earlier swap saved must give the same screen again, character for
    // character.
    EXPECT_EQ(instructions_swap(nullptr, &saved), 0);
    EXPECT_EQ(golden_screen(), before);
    EXPECT_EQ(instructions_swap(&saved, nullptr), -1);
}

} // namespace
