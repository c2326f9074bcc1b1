// The clock: host local time, or the test clock that only moves when told to.
#include "platform/pc/clock.h"

#include "platform/dos/dos_internal.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/startup.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// Answers tick, date and time queries from one of two sources, chosen by g_time.test: the host's
// local time, computed afresh at each reading, or stored counters that move one tick at a time.
// Setting or advancing the clock goes through set_locked, which switches to the counters and holds
// the timer; host_clock undoes both. Functions ending in _locked expect g_mutex to be held
// already, and the mutex is not recursive. Readings also mark the calling thread, which lets an
// idle loop learn that its program is watching the time.
constexpr uint32_t HUNDREDTHS_PER_DAY = 8640000;

// What this module writes, under g_mutex. The test clock keeps the time of day as the
// hundredths at the last set (or midnight) plus the ticks since then, so that the time set is
// the time read and every tick moves it on; its fields are read only while it runs.
struct ClockState {
    bool test = false;
    uint32_t ticks = 0;      // ticks since midnight
    uint32_t base_ticks = 0; // tick count at the set time (0 after midnight)
    uint32_t base_h = 0;     // hundredths since midnight at base_ticks
    uint16_t year = 1980;
    uint8_t month = 1, day = 1;
    bool midnight = false;     // the BIOS's flag (test clock)
    // Zero means no call yet, so the first call after a reset cannot report a midnight.
    uint32_t host_last = 0;    // host clock: the tick count at the last 1Ah call
    bool host_wrapped = false; // host clock: midnight passed since then
};
std::mutex g_mutex;
ClockState g_time;

// Rounds down. The product needs 64 bits: the last hundredth of a day, 8639999, times 1193180 is
// about 10^13. It yields tick 1573039, just below TICKS_PER_DAY.
uint32_t ticks_of(uint32_t hundredths) {
    return static_cast<uint32_t>(static_cast<uint64_t>(hundredths) * 1193180 / 6553600);
}
// Rounds down too, so a round trip loses time: 100 hundredths make 18 ticks, which come back as
// 98. Hence pc_clock_now converts only the ticks since the base.
uint32_t hundredths_of(uint32_t ticks) {
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 6553600 / 1193180);
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// The month must be 1 to 12, as it indexes the table unchecked.
int days_in(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}
// 0 Sunday .. 6 Saturday (Sakamoto's method).
uint8_t weekday_of(int y, int m, int d) {
    static constexpr int T[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, so that a leap day falls after them. For
    // 1 January 1980, y is 1979 and the sum is 1979 + 494 - 19 + 4 + 0 + 1 = 2459, which leaves 2,
    // a Tuesday.
    if (m < 3) y -= 1;
    return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + T[m - 1] + d) % 7);
}

struct HostNow {
    tm local{};
    long nsec = 0;
};
// Takes seconds and nanoseconds from a single reading, so the date, time and fraction belong to
// the same instant.
HostNow host_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    HostNow h;
    time_t now = ts.tv_sec;
    localtime_r(&now, &h.local);
    h.nsec = ts.tv_nsec;
    return h;
}
// A leap second can give tm_sec 60; capping it at 59 keeps 23:59:60 from becoming hour 24.
uint32_t host_hundredths(const HostNow& h) {
    uint32_t s = static_cast<uint32_t>(h.local.tm_hour * 3600 + h.local.tm_min * 60 +
                                       std::min(h.local.tm_sec, 59));
    return s * 100 + static_cast<uint32_t>(h.nsec / 10000000);
}
uint32_t host_ticks(const HostNow& h) {
    double seconds = h.local.tm_hour * 3600.0 + h.local.tm_min * 60.0 +
                     std::min(h.local.tm_sec, 59) + static_cast<double>(h.nsec) / 1e9;
    // A full day is about 1573040.04 ticks, so without the cap the last two milliseconds or so
    // before midnight would read as TICKS_PER_DAY itself.
    return std::min(static_cast<uint32_t>(seconds * 1193180.0 / 65536.0), TICKS_PER_DAY - 1);
}

