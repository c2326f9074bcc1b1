// Shared state of the DOS services inside platform/: error recording, call counting, test faults.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Records a failed call: sets the extended error, _doserrno and errno (mapped). Returns the code.
int16_t dos_fail(int16_t dos_error);
// Sets only errno (argument errors found by the run-time library before any DOS call).
void dos_fail_rt(int16_t rt_error);

// What a DOS call does with the disk in its drive.
enum DiskAccess : uint8_t {
    DISK_NONE,  // nothing (current drive and directory, device parameters, closing)
    DISK_READ,  // reads it: the disk must be in the drive
    DISK_WRITE, // writes it: the disk must also not be write-protected
};
// Counts one DOS call touching `drive` (1-based; 0 when no drive is involved). A device error
// (the test faults, no disk in a floppy drive, a write-protected disk) is a critical error: the
// handler at interrupt 24h is asked, and the call is retried or fails with the DOS error
// returned here (0 when the drive answers). `data`: the call moves file data (a read or write of
// a handle), else it works on the directory.
int16_t dos_enter(uint16_t drive, DiskAccess access = DISK_READ, bool data = false);

// How many of the next `want` such calls would meet no device error and no test signal, found
// without counting them: a run of calls the host can do at once. dos_enter_count then counts the
// ones made, as that many dos_enter calls that passed would have.
long dos_enter_clear(uint16_t drive, DiskAccess access, long want);
void dos_enter_count(uint16_t drive, DiskAccess access, long calls);

// Raises a critical error for `drive` (DOSERR_NOT_READY, DOSERR_WRITE_PROTECT,
// DOSERR_WRONG_DISK or DOSERR_GENERAL_FAILURE) through the dispatch the PC side installs: the
// handler at interrupt 24h is asked. True: retry the operation; false: fail it. Without a
// dispatch (a program that never touches the vector table) the call fails.
bool dos_critical_error(uint16_t drive, int16_t dos_error, bool writing, bool data_area);
using CriticalDispatch = bool (*)(uint16_t drive, int16_t dos_error, bool writing, bool data_area);
void dos_set_critical_dispatch(CriticalDispatch dispatch);

// True while the floppy of `drive` is removed by the test seam.
bool dos_floppy_removed(uint16_t drive);

// Space limit of the test seam: bytes still allowed on the drive, or -1 for no limit.
long long dos_space_left(uint16_t drive);
void dos_space_consume(uint16_t drive, long long bytes);

// Maps a host errno of a failed file or directory call to DOS's error (access denied when DOS
// has no closer meaning).
int16_t dos_error_from_host(int err);

// Maps a DOS error code to the run-time library's errno.
int16_t dos_error_to_rt(int16_t dos_error);

// The environment a child program is given: the caller's, with the drive folders and the screen
// dump as absolute host paths.
std::vector<std::string> exec_child_environment();
// Lends the terminal to a child (the standard streams flushed first), and takes it back.
void exec_lend_terminal();
void exec_take_back_terminal();
// Starts a host program with the terminal lent to it and waits, as dos_spawn_wait does (the
// child's status then also in dos_last_child_status): its exit status, or -1 with the DOS error
// recorded. `ended` runs once the child has ended, before the terminal is taken back.
int exec_spawn_and_wait(const std::string& host, char* const argv[], char* const envp[],
                        const std::function<void()>& ended = {});
