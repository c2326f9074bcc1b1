// DOS date service (interrupt 21h function 2Ah) from the host's local clock.
#pragma once

#include <cstdint>

// Year 1980..2099, month 1..12, day 1..31, weekday 0 = Sunday .. 6 = Saturday.
void dos_get_date(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday);
