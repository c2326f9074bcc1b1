// The PC's clock: the BIOS tick count since midnight (about 18.2 ticks a second) with its
// midnight flag, the date and time of day that DOS reports, and the timed wait. Normally all of
// it follows the host's local time; a test can set the clock and move it on tick by tick.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>

// 65536 / 1193180 s per tick: 0x1800B0 ticks make a day, as the BIOS counts them.
inline constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
inline constexpr double TICK_MS = 65536.0 * 1000.0 / 1193180.0; // about 54.925

struct PcDateTime {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1; // 1-based
    uint8_t weekday = 2;        // 0 Sunday .. 6 Saturday (filled in by the clock)
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    bool operator==(const PcDateTime&) const = default;
};

// bios_tick_count (memory.h): the ticks since midnight, as at 0040:006C.
// Interrupt 1Ah function 00h: the tick count, and in *midnight whether midnight has passed
// since the last call (the flag at 0040:0070, cleared by this call).
uint32_t bios_get_ticks(bool* midnight);
// The date and time of day now (what DOS functions 2Ah and 2Ch report).
PcDateTime pc_clock_now();

// Interrupt 21h functions 2Ah and 2Ch: the date (weekday 0 = Sunday) and the time of day.
void dos_get_date(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday);
void dos_get_time(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths);

// A timed wait of `ticks` timer ticks. The screen stays presented and keys typed meanwhile enter
// the keyboard buffer, but it is never a key wait: a headless run whose key script is used up
// goes on after it. It passes in real time, or at once under the test clock (which moves on by
// `ticks`, running the 1Ch handlers).
void pc_wait_ticks(uint32_t ticks);

// Whether this thread has read the clock (tick count, date or time) since it last asked, and the
// milliseconds until the tick count next changes (-1: not before the test clock is moved). A
// program that reads the clock between its idle calls watches it: its wait ends with the tick.
bool pc_clock_watched();
int pc_clock_ms_to_next_tick();

// Test seam. pc_clock_set stops the host clock at the given date and time (the weekday is
// worked out; out-of-range fields are clamped) and holds the timer thread: from now on only
// pc_clock_advance moves the clock, running the 1Ch handler and the console's tick work once per
// tick on the caller's thread, across midnight and into the next day as the BIOS does. Advancing
// without a set clock starts the test clock at the host's time. pc_clock_host goes back to the
// host clock (so does machine_reset).
void pc_clock_set(const PcDateTime& when);
void pc_clock_advance(uint32_t ticks);
void pc_clock_host();
bool pc_clock_is_test();
