// The application list file tvfcexec.lst: entry N is application N of the registry.
#pragma once

#include <cstdint>

inline constexpr const char* APP_LIST_NAME = "tvfcexec.lst";

// Fills the application table: number of entry lines read, or -1 (cannot open, bad header).
int16_t read_app_list(const char* path);
// Writes identifiers 1..app_count: applications written without error, or -1 (cannot create).
int16_t write_app_list(const char* path);
