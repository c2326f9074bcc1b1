// The record shared by the built-in known-application table and the learned-application list.
#pragma once

#include <cstdint>

// One directory in which a learned program given without an extension was found, newest first.
// Nodes and their directory strings come from the far heap and belong to the search tool.
struct FoundDir {
    FoundDir* next;
    char* directory;
};

// Program-file kinds of found_dirs: .exe, .com, anything else (.bat).
enum : int16_t { PROGRAM_KIND_EXE = 0, PROGRAM_KIND_COM = 1, PROGRAM_KIND_OTHER = 2 };

struct KnownApp {
    int16_t id;        // entry number in the built-in table; 0 for learned records
    char* name;        // title shown in menus
    char* program;     // program file name, with extension (a learned one may lack it)
    uint8_t pause;     // copied to AppRecord::pause
    uint16_t memory;   // kilobytes, copied to AppRecord::memory
    uint16_t min_size; // accepted program size range, kilobytes (size / 1024), 0 to 65535
    uint16_t max_size;
    FoundDir* found_dirs[3]; // by program-file kind
    KnownApp* next;          // next record of the learned list
    KnownApp* chain_next;    // next record in the same search-index bucket
};

// A record read from the learned-application file.
using LearnedApp = KnownApp;
