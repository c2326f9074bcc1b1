// BIOS services from the machine profile: equipment word, model byte, DOS version, the disk
// services of the empty-floppy probe and the device-parameters IOCTL.
#include "files_fixture.h"
#include "platform/dos/dos_seams.h"

#include "platform/pc/bios.h"

namespace {

using BiosDiskTest = FilesTest;

// The expected words follow the interrupt 11h layout: bit 0 says there is a floppy drive, bits 4
// and 5 give the starting video mode (0x20 for 80-column colour, 0x30 for mono), and bits 6 and 7
// hold the number of drives less one. "360,1200" with mode 7 is 0x01 + 0x30 + 0x40 = 0x71, and
// three drives in colour are 0x01 + 0x20 + 0x80 = 0xA1. A drive of unknown type still counts as a
// drive.
TEST_F(BiosDiskTest, EquipmentWordFromFloppiesAndVideoMode) {
    struct Case {
        const char* floppies;
        const char* video;
        uint16_t word;
    } cases[] = {
        {"", "3", 0x0020},
        {"1440", "3", 0x0021},
        {"360,1200", "7", 0x0071},
        {"720,720,1440", nullptr, 0x00A1},
        {"1440,1440,360,360", "3", 0x00E1},
        {"unknown", "0", 0x0021},
    };
    for (const Case& c : cases) {
        profile({{"TVFC_FLOPPIES", c.floppies}, {"TVFC_VIDEO_MODE", c.video}});
        EXPECT_EQ(bios_equipment(), c.word) << c.floppies;
    }
    // Null takes the variable away, which is not the same as the empty list in the first case:
    // that one means no drives at all and gives 0x0020.
    profile({{"TVFC_FLOPPIES", nullptr}});
    EXPECT_EQ(bios_equipment(), 0x0021) << "one 1.44 MB drive by default";
}

TEST_F(BiosDiskTest, ModelByteAndDosVersion) {
    uint8_t major = 0, minor = 0;
    dos_get_version(&major, &minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);
    EXPECT_EQ(bios_model_byte(), 0xFC);
    // The minor version is in hundredths, as DOS reports it, so "3.3" reads as 3.30 and gives 30,
    // not 3. The model byte is hexadecimal in either letter case.
    profile({{"TVFC_DOS_VERSION", "3.3"}, {"TVFC_MACHINE_MODEL", "fe"}});
    dos_get_version(&major, &minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 30);
    EXPECT_EQ(bios_model_byte(), 0xFE);
    // Values that are no numbers keep the defaults instead of making a DOS 0.0 or mode 0 machine.
    profile(
        {{"TVFC_DOS_VERSION", "six"}, {"TVFC_MACHINE_MODEL", "xt"}, {"TVFC_VIDEO_MODE", "mono"}});
    // Both variables still hold 3 and 30 here, so 6 and 22 can only come from this call.
    dos_get_version(&major, &minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);
    EXPECT_EQ(bios_model_byte(), 0xFC);
    EXPECT_EQ(plat_profile().video_mode, 3);
}

// These calls return true for failure, like the carry flag. The status bytes are the BIOS ones:
// 0x80 for a drive that does not answer, 0x04 for a sector not found.
TEST_F(BiosDiskTest, VerifyTellsAnEmptyDriveFromADiskInIt) {
    drive('A', "floppy-a");
    profile({{"TVFC_FLOPPIES", "1440,720"}}); // B: has no folder: no disk
    // The odd starting value shows that a success stores 0x00 and does not just leave the byte
    // alone.
    uint8_t st = 0xEE;
    EXPECT_FALSE(bios_disk_verify(0, 0, 0, 2, 1, &st));
    EXPECT_EQ(st, 0x00);
    EXPECT_EQ(bios_disk_status(0), 0x00);
    EXPECT_TRUE(bios_disk_verify(1, 0, 0, 2, 1, &st));
    EXPECT_EQ(st, 0x80);
    EXPECT_EQ(bios_disk_status(1), 0x80) << "the status of the last operation";
    EXPECT_EQ(bios_disk_reset(1), 0x00);
    EXPECT_EQ(bios_disk_status(1), 0x00);
    EXPECT_TRUE(bios_disk_verify(2, 0, 0, 2, 1, &st)) << "no third drive";
    EXPECT_EQ(st, 0x80);
    // Sector numbers start at 1, so 18 is the last one on the track and 19 the first that must
    // fail.
    EXPECT_TRUE(bios_disk_verify(0, 0, 0, 19, 1, &st)) << "a 1.44 MB track has 18 sectors";
    EXPECT_EQ(st, 0x04);

    // Taking the disk out in the middle of work: the BIOS sees it at once.
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED);
    // The fault seam counts drives from 1 and the BIOS from 0, so fault drive 1 and BIOS drive 0
    // are both A:.
    EXPECT_TRUE(bios_disk_verify(0, 0, 0, 2, 1, &st));
    EXPECT_EQ(st, 0x80);
    // A drive that is only "not ready" for DOS still holds its disk.
    plat_set_drive_fault(1, FAULT_NOT_READY);
    EXPECT_FALSE(bios_disk_verify(0, 0, 0, 2, 1, &st));
}

