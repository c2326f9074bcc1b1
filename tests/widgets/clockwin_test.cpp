// The clock and the screen blanker, with a test clock in place of the host's and ticks
// delivered one by one.
#include "field_fixture.h"

#include "platform/heap.h"
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "screen/cursor.h"
#include "screen/window.h"
#include "screen/windraw.h"
#include "support/golden.h"
#include "widgets/clockwin.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first tick count whose computed time is h:m:s.
uint32_t ticks_at(int h, int m, int s) {
    const uint32_t approx = static_cast<uint32_t>((h * 3600.0 + m * 60 + s) * 1193180.0 / 65536.0);
    for (uint32_t t = approx > 40 ? approx - 40 : 0;; ++t) {
        int16_t hh, mm, ss;
        clk_time_of_ticks(t, &hh, &mm, &ss);
        if (hh * 3600 + mm * 60 + ss >= h * 3600 + m * 60 + s) return t;
    }
}

class ClockTest : public FieldTest {
  protected:
    Window* w = nullptr;
    void SetUp() override {
        FieldTest::SetUp();
        set_clock(2026, 12, 31, 12, 0, 30);
    }
    void TearDown() override {
        clk_detach();
        win_destroy(w);
        FieldTest::TearDown();
    }
    void open_window() {
        w = win_create("Clock", 1, 50, 24, 5, 0, 0, COLOR_ROLE_MESSAGE, WIN_FRONT);
        ASSERT_NE(w, nullptr);
    }
    // The test clock: stopped at that moment, moved on only by tick().
    static void set_clock(int y, int mo, int d, int h, int mi, int s) {
        PcDateTime t;
        t.year = static_cast<uint16_t>(y);
        t.month = static_cast<uint8_t>(mo);
        t.day = static_cast<uint8_t>(d);
        t.hour = static_cast<uint8_t>(h);
        t.minute = static_cast<uint8_t>(mi);
        t.second = static_cast<uint8_t>(s);
        pc_clock_set(t);
    }
    int16_t attach(int16_t dr, int16_t dc, int16_t tr, int16_t tc, int16_t mr, int16_t mc) {
        const int16_t r = clk_attach(w, dr, dc, tr, tc, mr, mc);
        kbd_set_idle_ticks(0);
        return r;
    }
    // n timer ticks, each running the 1Ch handler.
    static void tick(uint32_t n = 1) { pc_clock_advance(n); }
    // Ticks until the next one blanks the screen; the screen as it is then.
    static std::vector<uint8_t> tick_to_the_brink() {
        while (kbd_idle_ticks() < BLANK_TIMEOUT_TICKS)
            tick();
        EXPECT_FALSE(kbd_screen_blanked()) << "not before the timeout";
        return {video_memory(), video_memory() + 4000};
    }
    std::string text(int buf_row) const {
        return std::string(w->chars + (buf_row - 1) * w->buf_cols, w->buf_cols);
    }
};

TEST(ClockTexts, TimeOfDayAsTheClockShowsIt) {
    struct Case {
        int h, m, s;
        const char* shown;
    };
    for (const Case& c :
         {Case{23, 59, 30, "11:59 PM  "}, Case{0, 0, 0, "12:00 AM  "}, Case{12, 0, 0, "12:00 PM  "},
          Case{9, 5, 0, "9:05 AM  "}, Case{0, 59, 59, "12:59 AM  "}, Case{13, 7, 1, "1:07 PM  "},
          Case{10, 30, 15, "10:30 AM  "}}) {
        int16_t h, m, s;
        clk_time_of_ticks(ticks_at(c.h, c.m, c.s), &h, &m, &s);
        EXPECT_EQ(h * 3600 + m * 60 + s, c.h * 3600 + c.m * 60 + c.s);
        char out[11];
        clk_format_time(h, m, out);
        EXPECT_STREQ(out, c.shown);
    }
    // The last tick before the BIOS count wraps at midnight is still 23:59:59.
    int16_t h, m, s;
    clk_time_of_ticks(0x1800AF, &h, &m, &s);
    EXPECT_EQ(h * 3600 + m * 60 + s, 23 * 3600 + 59 * 60 + 59);
}

