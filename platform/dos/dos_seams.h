// Test seams of the DOS services: drive faults, a space limit, the call count and the call log.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>
#include <vector>

enum DriveFault : int16_t {
    FAULT_NONE = 0,
    FAULT_NOT_READY = 1,       // every DOS call on the drive fails with "drive not ready"
    FAULT_FLOPPY_REMOVED = 2,  // as not ready, and the BIOS probe says the drive is empty
    FAULT_WRITE_PROTECTED = 3, // calls that write fail with "write protect"; only they count
};
// The fault starts after `after_calls` more DOS calls that touch the drive (0 = at once) and
// lasts `lasting` calls (a failing write, a disk taken out and put back), or until cleared (0).
void plat_set_drive_fault(uint16_t drive, DriveFault fault, long after_calls = 0, long lasting = 0);
// Make the drive hold only `bytes` more (writes beyond come back short, free space shrinks);
// a negative value removes the limit.
void plat_set_drive_space(uint16_t drive, long long bytes);
void plat_clear_faults();
// Sends signal `sig` to the program as the nth DOS call from now begins (1 = the next one);
// 0 turns it off. Cleared by plat_clear_faults.
void plat_signal_at_call(long nth, int sig);
// Number of DOS service calls made so far (every function of dosapi.h counts one).
long plat_dos_call_count();

// Call log of the handle transfers, for tests: function 3Fh or 40h, what was asked and done.
struct DosCallRecord {
    uint8_t function;
    int16_t handle;
    uint8_t* seg;
    uint32_t off;
    uint16_t count;
    uint16_t done;
    int16_t error;
};
void plat_call_log_enable(bool on); // also clears the log
const std::vector<DosCallRecord>& plat_call_log();
