// Timed waits: the console is brought up to date first, then time passes.
#include "widgets/wait.h"

#include "platform/pc/console.h"

#include <chrono>
#include <thread>

void wait_milliseconds(long ms) {
    if (ms <= 0) return;
    console_flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void wait_ticks(uint16_t ticks) {
    // 65536 / 1193180 seconds a tick.
    wait_milliseconds((long(ticks) * 65536L * 1000L + 1193179L) / 1193180L);
}