TEST(ClockTexts, DatesAndWeekdays) {
    struct Case {
        int16_t y, m, d;
        const char* date;
        const char* day;
    };
    for (const Case& c : {Case{2026, 12, 23, " December 23, 2026 ", "Wednesday"},
                          Case{2027, 1, 1, "  January 1, 2027 ", "Friday   "},
                          Case{2000, 2, 29, " February 29, 2000 ", "Tuesday  "},
                          Case{1980, 1, 1, "  January 1, 1980 ", "Tuesday  "},
                          Case{1999, 5, 9, "      May 9, 1999 ", "Sunday   "},
                          Case{2024, 9, 14, "September 14, 2024 ", "Saturday "}}) {
        char out[20];
        clk_format_date(c.y, c.m, c.d, out);
        EXPECT_STREQ(out, c.date);
        EXPECT_STREQ(clk_day_name(clk_weekday(c.y, c.m, c.d)), c.day) << c.date;
    }
}

TEST_F(ClockTest, AttachChecksEveryPlace) {
    open_window(); // buffer 22 x 3
    struct Case {
        int16_t dr, dc, tr, tc, mr, mc;
        int16_t result;
    };
    for (const Case& c : {Case{1, 1, 2, 1, 3, 1, 0}, Case{1, 14, -1, -1, -1, -1, 0},
                          Case{1, 15, -1, -1, -1, -1, -3},  // the day name does not fit
                          Case{-1, -1, 2, 4, -1, -1, 0},    // the date takes 19 cells
                          Case{-1, -1, 2, 5, -1, -1, -3},   //
                          Case{-1, -1, -1, -1, 4, 1, -3},   // below the buffer
                          Case{-1, -1, -1, -1, 0, 1, -3},   // rows count from 1
                          Case{-3, -1, -1, -1, -1, -1, -3}, // below -2
                          Case{-2, 5, -1, -2, -1, -1, 0}}) {
        EXPECT_EQ(clk_attach(w, c.dr, c.dc, c.tr, c.tc, c.mr, c.mc), c.result)
            << c.dr << "," << c.dc << " " << c.tr << "," << c.tc << " " << c.mr << "," << c.mc;
        if (c.result == 0) {
            EXPECT_EQ(clk_attach(w, 1, 1, 2, 1, 3, 1), -1) << "only one clock";
            EXPECT_EQ(clk_detach(), 0);
        }
    }
    EXPECT_EQ(clk_attach(nullptr, 1, 1, 2, 1, 3, 1), -2);
    EXPECT_EQ(clk_detach(), -1);
    EXPECT_EQ(clk_start(), -1);
    EXPECT_EQ(clk_stop(), -1);
}

TEST_F(ClockTest, StartAndStopPutTheTimerVectorBack) {
    open_window();
    const VectorAddr before = int_get_vector(0x1C);
    ASSERT_EQ(clk_attach(w, 1, 1, 2, 1, 3, 1), 0);
    EXPECT_EQ(int_handler_at(int_get_vector(0x1C)), &clk_tick_handler);
    EXPECT_EQ(clk_start(), -2);
    EXPECT_EQ(clk_stop(), 0);
    EXPECT_EQ(int_get_vector(0x1C), before);
    EXPECT_EQ(clk_stop(), -2);
    EXPECT_EQ(clk_start(), 0);
    EXPECT_EQ(clk_detach(), 0);
    EXPECT_EQ(int_get_vector(0x1C), before);
}