// Caller holds g_mutex.
void set_locked(const PcDateTime& w) {
    // Year and month are settled before the day, whose upper limit depends on them: 31 February
    // 2023 becomes 28 February. The weekday passed in is ignored, since readings work it out.
    g_time.year = std::clamp<uint16_t>(w.year, 1980, 2099);
    g_time.month = std::clamp<uint8_t>(w.month, 1, 12);
    g_time.day =
        std::clamp<uint8_t>(w.day, 1, static_cast<uint8_t>(days_in(g_time.year, g_time.month)));
    const uint32_t h = std::min<uint32_t>(
        std::min<uint32_t>(w.hour, 23) * 360000u + std::min<uint32_t>(w.minute, 59) * 6000u +
            std::min<uint32_t>(w.second, 59) * 100u + std::min<uint32_t>(w.hundredths, 99),
        HUNDREDTHS_PER_DAY - 1);
    g_time.base_h = h;
    // Both counts start equal, so a reading before the next tick returns exactly the hundredths
    // that were set.
    g_time.ticks = g_time.base_ticks = ticks_of(h);
    g_time.midnight = false;
    g_time.test = true;
    int_hold_timer(true);
}

void start_test_clock_locked() {
    // A running test clock is left alone; copying the host's time again would discard the ticks
    // already advanced.
    if (g_time.test) return;
    HostNow h = host_now();
    PcDateTime w;
    w.year = static_cast<uint16_t>(h.local.tm_year + 1900);
    w.month = static_cast<uint8_t>(h.local.tm_mon + 1);
    w.day = static_cast<uint8_t>(h.local.tm_mday);
    const uint32_t hs = host_hundredths(h);
    w.hour = static_cast<uint8_t>(hs / 360000);
    w.minute = static_cast<uint8_t>(hs / 6000 % 60);
    w.second = static_cast<uint8_t>(hs / 100 % 60);
    w.hundredths = static_cast<uint8_t>(hs % 100);
    set_locked(w);
}

void next_day_locked() {
    if (++g_time.day > days_in(g_time.year, g_time.month)) {
        g_time.day = 1;
        if (++g_time.month > 12) {
            g_time.month = 1;
            ++g_time.year;
        }
    }
}

void host_clock() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replacing the whole state also drops a pending midnight flag and the last host tick count.
    g_time = ClockState{};
    int_hold_timer(false);
}

std::atomic<bool> g_started{false}; // the clock has been set up from the profile
thread_local bool t_read = false;   // this thread read the clock since pc_clock_watched

// The clock a program starts with: the profile's fixed start (TVFC_CLOCK), else the host's.
void start_clock() {
    g_started = true;
    // host_clock takes and releases g_mutex itself, so the lock for set_locked is taken only
    // afterwards.
    host_clock();
    if (const auto& c = plat_profile().clock) {
        PcDateTime w;
        w.year = c->year;
        w.month = c->month;
        w.day = c->day;
        w.hour = c->hour;
        w.minute = c->minute;
        w.second = c->second;
        w.hundredths = c->hundredths;
        std::lock_guard<std::mutex> lock(g_mutex);
        set_locked(w);
    }
}

// Registers during static initialization, so a machine reset runs start_clock again and restores
// the profile's start time.
[[maybe_unused]] const bool g_registered = (machine_reset_register(start_clock), true);
// A program started with a fixed clock has it from its first reading (unless a machine reset
// has set the clock up already).
void ensure_started() {
    // The exchange lets only the first caller go on to start_clock. Without a profile clock
    // nothing needs doing, as the default state already means the host clock.
    if (!g_started.exchange(true) && plat_profile().clock) start_clock();
}

} // namespace

// Leaves the midnight flag and host_last untouched, so it can be called between bios_get_ticks
// calls without losing a midnight.
uint32_t bios_tick_count() {
    ensure_started();
    t_read = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_time.test) return g_time.ticks;
    }
    return host_ticks(host_now());
}

uint32_t bios_get_ticks(bool* midnight) {
    ensure_started();
    t_read = true;
    std::lock_guard<std::mutex> lock(g_mutex);
    uint32_t t;
    bool passed;
    if (g_time.test) {
        t = g_time.ticks;
        passed = g_time.midnight;
        g_time.midnight = false;
    } else {
        t = host_ticks(host_now());
        // Host ticks only fall when the day starts over or the host's time is set back, so a count
        // below the previous call's is taken as midnight: 1573000 followed by 20 reports it.
        passed = g_time.host_wrapped || (g_time.host_last != 0 && t < g_time.host_last);
        g_time.host_wrapped = false;
        g_time.host_last = t;
    }
    if (midnight) *midnight = passed;
    return t;
}

