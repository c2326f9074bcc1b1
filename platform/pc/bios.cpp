// The PC BIOS services the programs read: equipment word, model byte, the DOS version, the disk
// services of the empty-floppy probe, and the device-parameters IOCTL of DOS.
#include "platform/pc/bios.h"

#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<long> g_disk_calls{0};
std::mutex g_disk_mutex;
uint8_t g_last_status = 0; // status of the last disk operation (0040:0041)

enum : uint8_t {
    ST_OK = 0x00,
    ST_BAD_COMMAND = 0x01,
    ST_SECTOR_NOT_FOUND = 0x04,
    ST_MEDIA_CHANGED = 0x06,
    ST_TIMEOUT = 0x80,
};

struct Geometry {
    uint16_t cylinders;
    uint8_t heads;
    uint8_t sectors;
    uint8_t bios_type;   // interrupt 13h function 08h, BL
    uint8_t device_type; // IOCTL device type
    uint8_t media;       // media descriptor byte
    uint16_t root_entries;
    uint16_t fat_sectors;
    uint8_t cluster_sectors;
};

Geometry geometry(FloppyKind k) {
    switch (k) {
    case FLOPPY_KIND_360:
        return {40, 2, 9, 1, 0, 0xFD, 112, 2, 2};
    case FLOPPY_KIND_1200:
        return {80, 2, 15, 2, 1, 0xF9, 224, 7, 1};
    case FLOPPY_KIND_720:
        return {80, 2, 9, 3, 2, 0xF9, 112, 3, 2};
    case FLOPPY_KIND_1440:
        return {80, 2, 18, 4, 7, 0xF0, 224, 9, 1};
    default:
        return {80, 2, 18, 0, 0xFF, 0xF0, 224, 9, 1};
    }
}

// The floppy kind of BIOS drive `dl`, or false when the equipment word has no such drive.
bool floppy_of(uint8_t dl, FloppyKind* kind) {
    const MachineProfile& p = plat_profile();
    if (dl >= p.floppies.size()) return false;
    *kind = p.floppies[dl];
    return true;
}

// The original PC, XT, PCjr and Convertible BIOSes have no "get drive parameters" service.
bool bios_has_drive_params() {
    switch (plat_profile().model_byte) {
    case 0xFF:
    case 0xFE:
    case 0xFD:
    case 0xF9:
        return false;
    default:
        return true;
    }
}

// The disk services' status byte and call count start at zero.
[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                std::lock_guard<std::mutex> lock(g_disk_mutex);
                                                g_last_status = ST_OK;
                                                g_disk_calls = 0;
                                            }),
                                            true);

