// The application list file tvfcexec.lst: entry N is application N of the registry.
#pragma once

#include "data/listfile.h"

#include <cstdint>

// Fills the application table: number of entry lines read, or -1 (cannot open, bad header).
int16_t read_app_list(const char* path);
// Writes identifiers 1..app_count: applications written, or -1 when the file could not be
// written whole (the old file is then kept as it was).
[[nodiscard]] int16_t write_app_list(const char* path);
// The same into the temporary file of `w`, committed but not yet in place (whole_install).
[[nodiscard]] int16_t write_app_list_to(WholeFile* w, const char* path);
