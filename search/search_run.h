// Run-wide state of the search tool and its own output routines.
#pragma once

#include <cstdint>
#include <string>

// Set by -s: from then on nothing is printed through the routines below or error_report.
bool search_quiet();
void search_set_quiet(bool quiet);

// The tool's error_report handler, registered at start-up: the report on the error stream (as
// printable characters) unless quiet.
int16_t search_error_report(const char* format, const char* argument);

// The list directory (FC_ETC, or "" for the current directory); file names are appended to it.
const char* search_list_dir();
void search_set_list_dir(const char* dir);
// The list directory followed by a file name, e.g. list_path("tvfcexec.lst").
std::string list_path(const char* file_name);

// Progress and results on the standard output, errors on the standard error; both silenced by
// quiet and flushed at once.
void search_out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void search_err(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends the process; DOS reports the low eight bits of `result` to the parent (-12 is 244).
[[noreturn]] void search_exit(int result);
