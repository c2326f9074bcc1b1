// What stands behind each drive letter, the DOS version and the class of machine.
#pragma once

#include <cstdint>
#include <vector>

// Class of a drive number 1 (A:) to 26 (Z:). Callers test membership, never the order.
using DriveClass = int16_t;
enum : int16_t {
    DRIVE_NONE = 0,
    FLOPPY_UNKNOWN = 9,
    FLOPPY_360K = 11,
    FLOPPY_1200K = 31,
    FLOPPY_720K = 41,
    FLOPPY_1440K = 51,
    LOCAL_HARD_DISK = 101,
    NETWORK_DRIVE = 201,
};

// Room for the DOS device parameter block of get_device_params.
constexpr int DEVICE_PARAMS_SIZE = 64;

// DOS version as major * 100 + minor (3.30 is 330); DOS 1.x (major 0 or 1) gives 100.
int16_t get_dos_version();
// Machine class from the BIOS model byte: 30 or more has the AT disk services, 20 or less is a
// PC or XT class machine.
int16_t machine_class();
// Floppy drives in the BIOS equipment word, 0 to 4.
int16_t floppy_count();
// The DriveClass of floppy drive d, DRIVE_NONE when d is not a floppy drive.
DriveClass floppy_drive_type(int16_t d);
// DOS device parameters of drive d into `block` (DEVICE_PARAMS_SIZE bytes; byte 0 special
// functions in, byte 1 device type out): 0, -2 when d is not 1 or 2, -3 when DOS fails,
// -1 for a null block.
int16_t get_device_params(int16_t d, uint8_t* block);
// The DriveClass of drive d.
DriveClass classify_drive(int16_t d);
// The drives an application search runs over, in drive order: every local hard disk and the
// first network drive.
std::vector<int16_t> search_drives();
