// The list files as one store for the run: taken for this run alone, read whole or not at all,
// written back together or not at all.
#pragma once

#include "data/listlock.h"

#include <cstdint>

struct Menu;

// Exit statuses of the store, beside those of the run.
inline constexpr int STATUS_NOT_WRITTEN = 4; // a list file could not be written: old files kept
inline constexpr int STATUS_UNREADABLE = 5;  // a list file or the configuration is there but
                                             // cannot be read: nothing written
inline constexpr int STATUS_IN_USE = 6;      // another run holds the list directory

// Takes the list directory for this run, waiting at most `wait_ticks` for another run to end:
// 0, or STATUS_IN_USE after the message. The lock holds until the process ends. A directory in
// which the lock file cannot be made is used without one (nothing can be written there).
[[nodiscard]] int lists_lock(const char* me, long wait_ticks = LISTS_LOCK_WAIT_TICKS);
// Lets go of the list directory (tests; a run lets go when it ends).
void lists_unlock();

// Loads the application list and the menu file into the registry: 0, or STATUS_UNREADABLE
// (after the message) when one of them is there but could not be read whole.
int lists_load(const char* me, Menu** main_menu, Menu** side_menu);

// Reports a file that is there but cannot be read and gives STATUS_UNREADABLE.
int lists_unreadable(const char* me, const char* path);

// Writes the application list and the menu file, each through a temporary file, and puts both
// in place together (their .bak copies made then): 0, or STATUS_NOT_WRITTEN after the message,
// both old files left as they were.
[[nodiscard]] int lists_store(const char* me, Menu* main_menu, Menu* side_menu);

// A list written during the run (the learned list) could not be written: the run ends with
// STATUS_NOT_WRITTEN where it would have reported success or nothing new.
void lists_note_failure();
int lists_final_status(const char* me, int status);