// Destroying the clock's window detaches the clock: later ticks write nowhere, the timer vector
// is the one from before, and a new clock can be attached to another window.
TEST_F(ClockTest, DestroyingTheClocksWindowDetachesTheClock) {
    open_window();
    const VectorAddr before = int_get_vector(0x1C);
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    tick();
    Window* other = win_create("Other", 10, 10, 30, 6, 0, 0, COLOR_ROLE_MESSAGE, WIN_FRONT);
    win_destroy(other); // not the clock's: it stays
    EXPECT_NE(clk_current(), nullptr);
    win_destroy(w);
    w = nullptr;
    EXPECT_EQ(clk_current(), nullptr);
    EXPECT_EQ(int_get_vector(0x1C), before);
    set_clock(2026, 12, 31, 12, 0, 59);
    tick(40); // across second 0: the clock would write its texts now
    EXPECT_EQ(clk_detach(), -1);
    open_window();
    EXPECT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
}

// While a key is awaited, what the timer thread has to show: the step that holds a key back
// until then (false: still waiting). Each is tried again every 5 ms, for ten seconds at most.
std::function<bool()> g_until;
int g_waited = 0;
void key_when_ready() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (++g_waited < 2000 && !g_until()) return;
    g_waited = 0;
    kbd_host_push(0x1C0D);
}

// On the real timer thread, as the shell runs it: while the program works on its windows the
// ticks leave them alone; while it waits for a key they write the texts and blank the screen, and
// a key wakes it without being delivered.
TEST_F(ClockTest, OnTheTimerThreadTheClockWritesBlanksAndWakes) {
    pc_clock_host();
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    Window* busy = win_create("Busy", 12, 5, 30, 6, 0, 0, COLOR_ROLE_MESSAGE, WIN_FRONT);
    ASSERT_NE(busy, nullptr);
    const auto work = [&] {
        for (int i = 0; i < 300; ++i) {
            win_puts(busy, 1, 1, 0, i % 2 ? "working" : "waiting");
            win_puts(w, 4, 1, 0, i % 2 ? "working" : "waiting");
            win_show(i % 3 ? busy : w, WIN_FRONT);
        }
    };
    work();
    console_set_script_end_handler(key_when_ready);
    bool written = false;
    g_until = [&] {
        InterruptsOff off;
        return written = text(1).find_first_not_of(' ') != std::string::npos;
    };
    EXPECT_EQ(kbd_get(), 0x1C0D);
    EXPECT_TRUE(written) << "the first tick in the key wait writes the day";
    work();

    kbd_set_idle_ticks(BLANK_TIMEOUT_TICKS);
    // A key once the screen is blank wakes it and is dropped; the next one is delivered.
    bool blanked = false;
    g_until = [&] {
        if (!blanked) return blanked = kbd_screen_blanked();
        return !kbd_screen_blanked();
    };
    EXPECT_EQ(kbd_get(), 0x1C0D);
    EXPECT_TRUE(blanked) << "the screen was blanked while the key was awaited";
    EXPECT_FALSE(kbd_screen_blanked());
    win_destroy(busy);
    EXPECT_EQ(clk_detach(), 0);
}

TEST_F(ClockTest, TextsChangeAtSecondZeroAndTheDateAfterMidnightAtTheNextKey) {
    set_clock(2026, 12, 31, 23, 59, 58);
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    tick(); // written at the first tick
    EXPECT_EQ(text(1), " Thursday             ");
    EXPECT_EQ(text(2), "  December 31, 2026   ");
    EXPECT_EQ(text(3), " 11:59 PM             ");
    expect_golden("clock_before_midnight", golden_screen());

    // Tick by tick up to midnight: nothing is written before second 0.
    while (bios_tick_count() > 1000) {
        EXPECT_EQ(text(3), " 11:59 PM             ");
        tick();
    }
    EXPECT_EQ(text(3), " 12:00 AM             ");
    EXPECT_EQ(text(2), "  December 31, 2026   ") << "the date waits for a key";
    tick(5);
    EXPECT_EQ(text(2), "  December 31, 2026   ");

    keys("x");
    EXPECT_EQ(kbd_get(), 0x2D78); // the key is delivered and renews the date
    tick();
    EXPECT_EQ(text(1), " Friday               ");
    EXPECT_EQ(text(2), "   January 1, 2027    "); // the old date's last blank stays
    EXPECT_EQ(text(3), " 12:00 AM             ");
    expect_golden("clock_after_midnight", golden_screen());
}

