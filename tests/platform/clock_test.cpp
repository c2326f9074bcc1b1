// The clock: the time DOS and the BIOS report, the test clock across midnight, timed waits.
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/profile.h"
#include "support/machine_fixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using ClockTest = MachineTest;

// Atomic because a 1Ch handler can also run on the timer thread while the test reads the count.
std::atomic<uint32_t> g_handler_ticks{0};
std::atomic<uint32_t> g_seen_at_tick{0}; // the tick count the handler read on its last run
void count_tick() {
    g_handler_ticks.fetch_add(1);
    g_seen_at_tick.store(bios_tick_count());
}

// The weekday starts at 9, which no date has, so a call that left it unwritten would show in the
// text. Sunday counts as 0: 1994-05-01 must give w0.
std::string date_now() {
    uint16_t y = 0;
    uint8_t m = 0, d = 0, wd = 9;
    dos_get_date(&y, &m, &d, &wd);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u w%u", y, m, d, wd);
    return buf;
}

// 99 is out of range for hour, minute and second, so a field that was not filled in cannot pass
// for a real time.
std::string time_now() {
    uint8_t h = 99, mi = 99, s = 99, hs = 99;
    dos_get_time(&h, &mi, &s, &hs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%02u", h, mi, s, hs);
    return buf;
}

TEST_F(ClockTest, SetTimeIsWhatDosAndTheBiosReport) {
    struct Case {
        PcDateTime set;
        const char* date;
        const char* time;
        uint32_t ticks;
    };
    // The fourth field, the weekday, is 0 in each row, yet the expected dates show w2 or w5: it is
    // worked out from the date. A day has 1573040 ticks, so noon is 786520 and the day's last tick
    // 1573039. One second is 18.2 ticks and counts as 18. The last row is pulled into range field
    // by field, and the day fits its month: February 31 becomes 28.
    const Case cases[] = {
        {{1994, 3, 1, 0, 12, 0, 0, 0}, "1994-03-01 w2", "12:00:00.00", 786520},
        {{2000, 2, 29, 0, 0, 0, 0, 0}, "2000-02-29 w2", "00:00:00.00", 0},
        {{1999, 12, 31, 0, 23, 59, 59, 99}, "1999-12-31 w5", "23:59:59.99", 1573039},
        {{1980, 1, 1, 0, 0, 0, 1, 0}, "1980-01-01 w2", "00:00:01.00", 18},
        {{1995, 2, 31, 0, 25, 61, 61, 120}, "1995-02-28 w2", "23:59:59.99", 1573039}, // clamped
    };
    for (const Case& c : cases) {
        pc_clock_set(c.set);
        SCOPED_TRACE(c.date);
        EXPECT_EQ(date_now(), c.date);
        EXPECT_EQ(time_now(), c.time);
        EXPECT_EQ(bios_tick_count(), c.ticks);
        // The count lies in memory as two words, low word first. The shift binds tighter than the
        // OR, so 1573039 (1800AFh) is put together from 00AFh and 0018h.
        EXPECT_EQ(mem_peek_word(0x40, BDA_TIMER_TICKS) | mem_peek_word(0x40, BDA_TIMER_TICKS + 2)
                                                             << 16,
                  c.ticks)
            << "0040:006C";
    }
}

TEST_F(ClockTest, AdvancingCrossesMidnightIntoTheNextDay) {
    struct Case {
        PcDateTime set;
        const char* next;
    };
    const Case cases[] = {
        {{1999, 12, 31, 0, 23, 59, 59, 90}, "2000-01-01 w6"},
        {{1996, 2, 28, 0, 23, 59, 59, 90}, "1996-02-29 w4"},
        {{1900 + 97, 2, 28, 0, 23, 59, 59, 90}, "1997-03-01 w6"},
        {{1994, 4, 30, 0, 23, 59, 59, 90}, "1994-05-01 w0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        pc_clock_set(c.set);
        // Starts true so that the false below proves the call wrote it.
        bool midnight = true;
        bios_get_ticks(&midnight);
        EXPECT_FALSE(midnight);
        // Tick 1573038 plus 3 is 1573041, one past the day's 1573040, so the new day stands at
        // tick 1, which is 0.0549 seconds and reads as .05.
        pc_clock_advance(3); // 23:59:59.90 is the day's last tick but one
        EXPECT_EQ(date_now(), c.next);
        // bios_tick_count must leave the midnight flag alone, since bios_get_ticks still has to
        // find it set two lines on.
        EXPECT_EQ(bios_tick_count(), 1u);
        EXPECT_EQ(time_now(), "00:00:00.05");
        EXPECT_EQ(bios_get_ticks(&midnight), 1u);
        EXPECT_TRUE(midnight);
        bios_get_ticks(&midnight);
        EXPECT_FALSE(midnight) << "reading the flag clears it";
    }
}

TEST_F(ClockTest, TenMinutesOfTicksRunThe1ChHandlerAtOnceAndTheTimerThreadIsHeld) {
    // Setting the clock comes first: it holds the timer thread, so no real tick slips in between
    // zeroing the count and advancing.
    pc_clock_set({1994, 3, 1, 0, 9, 0, 0, 0});
    g_handler_ticks = 0;
    // The delivered count runs on from earlier ticks, so the test compares the difference.
    const uint32_t delivered = int_ticks_delivered();
    int_set_vector(0x1C, int_handler_address(count_tick));
    // 1573040 ticks a day over 144 spans of ten minutes is 10923.9, rounded up here. From 589890
    // at nine o'clock this reaches 600814, a few milliseconds past 09:10.
    pc_clock_advance(10924); // ten minutes
    EXPECT_EQ(g_handler_ticks.load(), 10924u);
    EXPECT_EQ(int_ticks_delivered() - delivered, 10924u);
    EXPECT_EQ(g_seen_at_tick.load(), bios_tick_count()) << "the handler sees its own tick";
    EXPECT_EQ(time_now(), "09:10:00.00");
    // More than two real ticks of 55 ms, time enough for a timer thread that was not held to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_handler_ticks.load(), 10924u) << "no tick from the timer thread";
    // Puts the default handler back so that count_tick does not stay installed after the test.
    int_set_vector(0x1C, int_bios_iret());
}

TEST_F(ClockTest, AdvancingWithoutASetClockStartsFromTheHostTime) {
    EXPECT_FALSE(pc_clock_is_test());
    const uint32_t host = bios_tick_count();
    pc_clock_advance(5);
    EXPECT_TRUE(pc_clock_is_test());
    // A count below `host` is accepted because the run may pass midnight, where the count starts
    // again from zero.
    const uint32_t now = bios_tick_count();
    // The test clock starts at the host time to the hundredth: at most a tick before `host`.
    EXPECT_TRUE((now >= host + 4 && now <= host + 6) || now < host) << host << " " << now;
    machine_reset();
    EXPECT_FALSE(pc_clock_is_test()) << "the reset goes back to the host clock";
}

TEST_F(ClockTest, TimedWaitUnderTheTestClockPassesAtOnce) {
    pc_clock_set({1994, 3, 1, 0, 9, 0, 0, 0});
    // Nothing else moves the test clock, so the wait has to advance it itself. 91 ticks are 4.998
    // seconds, and the hundredths are cut off, not rounded, to .99.
    pc_wait_ticks(91);
    EXPECT_EQ(bios_tick_count(), 589890u + 91u);
    EXPECT_EQ(time_now(), "09:00:04.99");
}

TEST_F(ClockTest, TimedWaitIsNoKeyWaitAndPassesInRealTime) {
    console_attach(); // headless, and the key script (none) is used up
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runs_out_of_keys([] { pc_wait_ticks(3); }));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Three ticks last about 165 ms. A wait that counted three tick edges could end after little
    // more than 110 ms and would fail here. There is no upper bound, as a busy host may take
    // longer.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 160);
}

TEST_F(ClockTest, ProfileCanFixTheClocksStart) {
    struct Case {
        const char* value;
        bool fixed;
        const char* date;
        const char* time;
    };
    // Seconds and hundredths may be left out and blanks around the value are ignored, but month
    // and day need two digits, and anything after the time spoils the value. In the third row .25
    // must survive: a time worked back from whole ticks would read .20.
    const Case cases[] = {
        {"1999-12-31 23:59:50", true, "1999-12-31 w5", "23:59:50.00"},
        {"2000-02-29T08:05", true, "2000-02-29 w2", "08:05:00.00"},
        {" 1994-03-01 12:00:01.25 ", true, "1994-03-01 w2", "12:00:01.25"},
        {"1999-02-29 10:00", false, nullptr, nullptr},
        {"1979-12-31 10:00", false, nullptr, nullptr},
        {"1994-03-01 24:00", false, nullptr, nullptr},
        {"1994-03-01 10:00:60", false, nullptr, nullptr},
        {"1994-3-1 10:00", false, nullptr, nullptr},
        {"1994-03-01 10:00 pm", false, nullptr, nullptr},
        {"now", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case has to start afresh: the first refused value follows an accepted one, so the
        // clock fixed before must be dropped, and warnings must not pile up.
        profile({{"TVFC_CLOCK", c.value}});
        EXPECT_EQ(pc_clock_is_test(), c.fixed);
        if (c.fixed) {
            EXPECT_EQ(date_now(), c.date);
            EXPECT_EQ(time_now(), c.time);
            EXPECT_TRUE(plat_profile().warnings.empty());
        } else {
            // ASSERT, because the next check reads element 0.
            ASSERT_EQ(plat_profile().warnings.size(), 1u);
            EXPECT_EQ(plat_profile().warnings[0],
                      std::string("TVFC_CLOCK=") + c.value +
                          " is not a date and time from 1980 to 2099 (YYYY-MM-DD "
                          "HH:MM[:SS[.hh]]); using the host's time");
        }
    }
}

TEST_F(ClockTest, ScriptedWaitMovesAFixedClockOnAtOnce) {
    console_attach();
    profile({{"TVFC_CLOCK", "1999-12-31 23:59:59"}, {"TVFC_KEYS", "wait:91 a"}});
    EXPECT_EQ(bios_keyboard(0x00), 0x1E61);
    // Five seconds later by the clock: the fixed clock moves only when the wait moves it.
    EXPECT_EQ(date_now(), "2000-01-01 w6");
    // The clock moves in whole ticks. 23:59:59 lies in tick 1573021, and 91 more make 1573112,
    // which is tick 72 of the next day, or 3.954 seconds. The part of a tick lost at the start is
    // why this is not 03.99.
    EXPECT_EQ(time_now(), "00:00:03.95");
}

} // namespace
