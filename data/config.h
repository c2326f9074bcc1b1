// The configuration file tvfc.cfg: seven positional lines.
#pragma once

#include <cstdint>

struct Settings {
    char* FC_ETC;           // directory of the list files, ending in a backslash
    char* FC_BIN;           // directory of the programs, ending in a backslash
    char* FC_USER;          // the user's name
    int16_t FC_COLOR;       // colour scheme, at least 1
    int16_t FC_USE_DRAWER;  // 0: "Directory" words, else "Drawer" words
    int16_t FC_DELETE_MASK; // stored and written back only
    int16_t FC_USE_FOLDER;  // selects folder variants of help topics
};

// The process-wide settings and the path every write goes to (far-heap strings or null).
extern Settings settings;
extern char* config_path;

inline constexpr const char* CONFIG_FILE_NAME = "tvfc.cfg";
inline constexpr const char* CONFIG_DEFAULT_DIR = "C:\\Ferncast\\";

// Locates and reads the file, or creates it with defaults: 0 found and read, -3 found but not
// readable, 1 created, -2 could not be created.
int16_t config_start();
// Full path of a readable file of that name (far heap), or null.
char* config_locate(const char* name);
// Reads the file at config_path into settings: 0, or -1 when it cannot be opened.
int16_t config_read();
// Writes settings to config_path and makes the file hidden: 0, or -1 when it cannot be created.
[[nodiscard]] int16_t config_write();
// Sets config_path to a copy of path (null clears it): 0, or -1 when memory runs out.
[[nodiscard]] int16_t config_set_path(const char* path);
// Releases the strings and returns settings and the path to their initial values.
void config_reset();

// The program's own DOS path used by the locate order; by default what DOS reports for the
// running program. A program or test may set it (null: back to the default, "": unknown).
void config_set_program_path(const char* path);

// Directory vocabulary for the current FC_USE_DRAWER.
const char* dir_word();
const char* dirs_word();
const char* subdir_word();
const char* subdir_short_word();
const char* folder_word();