// What the clock's tick declares about the ticks after it: those that change nothing in sight
// while no key comes, so that a waiting program is not woken for them.
TEST_F(ClockTest, EachTickSaysHowManyOfTheNextChangeNothing) {
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0); // 12:00:30
    tick(); // the texts are written at the first tick, the next ones wait for second 0
    const uint32_t now = bios_tick_count();
    const uint32_t minute = ticks_at(12, 1, 0);
    // Until shortly before second 0 of the next minute.
    EXPECT_EQ(int_tick_quiet_declared(), minute - now - 3);
    // The ticks it declared do nothing: the texts change at second 0 all the same.
    tick(minute - now - 1);
    EXPECT_EQ(text(3), " 12:00 PM             ");
    EXPECT_LT(int_tick_quiet_declared(), 3u);
    tick();
    EXPECT_EQ(text(3), " 12:01 PM             ");
    // Just written: until shortly before the first tick of second 1.
    EXPECT_EQ(int_tick_quiet_declared(), ticks_at(12, 1, 1) - bios_tick_count() - 3);

    // The blanker's time is nearer than the minute's.
    kbd_set_idle_ticks(BLANK_TIMEOUT_TICKS - 5);
    tick();
    EXPECT_EQ(int_tick_quiet_declared(), 4u);
    tick(5);
    EXPECT_TRUE(kbd_screen_blanked());
    // While blank the figure moves on every tick.
    tick();
    EXPECT_EQ(int_tick_quiet_declared(), 0u);
}

TEST_F(ClockTest, NoMemoryAndAMidnightWithoutAClock) {
    open_window();
    far_fail_at(1);
    EXPECT_EQ(clk_attach(w, 1, 2, 2, 2, 3, 2), -4);
    far_fail_at(0);
    EXPECT_EQ(clk_current(), nullptr);
    // Midnight passes, then the clock goes before any key renews the date.
    set_clock(2026, 12, 31, 23, 59, 59);
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    while (bios_tick_count() > 1000)
        tick();
    ASSERT_EQ(clk_detach(), 0);
    EXPECT_EQ(clk_refresh(), -1);
}

TEST_F(ClockTest, AClockThatShowsNothingStillBlanks) {
    open_window();
    const std::string before(w->chars, w->buf_cols * w->buf_rows);
    ASSERT_EQ(attach(-1, -1, -1, -1, -1, -1), 0);
    tick(BLANK_TIMEOUT_TICKS + 1);
    EXPECT_EQ(std::string(w->chars, w->buf_cols * w->buf_rows), before);
    EXPECT_TRUE(kbd_screen_blanked());
}

TEST_F(ClockTest, BlankedAfterTenMinutesWithoutAKeyAndRestoredExactly) {
    open_window();
    vid_write_string(20, 5, 7, "text that no window owns");
    cursor_set_pos(20, 9);
    cursor_underline();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    const std::vector<uint8_t> shown = tick_to_the_brink();
    tick();
    ASSERT_TRUE(kbd_screen_blanked()) << "blanked at the tick after " << BLANK_TIMEOUT_TICKS;
    EXPECT_EQ(cursor_get_lines(), 0x2020) << "the cursor is hidden";
    tick(40); // the figure wanders
    int stars = 0, trail = 0, others = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint8_t ch = video_memory()[i * 2];
        if (ch == '*')
            ++stars;
        else if (ch == '/' || ch == '\\')
            ++trail;
        else if (ch != ' ')
            ++others;
    }
    EXPECT_EQ(stars, 1);
    EXPECT_GE(trail, 1);
    EXPECT_LE(trail, 10);
    EXPECT_EQ(others, 0) << "the clock does not write on a blanked screen";
    expect_golden("blanked_screen", golden_screen());

    // A key while the program does not wait for one: the tick wakes the screen and drops it.
    keys("q");
    tick();
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(kbd_host_pending(), 0) << "the waking key is not delivered";
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + 4000), shown);
    EXPECT_EQ(cursor_get_lines(), 0x0607);
    int16_t r, c;
    cursor_get_pos(&r, &c);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(kbd_idle_ticks(), 0u);
}