uint8_t finish(uint8_t status) {
    g_last_status = status;
    return status;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace

uint16_t bios_equipment() {
    const MachineProfile& p = plat_profile();
    uint16_t w = 0;
    if (!p.floppies.empty()) {
        w |= 0x0001;
        w |= static_cast<uint16_t>(((p.floppies.size() - 1) & 3) << 6);
    }
    // Initial video mode: 11b for 80x25 monochrome, 10b for 80x25 colour.
    w |= p.video_mode == 7 ? 0x0030 : 0x0020;
    return w;
}

uint8_t bios_model_byte() {
    return plat_profile().model_byte;
}

void dos_get_version(uint8_t* major, uint8_t* minor) {
    dos_enter(0);
    const MachineProfile& p = plat_profile();
    if (major) *major = static_cast<uint8_t>(p.dos_major);
    if (minor) *minor = static_cast<uint8_t>(p.dos_minor);
}

uint8_t bios_disk_status(uint8_t dl) {
    (void)dl; // the BIOS keeps one status byte for all drives
    std::lock_guard<std::mutex> lock(g_disk_mutex);
    ++g_disk_calls;
    return g_last_status;
}

uint8_t bios_disk_reset(uint8_t dl) {
    (void)dl;
    std::lock_guard<std::mutex> lock(g_disk_mutex);
    ++g_disk_calls;
    return finish(ST_OK);
}

bool bios_disk_verify(uint8_t dl, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count,
                      uint8_t* status) {
    std::lock_guard<std::mutex> lock(g_disk_mutex);
    ++g_disk_calls;
    uint8_t st = ST_OK;
    FloppyKind kind{};
    if (dl & 0x80) {
        // A hard disk: present when C: (80h) or the next drives have folders.
        uint16_t drive = static_cast<uint16_t>(3 + (dl & 0x7F));
        if (drive > 26 || fs_drive_state(drive) != DRIVE_READY) st = ST_TIMEOUT;
    } else if (!floppy_of(dl, &kind)) {
        st = ST_TIMEOUT; // no drive answers
    } else {
        uint16_t drive = static_cast<uint16_t>(dl + 1);
        Geometry g = geometry(kind);
        if (!fs_floppy_ready(drive) || dos_floppy_removed(drive))
            st = ST_TIMEOUT; // no disk in the drive
        else if (fs_take_change_line(drive))
            st = ST_MEDIA_CHANGED; // the first access after a disk change
        else if (count == 0 || sector == 0 || sector + count - 1 > g.sectors || head >= g.heads ||
                 cylinder >= g.cylinders)
            st = ST_SECTOR_NOT_FOUND;
    }
    if (status) *status = finish(st);
    return st != ST_OK;
}

bool bios_drive_params(uint8_t dl, uint8_t* drive_type, uint8_t* status) {
    std::lock_guard<std::mutex> lock(g_disk_mutex);
    ++g_disk_calls;
    FloppyKind kind{};
    uint8_t st = ST_OK;
    if (!bios_has_drive_params() || (dl & 0x80) || !floppy_of(dl, &kind)) {
        st = ST_BAD_COMMAND;
    } else if (drive_type) {
        *drive_type = geometry(kind).bios_type;
    }
    if (status) *status = finish(st);
    return st != ST_OK;
}

int16_t dos_ioctl_get_device_params(uint8_t drive, uint8_t* block, std::size_t block_size) {
    const MachineProfile& p = plat_profile();
    if (drive == 0) drive = static_cast<uint8_t>(fs_current_drive());
    if (int16_t e = dos_enter(drive, DISK_NONE)) return dos_fail(e);
    // Generic IOCTL for block devices came with DOS 3.20.
    if (p.dos_major * 100 + p.dos_minor < 320) return dos_fail(DOSERR_BAD_FUNCTION);
    if (drive < 1 || drive > 26) return dos_fail(DOSERR_INVALID_DRIVE);
    if (!block || block_size < 2) return dos_fail(DOSERR_INVALID_DATA);
    uint8_t out[38] = {};
    out[0] = block[0];
    if (drive <= p.floppies.size()) {
        // The driver answers from its defaults: no disk needs to be in the drive.
        FloppyKind kind = p.floppies[drive - 1];
        Geometry g = geometry(kind);
        if (g.device_type == 0xFF) return dos_fail(DOSERR_BAD_FUNCTION);
        uint16_t total = static_cast<uint16_t>(g.cylinders * g.heads * g.sectors);
        out[1] = g.device_type;
        put16(out + 2, 0x0002); // removable media, change line present
        put16(out + 4, g.cylinders);
        out[6] = 0;
        put16(out + 7, 512);        // BPB: bytes per sector
        out[9] = g.cluster_sectors; // sectors per cluster
        put16(out + 10, 1);         // reserved sectors
        out[12] = 2;                // FATs
        put16(out + 13, g.root_entries);
        put16(out + 15, total);
        out[17] = g.media;
        put16(out + 18, g.fat_sectors);
        put16(out + 20, g.sectors);
        put16(out + 22, g.heads);
    } else {
        if (fs_drive_state(drive) == DRIVE_ABSENT) return dos_fail(DOSERR_INVALID_DRIVE);
        out[1] = 5;             // fixed disk
        put16(out + 2, 0x0001); // not removable
        out[17] = 0xF8;
        put16(out + 7, 512);
    }
    std::memcpy(block, out, std::min(block_size, sizeof out));
    return DOSERR_OK;
}

long bios_disk_call_count() {
    return g_disk_calls;
}

void bios_disk_call_count_reset() {
    g_disk_calls = 0;
}