// Function 08h numbers the types 1 for 360 KB, 2 for 1.2 MB, 3 for 720 KB and 4 for 1.44 MB. An
// unknown drive is still a success, with type 0, so a caller has to look at the type as well as
// the result.
TEST_F(BiosDiskTest, DriveParametersGiveTheDriveType) {
    profile({{"TVFC_FLOPPIES", "360,1200,720,unknown"}});
    const uint8_t want[] = {1, 2, 3, 0};
    for (uint8_t dl = 0; dl < 4; ++dl) {
        uint8_t type = 0xEE, st = 0xEE;
        EXPECT_FALSE(bios_drive_params(dl, &type, &st)) << int(dl);
        EXPECT_EQ(type, want[dl]) << int(dl);
    }
    profile({{"TVFC_FLOPPIES", "1440"}});
    uint8_t type = 0, st = 0;
    EXPECT_FALSE(bios_drive_params(0, &type, &st));
    EXPECT_EQ(type, 4);
    EXPECT_TRUE(bios_drive_params(1, &type, &st));
    // The same drive 0 answered just above; the older model byte alone turns the answer into
    // status 0x01, invalid function.
    profile({{"TVFC_MACHINE_MODEL", "FF"}});
    EXPECT_TRUE(bios_drive_params(0, &type, &st)) << "the PC BIOS has no function 08h";
    EXPECT_EQ(st, 0x01);
}

// The IOCTL has its own type numbers, which differ from those of function 08h: 1.44 MB is 7 here
// and 4 there. Its drives count from 1 for A:, hence want[d - 1].
TEST_F(BiosDiskTest, DeviceParametersIoctl) {
    profile({{"TVFC_FLOPPIES", "360,1200,720,1440"}});
    const uint8_t want[] = {0, 1, 2, 7};
    for (uint8_t d = 1; d <= 4; ++d) {
        uint8_t block[64] = {};
        EXPECT_EQ(dos_ioctl_get_device_params(d, block, sizeof block), DOSERR_OK) << int(d);
        EXPECT_EQ(block[1], want[d - 1]) << int(d);
        // The sector size is a little-endian word at offset 7: 0x00 and 0x02 make 512.
        EXPECT_EQ(block[7] | (block[8] << 8), 512) << "bytes per sector";
    }
    uint8_t block[64] = {};
    // The BIOS call reports an unknown drive as type 0, but the IOCTL refuses it.
    profile({{"TVFC_FLOPPIES", "unknown"}});
    EXPECT_EQ(dos_ioctl_get_device_params(1, block, sizeof block), DOSERR_BAD_FUNCTION);
    profile({{"TVFC_FLOPPIES", "1440"}, {"TVFC_DOS_VERSION", "3.10"}});
    EXPECT_EQ(dos_ioctl_get_device_params(1, block, sizeof block), DOSERR_BAD_FUNCTION)
        << "no generic IOCTL before DOS 3.20";
    profile({{"TVFC_DOS_VERSION", "3.20"}});
    EXPECT_EQ(dos_ioctl_get_device_params(1, block, sizeof block), DOSERR_OK);
    EXPECT_EQ(dos_ioctl_get_device_params(3, block, sizeof block), DOSERR_OK);
    EXPECT_EQ(block[1], 5) << "C: is a fixed disk";
    EXPECT_EQ(dos_ioctl_get_device_params(7, block, sizeof block), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_extended_error(), DOSERR_INVALID_DRIVE);
    // A call that fails on a drive fault must still count, and count once.
    long before = plat_dos_call_count();
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED);
    EXPECT_EQ(dos_ioctl_get_device_params(1, block, sizeof block), DOSERR_NOT_READY);
    EXPECT_EQ(plat_dos_call_count() - before, 1);
}

TEST_F(BiosDiskTest, DiskCallsAreCounted) {
    bios_disk_call_count_reset();
    uint8_t st = 0, type = 0;
    // The results do not matter here, only that each of the four calls adds one, whether it
    // succeeds or not.
    bios_disk_status(0);
    bios_disk_reset(0);
    bios_disk_verify(0, 0, 0, 2, 1, &st);
    bios_drive_params(0, &type, &st);
    EXPECT_EQ(bios_disk_call_count(), 4);
    bios_equipment();
    bios_model_byte();
    EXPECT_EQ(bios_disk_call_count(), 4) << "interrupt 11h and the ROM are not disk services";
    bios_disk_call_count_reset();
    EXPECT_EQ(bios_disk_call_count(), 0);
}

} // namespace
