// The normal search of one drive, and the finishing of learned programs found without extension.
#pragma once

#include "data/knownapp.h"

#include <cstdint>

// Walks drive d (1 = A:) from its root: -1 for a number outside 1 to 26, else 0.
int16_t search_drive(int16_t drive);

// After all drives: learned programs found without an extension become applications. 1 when the
// learned file was rewritten, else 0.
int16_t finish_learned();

// Adds an application for a matched record found in `directory` ("c:\WP51\"): 0, or -1 when the
// registry cannot hold it (reported, count unchanged).
int16_t add_application(const KnownApp* record, const char* directory);

// Adds application app_count + 1 with these values; shared by the normal and the name search.
// 0, or -1 after "out of memory in application storage".
int16_t add_found_app(const char* name, const char* program, const char* directory, uint8_t pause,
                      uint16_t memory);
