// The list files' common convention: header line, space-separated tokens, line reading, backup.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>
#include <string>

enum ListFileType : int16_t {
    LIST_APPLICATIONS = 1, // tvfcexec.lst
    LIST_MENUS = 2,        // tvfcmenu.lst
    LIST_LEARNED = 3,      // tvfctch.lst
};

inline constexpr const char* APP_FILE_HEADER = "Ferncast DOS Tovanel Application File, Version";
inline constexpr const char* MENU_FILE_HEADER = "Ferncast DOS Tovanel Menu File, Version";
inline constexpr const char* LEARNED_FILE_HEADER =
    "Ferncast DOS Tovanel Learned Application File, Version";
inline constexpr int16_t LIST_FILE_VERSION = 1;

// Entry lines are read into buffers of this size (at most 511 characters of a line per read).
inline constexpr int LIST_LINE_SIZE = 512;
// Longest text a quoted string token may hold; a longer one is cut to this length.
inline constexpr int LIST_STRING_MAX = 99;

// Token readers: skip spaces, read, leave *cursor just after what was consumed. 0 or -1.
int16_t read_int(const char** cursor, int16_t* dest);
int16_t read_string(const char** cursor, char** dest); // *dest owns a far-heap copy, or null
int16_t read_bool(const char** cursor, uint8_t* dest);

// Reads one line into buf (LIST_LINE_SIZE bytes): 0, -1 at end of file, 1 on a read error.
int16_t list_read_line(DosStream* file, char* buf);

// Reads and checks the header line: 0 right, -1 end of file, 1 read error, 2 unknown type,
// 3 wrong header string, 4 wrong version.
int16_t header_check(DosStream* file, int16_t file_type, char* line);

// Token writers: 0, or -1 when the write fails.
int16_t write_int(DosStream* file, int16_t value);
int16_t write_string(DosStream* file, const char* value); // NULL for a null string
int16_t write_bool(DosStream* file, int value);
int16_t write_app_ref(DosStream* file, int16_t id);
int16_t write_menu_ref(DosStream* file, int16_t id);

// Renames an existing file to its .bak name: 0; -1 when the old backup cannot be deleted and -2
// when the file cannot be renamed, both for access denied (printed on the error stream).
int16_t backup_file(const char* path);

// Doubles every '%' so that a text can be embedded in a report format (error_report).
std::string report_escape(const char* text);
