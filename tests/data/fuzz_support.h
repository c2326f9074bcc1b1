// Shared harness of the list-file fuzz targets: a scratch drive C: and the input written to it.
#pragma once

#include "data/error_report.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {
// Reports are formatted (the formatter is part of what runs) and dropped.
inline int16_t drop_report(const char* format, const char* argument) {
    volatile std::size_t n = error_report_text(format, argument, "sys").size();
    (void)n;
    return 0;
}

inline std::string& drive_dir() {
    static std::string dir;
    return dir;
}

inline void remove_drive() {
    std::error_code ec;
    std::filesystem::remove_all(drive_dir(), ec);
}

// Drive C: is a fresh temporary folder for the whole run.
inline void init_drive() {
    error_report_set_handler(drop_report);
    std::string t = (std::filesystem::temp_directory_path() / "tvfcfuzzXXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    drive_dir() = t;
    setenv("TVFC_DRIVE_C", t.c_str(), 1);
    setenv("TVFC_FLOPPIES", "", 1);
    setenv("TVFC_SCREEN", "none", 1);
    machine_reset();
    dos_chdir("C:\\");
    std::atexit(remove_drive);
}

// Writes the input unchanged (binary) to a DOS file, to be read back in text mode.
inline void put_file(const char* path, const uint8_t* data, std::size_t size) {
    DosStreamPtr f(dos_fopen(path, "wb"));
    if (!f) std::abort();
    if (size && dos_fwrite(data, 1, size, f.get()) != size) std::abort();
    if (dos_fclose(f.release()) != 0) std::abort();
}
} // namespace fuzz
