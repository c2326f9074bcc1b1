// Timed waits of the widgets: the screen stays presented, and no key is waited for.
#pragma once

#include <cstdint>

void wait_ticks(uint16_t ticks);
void wait_milliseconds(long ms);
