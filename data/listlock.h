// The list directory's lock: one writer at a time, from reading the lists it changes to its last
// rename. Every program that changes the lists (the search tool, the menu shell, the installer)
// takes it; a run put right after being cut short (whole_recover) is only put right under it.
#pragma once

#include <cstdint>
#include <string>

// The lock file in the list directory, beside the lists (a region lock on its first byte).
inline constexpr const char* LISTS_LOCK_NAME = "tvfc.lck";
// How long a program waits for another to let go of the list directory, in timer ticks.
inline constexpr long LISTS_LOCK_WAIT_TICKS = 91; // about five seconds

// Takes the lock of `dir` (ending in a backslash, or "" for the current directory), waiting at
// most `wait_ticks` for another program to let go: 0, or -1 when another still holds it. A
// directory in which the lock file cannot be made, or a machine without SHARE, is used without
// one (nothing can be written there, nor held against us). Taking it again while held is 0.
[[nodiscard]] int16_t listlock_take(const std::string& dir,
                                    long wait_ticks = LISTS_LOCK_WAIT_TICKS);
// Lets go (closing the handle lets go of its lock); nothing when it is not held.
void listlock_release();
// Whether this program holds the lock of the folder that holds `path`.
bool listlock_held_for_file(const std::string& path);
// Whether another program holds the lock of the folder that holds `path` now.
bool listlock_other_holds_file(const std::string& path);

// Holds the lock for a scope: taken by the constructor (ok() tells), let go by the destructor
// when this scope took it.
class ListLock {
  public:
    explicit ListLock(const std::string& dir, long wait_ticks = LISTS_LOCK_WAIT_TICKS);
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    bool took_ = false;
};

// Puts right a change of the lists of `dir` that was cut short (the application list and the
// menu file as one set, the learned list alone), before they are read. Run under the lock.
void lists_recover(const std::string& dir);

// What a list file held when it was read: changed on the disk since, it is read again before
// anything is saved over it.
struct ListStamp {
    bool there = false;
    int32_t size = 0;
    uint64_t hash = 0;
    bool operator==(const ListStamp&) const = default;
};
// The stamp of the file as it is now; a file that cannot be read whole gets one that matches no
// file read before (there, size -1).
ListStamp list_stamp(const std::string& path);