TEST_F(ClockTest, AMouseButtonWakesTheScreenAndIsDropped) {
    profile({{"TVFC_MOUSE", "3"}});
    screen_open(0);
    set_clock(2026, 12, 31, 12, 0, 30);
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    const std::vector<uint8_t> shown = tick_to_the_brink(); // the ticks poll the mouse too
    tick();
    ASSERT_TRUE(kbd_screen_blanked());
    mouse_host_report(40, 12, 1); // the left button: Enter from the mouse
    tick();
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + 4000), shown);
    mouse_host_report(40, 12, 0);
    keys("z");
    EXPECT_EQ(kbd_get(), 0x2C7A) << "the mouse's Enter was dropped";
}

TEST_F(ClockTest, AKeyReadWhileBlankedOnlyWakesTheScreen) {
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    const std::vector<uint8_t> shown = tick_to_the_brink();
    tick(2);
    ASSERT_TRUE(kbd_screen_blanked());
    EXPECT_EQ(kbd_ready(), 0);
    keys("a b");
    EXPECT_EQ(kbd_ready(), 0) << "a blanked screen hides waiting keys";
    EXPECT_EQ(kbd_get(), 0x3062) << "the first key wakes, the second is read";
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + 4000), shown);
}

TEST_F(ClockTest, EveryKeyResetsTheIdleCount) {
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    tick(BLANK_TIMEOUT_TICKS - 5);
    keys("a");
    kbd_get();
    EXPECT_EQ(kbd_idle_ticks(), 0u);
    tick(10);
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(kbd_idle_ticks(), 10u);
    // Past the timeout with a key waiting: the count starts again instead of blanking.
    tick(BLANK_TIMEOUT_TICKS - 10);
    keys("b");
    tick(2);
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_LE(kbd_idle_ticks(), 1u);
}

TEST_F(ClockTest, TheClockIsCurrentWhenTheScreenComesBack) {
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    std::vector<uint8_t> shown = tick_to_the_brink(); // 12:10:30
    tick();
    ASSERT_TRUE(kbd_screen_blanked());
    tick(700); // past 12:11 while blank
    EXPECT_EQ(text(3), " 12:11 PM             ");
    keys("q");
    tick();
    ASSERT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(row_text(4, 52, 8), "12:11 PM");
    // Everything but the time is as it was.
    for (int i = 0; i < 4000; i += 2) {
        if (i / 160 == 4) continue; // the time's row
        EXPECT_EQ(video_memory()[i], shown[static_cast<size_t>(i)]) << i / 2;
    }
}

TEST_F(ClockTest, WindowsChangedWhileBlankAreDrawnAsTheyAreNow) {
    open_window();
    Window* note = win_create("Note", 10, 10, 30, 3, 0, 0, COLOR_ROLE_MESSAGE, WIN_FRONT);
    ASSERT_NE(note, nullptr);
    win_puts(note, 0, 1, 0, "before");
    vid_write_string(20, 5, 7, "written past the windows");
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    tick_to_the_brink();
    tick();
    ASSERT_TRUE(kbd_screen_blanked());
    win_puts(note, 0, 1, 0, "after "); // the program goes on working while the screen is blank
    keys("q");
    tick();
    ASSERT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(row_text(11, 12, 6), "after ");
    EXPECT_EQ(row_text(2, 52, 8), "Thursday");
    win_destroy(note);
}

TEST_F(ClockTest, DetachWakesABlankedScreen) {
    open_window();
    ASSERT_EQ(attach(1, 2, 2, 2, 3, 2), 0);
    const std::vector<uint8_t> shown = tick_to_the_brink();
    tick(2);
    ASSERT_TRUE(kbd_screen_blanked());
    EXPECT_EQ(clk_detach(), 0);
    EXPECT_FALSE(kbd_screen_blanked());
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + 4000), shown);
}

} // namespace
