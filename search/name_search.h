// The name search (-n title program): every copy of one program file not yet listed.
#pragma once

#include <cstdint>

// Walks drive d looking for `program` (with or without extension) and adds each new copy under
// `title`: -1 for a drive number outside 1 to 26, else 0.
int16_t name_search_drive(int16_t drive, const char* program, const char* title);