PcDateTime pc_clock_now() {
    ensure_started();
    t_read = true;
    PcDateTime w;
    std::lock_guard<std::mutex> lock(g_mutex);
    uint32_t hs;
    if (g_time.test) {
        w.year = g_time.year;
        w.month = g_time.month;
        w.day = g_time.day;
        // Set to 12:00:00.00, base_h is 4320000; one tick later adds 5 hundredths and two ticks
        // add 10. The bound keeps the hour at 23 or less.
        hs = std::min(g_time.base_h + hundredths_of(g_time.ticks - g_time.base_ticks),
                      HUNDREDTHS_PER_DAY - 1);
    } else {
        HostNow h = host_now();
        w.year = static_cast<uint16_t>(h.local.tm_year + 1900);
        w.month = static_cast<uint8_t>(h.local.tm_mon + 1);
        w.day = static_cast<uint8_t>(h.local.tm_mday);
        hs = host_hundredths(h);
    }
    w.hour = static_cast<uint8_t>(hs / 360000);
    w.minute = static_cast<uint8_t>(hs / 6000 % 60);
    w.second = static_cast<uint8_t>(hs / 100 % 60);
    w.hundredths = static_cast<uint8_t>(hs % 100);
    w.weekday = weekday_of(w.year, w.month, w.day);
    return w;
}

void dos_get_date(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday) {
    dos_enter(0);
    const PcDateTime w = pc_clock_now();
    if (year) *year = w.year;
    if (month) *month = w.month;
    if (day) *day = w.day;
    if (weekday) *weekday = w.weekday;
}

void dos_get_time(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths) {
    dos_enter(0);
    const PcDateTime w = pc_clock_now();
    if (hour) *hour = w.hour;
    if (minute) *minute = w.minute;
    if (second) *second = w.second;
    if (hundredths) *hundredths = w.hundredths;
}

// Reading the mark clears it, and the mark is per thread, so clock readings by a handler on
// another thread don't count.
bool pc_clock_watched() {
    const bool r = t_read;
    t_read = false;
    return r;
}

// Does not set t_read: an idle loop calls this itself, and would otherwise appear to be a program
// watching the clock.
int pc_clock_ms_to_next_tick() {
    ensure_started();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_time.test) return -1;
    }
    const HostNow h = host_now();
    const double seconds = h.local.tm_hour * 3600.0 + h.local.tm_min * 60.0 +
                           std::min(h.local.tm_sec, 59) + static_cast<double>(h.nsec) / 1e9;
    const double ticks = seconds * 1193180.0 / 65536.0;
    const double left = (std::floor(ticks) + 1 - ticks) * TICK_MS;
    // Rounds up so that a wait of this length does not end just before the change. At tick
    // position 10.25, 0.75 of a tick is left, about 41.2 ms, giving 42.
    return static_cast<int>(std::ceil(left));
}

void pc_clock_set(const PcDateTime& when) {
    ensure_started();
    std::lock_guard<std::mutex> lock(g_mutex);
    set_locked(when);
}

void pc_clock_advance(uint32_t ticks) {
    ensure_started();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Happens even for zero ticks, so any call leaves the test clock running.
        start_test_clock_locked();
    }
    for (uint32_t i = 0; i < ticks; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (++g_time.ticks >= TICKS_PER_DAY) {
                // Clearing the base as well makes the time of day restart at exactly 00:00:00.00;
                // a base left from the old day would carry its hundredths over.
                g_time.ticks = g_time.base_ticks = g_time.base_h = 0;
                g_time.midnight = true;
                next_day_locked();
            }
        }
        int_run_tick(); // the handler may read the clock: the lock is not held
    }
}

void pc_clock_host() {
    ensure_started();
    host_clock();
}

bool pc_clock_is_test() {
    ensure_started();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_time.test;
}

void pc_wait_ticks(uint32_t ticks) {
    if (ticks == 0) return;
    if (pc_clock_is_test()) {
        pc_clock_advance(ticks);
        pc_console_flush();
        return;
    }
    using clock = std::chrono::steady_clock;
    // Uses the steady clock, so changing the host's time neither stretches nor cuts the wait.
    const auto end = clock::now() + std::chrono::microseconds(static_cast<int64_t>(
                                        static_cast<double>(ticks) * TICK_MS * 1000.0));
    for (;;) {
        const auto now = clock::now();
        if (now >= end) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // A slice may end early on input, so the loop checks the deadline again. The lower bound
        // of 1 avoids spinning when less than a millisecond is left, which the cast turns into 0.
        pc_console_wait_slice(static_cast<int>(std::clamp<long long>(left, 1, 55)));
    }
    pc_console_flush();
}
