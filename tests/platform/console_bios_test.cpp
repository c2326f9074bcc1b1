// Emulated BIOS pieces of the console: vector table, timer tick, video services, keyboard buffer.
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "support/machine_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using BiosTest = MachineTest;

// Atomic because the timer thread counts while the test reads.
std::atomic<int> g_ticks{0};
void count_tick() {
    g_ticks.fetch_add(1);
}

// `n` is a total, not a number of further ticks, so a caller wanting one more passes the current
// count plus 1. Gives up after about four seconds and returns false, so a dead timer fails the
// test and does not hang it.
bool wait_for_ticks(int n) {
    for (int i = 0; i < 400 && g_ticks.load() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_ticks.load() >= n;
}

TEST_F(BiosTest, VectorTableIsVisibleInLowMemory) {
    const VectorAddr v = int_get_vector(0x1C);
    EXPECT_EQ(v, int_bios_iret());
    // An entry takes four bytes, offset before segment: vector 1Ch has its offset at 0070h and its
    // segment at 0072h.
    EXPECT_EQ(mem_peek_word(0, 0x1C * 4), v.offset);
    EXPECT_EQ(mem_peek_word(0, 0x1C * 4 + 2), v.segment);
    // CFh is the IRET instruction, so the default vector leads to code that simply returns.
    EXPECT_EQ(mem_peek(v.segment, v.offset), 0xCF);
    // The other direction: a vector written straight into memory must be what int_get_vector
    // reports, with no copy kept apart from the table.
    mem_poke_word(0, 0x60 * 4, 0x1234);
    mem_poke_word(0, 0x60 * 4 + 2, 0xABCD);
    EXPECT_EQ(int_get_vector(0x60), (VectorAddr{0xABCD, 0x1234}));
    EXPECT_EQ(mem_peek(0xF000, 0xFFFE), 0xFC);
}

TEST_F(BiosTest, TimerTickRunsThe1ChHandlerUntilTheVectorIsRestored) {
    const VectorAddr old = int_get_vector(0x1C);
    // Zeroed before the handler goes in, so that no tick is counted and then wiped.
    g_ticks = 0;
    int_set_vector(0x1C, int_handler_address(count_tick));
    ASSERT_TRUE(wait_for_ticks(2));
    {
        // With interrupts disabled no tick handler runs.
        InterruptsOff off;
        // Read after interrupts go off. Read earlier, a tick in between would look like one that
        // ran while they were disabled.
        const int before = g_ticks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(g_ticks.load(), before);
    }
    ASSERT_TRUE(wait_for_ticks(g_ticks.load() + 1)); // and they resume afterwards
    int_set_vector(0x1C, old);
    std::this_thread::sleep_for(std::chrono::milliseconds(120)); // a tick in flight ends
    const int after = g_ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_ticks.load(), after);
    int_stop_timer();
}

std::atomic<uint32_t> g_quiet_asked{0};
void quiet_tick() {
    g_ticks.fetch_add(1);
    int_tick_quiet(g_quiet_asked.load());
}
std::atomic<int> g_wakes{0};
void count_wake() {
    g_wakes.fetch_add(1);
}

