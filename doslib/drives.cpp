// Drive classification from the BIOS equipment word, the DOS device parameters, the BIOS drive
// parameters and the DOS free-space query. Nothing is cached: every call asks again.
#include "doslib/drives.h"

#include "platform/dos/dosapi.h"
#include "platform/pc/bios.h"

#include <cstring>

int16_t get_dos_version() {
    uint8_t major = 0, minor = 0;
    dos_get_version(&major, &minor);
    if (major <= 1) return 100;
    return static_cast<int16_t>(major * 100 + minor);
}

int16_t machine_class() {
    switch (bios_model_byte()) {
    case 0xFF:
        return 10; // PC
    case 0xFE:
    case 0xFB:
        return 20; // XT
    case 0xFD:
        return 12; // PCjr
    case 0xFC:
        return 30; // AT
    case 0xFA:
        return 52; // PS/2 Model 30
    case 0xF9:
        return 14; // PC Convertible
    case 0xF8:
        return 70; // PS/2 Model 80
    default:
        return get_dos_version() < 300 ? 10 : 30;
    }
}

int16_t floppy_count() {
    uint16_t eq = bios_equipment();
    if (!(eq & 1)) return 0;
    return static_cast<int16_t>(((eq >> 6) & 3) + 1);
}

int16_t get_device_params(int16_t d, uint8_t* block) {
    if (d != 1 && d != 2) return -2;
    if (!block) return -1;
    if (dos_ioctl_get_device_params(static_cast<uint8_t>(d), block, DEVICE_PARAMS_SIZE) !=
        DOSERR_OK) {
        if (get_dos_version() >= 300) rt_set_doserrno(dos_extended_error());
        return -3;
    }
    return 0;
}

DriveClass floppy_drive_type(int16_t d) {
    if (d < 1 || d > floppy_count()) return DRIVE_NONE;
    if (get_dos_version() >= 320) {
        uint8_t block[DEVICE_PARAMS_SIZE];
        std::memset(block, 0, sizeof block);
        if (get_device_params(d, block) == 0) {
            switch (block[1]) {
            case 0:
                return FLOPPY_360K;
            case 1:
                return FLOPPY_1200K;
            case 2:
                return FLOPPY_720K;
            case 7:
                return FLOPPY_1440K;
            default:
                break;
            }
        }
    }
    // A PC or XT class machine is taken to have 360 KB drives only.
    if (machine_class() < 30) return FLOPPY_360K;
    uint8_t type = 0, status = 0;
    if (bios_drive_params(static_cast<uint8_t>(d - 1), &type, &status)) return FLOPPY_UNKNOWN;
    switch (type) {
    case 1:
        return FLOPPY_360K;
    case 2:
        return FLOPPY_1200K;
    case 3:
        return FLOPPY_720K;
    case 4:
        return FLOPPY_1440K;
    default:
        return FLOPPY_UNKNOWN;
    }
}

DriveClass classify_drive(int16_t d) {
    if (d < 1 || d > 26) return DRIVE_NONE;
    if (d <= floppy_count()) return floppy_drive_type(d);
    if (d == 1 || d == 2) return DRIVE_NONE; // a floppy letter without a floppy drive
    DiskFree f{};
    dos_get_free_space(static_cast<uint16_t>(d), &f);
    if (f.sectors_per_cluster == 0xFFFF) return DRIVE_NONE;
    return d == 3 ? LOCAL_HARD_DISK : NETWORK_DRIVE;
}

std::vector<int16_t> search_drives() {
    std::vector<int16_t> drives;
    bool network_done = false;
    for (int16_t d = 3; d <= 26; ++d) {
        const DriveClass k = classify_drive(d);
        if (k == LOCAL_HARD_DISK || (k == NETWORK_DRIVE && !network_done)) drives.push_back(d);
        if (k == NETWORK_DRIVE) network_done = true;
    }
    return drives;
}
