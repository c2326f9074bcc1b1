// The built-in table of known applications: 360 records, 0 and 359 the sentinels (id -1).
#pragma once

#include "data/knownapp.h"

#include <cstdint>

inline constexpr int16_t KNOWN_TABLE_SIZE = 360;

// The record at `index` (0 to 359), or null outside the table. Titles and program names stay
// scrambled until the search data unscrambles them (once a run).
KnownApp* known_app(int16_t index);
