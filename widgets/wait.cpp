// Timed waits: the platform's, which keep the screen presented and are never a key wait.
#include "widgets/wait.h"

#include "platform/pc/clock.h"

void wait_milliseconds(long ms) {
    if (ms <= 0) return;
    // Whole timer ticks, as the PC's clock counts time: 65536 / 1193180 seconds a tick.
    pc_wait_ticks(static_cast<uint32_t>((ms * 1193180L + 65536L * 1000L - 1) / (65536L * 1000L)));
}

void wait_ticks(uint16_t ticks) {
    pc_wait_ticks(ticks);
}
