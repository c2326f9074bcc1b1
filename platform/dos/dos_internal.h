// Shared state of the DOS services inside platform/: error recording, call counting, test faults.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>

// Records a failed call: sets the extended error, _doserrno and errno (mapped). Returns the code.
int16_t dos_fail(int16_t dos_error);
// Sets only errno (argument errors found by the run-time library before any DOS call).
void dos_fail_rt(int16_t rt_error);

// Counts one DOS call touching `drive` (1-based; 0 when no drive is involved) and applies the
// test faults: returns DOSERR_NOT_READY when the drive is faulted, else 0.
int16_t dos_enter(uint16_t drive);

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
