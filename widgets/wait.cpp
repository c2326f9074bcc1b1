// Timed waits: the platform's, which keep the screen presented and never wait for a key.
#include "widgets/wait.h"

#include "platform/pc/clock.h"

#include <cmath>

void wait_ticks(uint16_t ticks) {
    pc_wait_ticks(ticks);
}

void wait_milliseconds(long ms) {
    if (ms <= 0) return;
    pc_wait_ticks(static_cast<uint32_t>(std::ceil(static_cast<double>(ms) / TICK_MS)));
}