// While the program waits for input, ticks its 1Ch handler declared quiet are held back (the
// handler does not run, nobody is woken), and every one of them is delivered before the wait's
// end returns; undeclared ticks run on time and each ends the wait.
TEST_F(BiosTest, TicksAHandlerDeclaredQuietWaitForTheEndOfTheIdleWait) {
    const VectorAddr old = int_get_vector(0x1C);
    int_set_idle_wake(count_wake);
    g_ticks = 0;
    g_wakes = 0;
    g_quiet_asked = 100000;
    int_set_vector(0x1C, int_handler_address(quiet_tick));
    ASSERT_TRUE(wait_for_ticks(1));
    int_idle_wait_begin();
    int held_from = -1;
    for (int i = 0; i < 20 && held_from != g_ticks.load(); ++i) { // a tick in flight ends
        held_from = g_ticks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(g_ticks.load(), held_from) << "a quiet tick ran while the program waited";
    int_idle_wait_end();
    const auto waited = std::chrono::steady_clock::now() - start;
    const int expected = static_cast<int>(waited / std::chrono::nanoseconds(54925494));
    EXPECT_GE(g_ticks.load() - held_from, expected - 1) << "the held ticks were not delivered";
    EXPECT_EQ(g_wakes.load(), 0);

    // Undeclared: the handler runs on every tick, and each ends the wait.
    int_set_vector(0x1C, int_handler_address(count_tick));
    int_idle_wait_begin();
    const int from = g_ticks.load();
    ASSERT_TRUE(wait_for_ticks(from + 3));
    EXPECT_GE(g_wakes.load(), 2);
    int_idle_wait_end();
    int_set_vector(0x1C, old);
    int_set_idle_wake(nullptr);
    int_stop_timer();
}

TEST_F(BiosTest, TickCountComesFromTheHostClock) {
    const uint32_t t = bios_tick_count();
    EXPECT_LT(t, 0x1800B0u + 1); // ticks in a day
    const uint32_t low = mem_peek_word(0x40, BDA_TIMER_TICKS),
                   high = mem_peek_word(0x40, BDA_TIMER_TICKS + 2);
    // Unsigned on purpose: if memory showed an earlier count than `t`, the difference would wrap
    // to a huge number and fail. 20 ticks allow about a second between the readings.
    const uint32_t seen = low | (high << 16);
    EXPECT_LE(seen - t, 20u); // read a moment later
}

TEST_F(BiosTest, ScrollUpAndDownMoveTheWindowAndFill) {
    bios_set_video_mode(3);
    uint8_t* vm = video_memory();
    // Each cell is a character byte and an attribute byte. Row r of column 5 holds the r-th
    // letter, so a letter found later tells which row it came from.
    for (int r = 0; r < 25; ++r)
        vm[(r * 80 + 5) * 2] = static_cast<uint8_t>('a' + r);
    // Row 1 receives row 3's 'd' and row 8 receives row 10's 'k'; rows 9 and 10 are left blank in
    // attribute 1Eh.
    bios_scroll_up(2, 0x1E, 1, 5, 10, 5); // one column, rows 1..10
    EXPECT_EQ(vm[(1 * 80 + 5) * 2], 'd');
    EXPECT_EQ(vm[(8 * 80 + 5) * 2], 'k');
    EXPECT_EQ(vm[(9 * 80 + 5) * 2], ' ');
    EXPECT_EQ(vm[(10 * 80 + 5) * 2 + 1], 0x1E);
    EXPECT_EQ(vm[(11 * 80 + 5) * 2], 'l'); // outside the window
    EXPECT_EQ(vm[(0 * 80 + 5) * 2], 'a');
    bios_scroll_down(1, 0x07, 1, 5, 10, 5);
    EXPECT_EQ(vm[(2 * 80 + 5) * 2], 'd');
    EXPECT_EQ(vm[(1 * 80 + 5) * 2], ' ');
    bios_scroll_up(0, 0x70, 0, 0, 24, 79); // 0 lines blanks the window
    EXPECT_EQ(vm[(24 * 80 + 79) * 2 + 1], 0x70);
    bios_scroll_up(3, 0x07, 30, 0, 40, 90); // outside the screen: nothing happens
}

TEST_F(BiosTest, ModeSetClearsHomesAndProgramsTheModesCursor) {
    // Moves the cursor off the corner so that position 0 below proves the mode set homed it.
    bios_set_cursor_pos(5, 6);
    bios_set_video_mode(7);
    EXPECT_EQ(video_segment(), 0xB000);
    uint16_t pos, lines;
    bios_get_cursor(&pos, &lines);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(lines, 0x0B0C);
    // The high byte is the number of columns, the low byte the mode: 50h is 80 columns here, and
    // 28h is 40 for mode 1 below.
    EXPECT_EQ(bios_get_video_mode(), 0x5007);
    mem_poke(0xB000, 2, 'Z');
    EXPECT_EQ(video_memory()[2], 'Z');
    EXPECT_EQ(mem_peek(0xB800, 2), 0x00); // no colour memory in mode 7
    bios_set_video_mode(1);
    EXPECT_EQ(bios_get_video_mode(), 0x2801);
    bios_set_video_mode(3);
    bios_set_cursor_pos(2, 3);
    video_memory()[(2 * 80 + 3) * 2] = 'q';
    video_memory()[(2 * 80 + 3) * 2 + 1] = 0x4F;
    // Attribute in the high byte, character in the low: 4Fh and 'q' (71h), taken from the cell
    // under the cursor.
    EXPECT_EQ(bios_read_char_attr(), 0x4F71);
}

TEST_F(BiosTest, StatusPortAlwaysComesRoundToBothRetraces) {
    bool h_on = false, h_off = false, v = false;
    for (int i = 0; i < 200; ++i) {
        // Bit 0 tells whether the display is in a retrace, bit 3 whether it is the vertical one.
        // Programs loop on this port until a bit changes, so a state that never turned up would
        // hang them.
        uint8_t s = port_in(0x3DA);
        (s & 1 ? h_on : h_off) = true;
        v = v || (s & 8);
    }
    EXPECT_TRUE(h_on && h_off && v);
}

TEST_F(BiosTest, KeyboardServicesStandardAndEnhanced) {
    kbd_host_push(0x48E0); // separate Up
    kbd_host_push(0x8500); // F11: not on an 84-key keyboard
    kbd_host_push(0x1E61);
    bool zf = true;
    // Functions 11h and 01h look at the key without taking it, so the same Up is seen twice before
    // function 00h removes it. The standard service turns the E0h of a separate key into 0.
    EXPECT_EQ(bios_keyboard(0x11, &zf), 0x48E0);
    EXPECT_FALSE(zf);
    EXPECT_EQ(bios_keyboard(0x01, &zf), 0x4800);
    EXPECT_EQ(bios_keyboard(0x00), 0x4800);
    EXPECT_EQ(bios_keyboard(0x00), 0x1E61); // F11 skipped by the standard service
    EXPECT_EQ(bios_keyboard(0x01, &zf), 0);
    EXPECT_TRUE(zf);
    // An XT has no enhanced services: function 10h comes back unchanged.
    setenv("TVFC_MACHINE_MODEL", "FE", 1);
    // The new model takes effect with the reset, so the variable has to be set before it.
    machine_reset();
    EXPECT_EQ(bios_keyboard(0x10), 0x1000);
    EXPECT_EQ(bios_keyboard(0x12), 0x1200);
}

} // namespace
