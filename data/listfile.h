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

// The list files' names in the list folder (FC_ETC).
inline constexpr const char* APP_LIST_NAME = "tvfcexec.lst";
inline constexpr const char* MENU_FILE_NAME = "tvfcmenu.lst";
inline constexpr const char* LEARNED_FILE_NAME = "tvfctch.lst";

inline constexpr const char* APP_FILE_HEADER = "Ferncast DOS Tovanel Application File, Version";
inline constexpr const char* MENU_FILE_HEADER = "Ferncast DOS Tovanel Menu File, Version";
inline constexpr const char* LEARNED_FILE_HEADER =
    "Ferncast DOS Tovanel Learned Application File, Version";
inline constexpr int16_t LIST_FILE_VERSION = 1;

// Entry lines are read into buffers of this size: a line of at most LIST_LINE_MAX characters,
// its line end and the terminator. The writers write no longer line, and a longer one read
// makes the file unreadable, so that what one program writes every program reads back whole.
inline constexpr int LIST_LINE_SIZE = 4096;
inline constexpr int LIST_LINE_MAX = LIST_LINE_SIZE - 2;
// Longest text a quoted string token may hold; a longer one is cut to this length.
inline constexpr int LIST_STRING_MAX = 99;

// Token readers: skip spaces, read, leave *cursor just after what was consumed. 0 or -1.
int16_t read_int(const char** cursor, int16_t* dest);
// *dest owns a far-heap copy, or null. No memory for the copy: -1, and the file being read no
// longer counts as read whole (list_read_state).
int16_t read_string(const char** cursor, char** dest);
int16_t read_bool(const char** cursor, uint8_t* dest);

// Reads one line into buf (LIST_LINE_SIZE bytes): 0, -1 at end of file, 1 on a read error. A
// line holding a carriage return of its own (a file whose lines end in CR only reads as one
// giant line) or longer than LIST_LINE_MAX is not a line of a list file: it counts as a read
// error, the file as unreadable.
int16_t list_read_line(DosStream* file, char* buf);

// How the last list-file read ended. A file that is there but cannot be read whole (it cannot be
// opened, a read fails, its header is wrong, a line is not a line, it holds more entries than
// identifiers can number) must not be replaced by a list without its entries.
enum ListReadState : int16_t {
    LIST_READ_WHOLE = 0,      // read (an empty file holds nothing to lose)
    LIST_READ_MISSING = 1,    // no such file: an empty list
    LIST_READ_UNREADABLE = 2, // there, but not read whole
};
ListReadState list_read_state();
void list_set_read_state(ListReadState state);
// The state after a failed open: missing for "file/path not found", else unreadable.
void list_note_open_failure();

// Reads and checks the header line: 0 right, -1 end of file, 1 read error, 2 unknown type,
// 3 wrong header string, 4 wrong version.
int16_t header_check(DosStream* file, int16_t file_type, char* line);

// Token writers: 0, or -1 when the write fails.
[[nodiscard]] int16_t write_int(DosStream* file, int16_t value);
// An unsigned 16-bit value (memory, sizes): 0 to 65535, the range read_int takes in.
[[nodiscard]] int16_t write_uint(DosStream* file, uint16_t value);
// NULL for a null string; a text is written cut to LIST_STRING_MAX, as it is read back.
[[nodiscard]] int16_t write_string(DosStream* file, const char* value);
// The characters write_string writes for `value`.
std::size_t written_string_size(const char* value);
[[nodiscard]] int16_t write_bool(DosStream* file, int value);
[[nodiscard]] int16_t write_app_ref(DosStream* file, int16_t id);
[[nodiscard]] int16_t write_menu_ref(DosStream* file, int16_t id);

// Renames an existing file to its .bak name: 0; -1 when the old backup cannot be deleted and -2
// when the file cannot be renamed, both for access denied (printed on the error stream).
[[nodiscard]] int16_t backup_file(const char* path);

// ---- Files written whole ----------------------------------------------------------------------
// A list file or the configuration is never rewritten in place: the new text goes to a temporary
// file beside it (the name with the extension ".$$$"), is committed to the disk and renamed to
// its ready name (".new"), and only then takes the file's place, the old file becoming its .bak.
// A write that fails leaves the old files as they were.
struct WholeFile {
    std::string path;            // the file as it is named
    std::string temp;            // the temporary file beside it (its ready name once finished)
    DosStream* stream = nullptr; // open between whole_open and whole_finish
    bool backup = true;          // the old file becomes the .bak
    bool ready = false;          // written and committed, not yet in place
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile(); // a temporary file not put in place is removed
};

// The temporary name of a file: "C:\X\tvfcexec.lst" gives "C:\X\tvfcexec.$$$"; the ready name,
// which only a complete and committed file bears, "C:\X\tvfcexec.new".
std::string whole_temp_name(const std::string& path);
std::string whole_ready_name(const std::string& path);
// Creates the temporary file for writing (text mode): its stream, or null (errno set).
[[nodiscard]] DosStream* whole_open(WholeFile* w, const char* path, bool backup);
// Flushes, commits and closes the temporary file and gives it the ready name: 0 when every byte
// is on the disk; otherwise the DOS error, and the temporary file is removed.
[[nodiscard]] int16_t whole_finish(WholeFile* w);
// Drops the temporary file (a write went wrong).
void whole_discard(WholeFile* w);
// Puts finished files in place, each old file becoming its .bak, as one step that a signal does
// not cut: either all take their places or (as far as the disk allows) none. 0, or the index + 1
// of the file that could not be put in place (errno set).
[[nodiscard]] int16_t whole_install(WholeFile* const* files, int count);
[[nodiscard]] int16_t whole_install(WholeFile* file);
// Finishes or undoes an install of this set of files that was cut short (the drive went away,
// the program was killed): a file missing beside its ready new file. When the rest of the set
// is in place the cut files take their places too; otherwise the old files come back from their
// .bak copies. 0 when there was nothing to do, 1 when the set was put right, -1 when DOS refused.
int16_t whole_recover(const std::string* paths, int count);
