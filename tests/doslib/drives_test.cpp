// Drive classification, the DOS version, the machine class and the floppy drives, over machine
// profiles.
#include "doslib/drives.h"
#include "platform/dos/dos_seams.h"

#include "platform/files_fixture.h"
#include "platform/pc/bios.h"

#include <cstring>
#include <map>

namespace {

// Checks how a drive number, counted from A: as 1, is turned into a drive class, and the DOS
// version, machine class, floppy count and device parameters this rests on. Each test describes a
// machine by its floppy kinds, DOS version and model byte, then asks the functions about it.
// Values given to profile() stay until they are given again, and several tests change only one of
// them between checks. The counter of DOS calls shows which answers are found without asking DOS.
class DrivesTest : public FilesTest {
  protected:
    // A machine: floppy kinds, DOS version, model byte; C: always, D: when `with_d`.
    void machine(const char* floppies, const char* version, const char* model, bool with_c = true,
                 bool with_d = true) {
        // Takes C: away for the cases that need a machine without it. The caller has to set the
        // variable again, as nothing here does.
        if (!with_c) unsetenv("TVFC_DRIVE_C");
        if (with_d) {
            fs::create_directories(tmp / "d");
            setenv("TVFC_DRIVE_D", (tmp / "d").c_str(), 1);
        }
        profile({{"TVFC_FLOPPIES", floppies},
                 {"TVFC_DOS_VERSION", version},
                 {"TVFC_MACHINE_MODEL", model}});
    }
};

// Floppy drives are looked at first, then drive 3 as the local hard disk, and the other letters go
// to DOS. With four floppies, drives 3 and 4 are therefore floppies although folders for C: and D:
// exist. A floppy's kind depends on the machine too: "1440,720" under DOS 3.10 gives 360 KB for
// both drives on an FE model, whereas the BIOS of an FC model names the real kinds.
TEST_F(DrivesTest, ClassifyDriveOverMachines) {
    struct Case {
        const char* what;
        const char* floppies;
        const char* version;
        const char* model;
        bool with_c;
        // Only the drives listed here are checked, so a case may leave out those that do not
        // matter to it.
        std::map<int16_t, DriveClass> want;
    };
    const Case cases[] = {
        {"AT, DOS 6.22, one 1.44 MB drive",
         "1440",
         "6.22",
         "FC",
         true,
         {{0, DRIVE_NONE},
          {1, FLOPPY_1440K},
          {2, DRIVE_NONE},
          {3, LOCAL_HARD_DISK},
          {4, NETWORK_DRIVE},
          {5, DRIVE_NONE},
          {26, DRIVE_NONE},
          {27, DRIVE_NONE},
          {-1, DRIVE_NONE}}},
        {"DOS names the drives",
         "360,1200",
         "3.30",
         "FC",
         true,
         {{1, FLOPPY_360K}, {2, FLOPPY_1200K}, {3, LOCAL_HARD_DISK}}},
        {"DOS 3.10: the AT BIOS names them",
         "720,1440",
         "3.10",
         "FC",
         true,
         {{1, FLOPPY_720K}, {2, FLOPPY_1440K}}},
        {"XT below DOS 3.20: 360 KB only",
         "1440,720",
         "3.10",
         "FE",
         true,
         {{1, FLOPPY_360K}, {2, FLOPPY_360K}}},
        {"PC under DOS 2.11", "1200", "2.11", "FF", true, {{1, FLOPPY_360K}, {2, DRIVE_NONE}}},
        {"kind nobody can tell", "unknown", "6.22", "FC", true, {{1, FLOPPY_UNKNOWN}}},
        {"kind nobody can tell, XT", "unknown", "6.22", "FE", true, {{1, FLOPPY_360K}}},
        {"four floppies: C: and D: are floppies",
         "360,360,1440,720",
         "6.22",
         "FC",
         true,
         {{3, FLOPPY_1440K}, {4, FLOPPY_720K}, {5, DRIVE_NONE}}},
        {"four floppies on an XT",
         "360,360,1440,720",
         "6.22",
         "FB",
         true,
         {{3, FLOPPY_360K}, {4, FLOPPY_360K}}},
        {"no floppies", "", "6.22", "FC", true, {{1, DRIVE_NONE}, {2, DRIVE_NONE}}},
        {"no C:", "1440", "6.22", "FC", false, {{3, DRIVE_NONE}, {4, NETWORK_DRIVE}}},
        {"unknown model under DOS 2.11 is a PC", "1440", "2.11", "AB", true, {{1, FLOPPY_360K}}},
        {"unknown model under DOS 3.00 is an AT", "1440", "3.00", "AB", true, {{1, FLOPPY_1440K}}},
    };
    for (const Case& c : cases) {
        // D: is left at its default and exists in every case, which is why drive 4 is a network
        // drive wherever it is no floppy.
        machine(c.floppies, c.version, c.model, c.with_c);
        for (const auto& [d, cls] : c.want)
            EXPECT_EQ(classify_drive(d), cls) << c.what << ", drive " << d;
        // Puts C: back for the next case, which may expect a local hard disk there.
        if (!c.with_c) setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    }
}

TEST_F(DrivesTest, AnyDriveDosAnswersForIsANetworkDriveAndMissingFoldersAreNone) {
    machine("1440", "6.22", "FC");
    fs::create_directories(tmp / "ram");
    setenv("TVFC_DRIVE_H", (tmp / "ram").c_str(), 1);
    // Drive 11 is given a folder that does not exist, and must come out like a letter with no
    // drive at all.
    setenv("TVFC_DRIVE_K", (tmp / "not-there").c_str(), 1);
    // The two variables are set after machine() has built the profile, so the machine is reset
    // before it is asked.
    machine_reset();
    EXPECT_EQ(classify_drive(8), NETWORK_DRIVE);
    EXPECT_EQ(classify_drive(11), DRIVE_NONE);
    // A floppy drive without a disk is still a floppy drive.
    EXPECT_EQ(classify_drive(1), FLOPPY_1440K);
}

TEST_F(DrivesTest, OutOfRangeAndMissingFloppyLettersMakeNoDosCall) {
    machine("1440", "6.22", "FC");
    // 0, 27, -5 and 300 are outside 1 to 26. Drive 2 is inside, but with a single floppy it is
    // known to be missing from the floppy count, so DOS need not be asked either.
    for (int16_t d : {int16_t{0}, int16_t{27}, int16_t{2}, int16_t{-5}, int16_t{300}}) {
        long before = plat_dos_call_count();
        EXPECT_EQ(classify_drive(d), DRIVE_NONE) << d;
        EXPECT_EQ(plat_dos_call_count(), before) << "drive " << d;
    }
    long before = plat_dos_call_count();
    // Drive 5 is the contrast: neither a floppy nor C:, so only DOS can tell, and it is asked just
    // once.
    classify_drive(5);
    EXPECT_EQ(plat_dos_call_count() - before, 1) << "one free-space query";
}

// The number is major * 100 + minor, with "3.3" read as 3.30 and so 330. Anything below DOS 2
// gives 100, whatever its minor number: 1.25 is not 125.
TEST_F(DrivesTest, DosVersionNumbers) {
    struct Case {
        const char* version;
        int16_t number;
    } cases[] = {{"6.22", 622}, {"3.3", 330}, {"3.30", 330}, {"2.11", 211},
                 {"1.25", 100}, {"0.0", 100}, {"4.0", 400}};
    for (const Case& c : cases) {
        profile({{"TVFC_DOS_VERSION", c.version}});
        EXPECT_EQ(get_dos_version(), c.number) << c.version;
    }
}

// A known model byte gives the same class under both versions. Only the unknown ones, 00 and F7,
// depend on DOS: 10 below version 3 and 30 from 3.00 on.
TEST_F(DrivesTest, MachineClassFromTheModelByte) {
    struct Case {
        const char* model;
        int16_t under_dos2;
        int16_t under_dos3;
    } cases[] = {{"FF", 10, 10}, {"FE", 20, 20}, {"FD", 12, 12}, {"FC", 30, 30}, {"FB", 20, 20},
                 {"FA", 52, 52}, {"F9", 14, 14}, {"F8", 70, 70}, {"00", 10, 30}, {"F7", 10, 30}};
    for (const Case& c : cases) {
        profile({{"TVFC_MACHINE_MODEL", c.model}, {"TVFC_DOS_VERSION", "2.10"}});
        EXPECT_EQ(machine_class(), c.under_dos2) << c.model;
        // Names the version only. The model byte of the call above stays in force, or the known
        // models could not give their own class again.
        profile({{"TVFC_DOS_VERSION", "3.00"}});
        EXPECT_EQ(machine_class(), c.under_dos3) << c.model;
    }
}

// An empty entry between two commas still counts as a drive, so "360,,1440" has three, but a comma
// at the end adds none. Numbers just outside the range, 0 and count + 1, have no type.
TEST_F(DrivesTest, FloppyCountAndFloppyDriveType) {
    struct Case {
        const char* floppies;
        int16_t count;
    } cases[] = {
        {"", 0},          {"1440", 1},         {"360,720", 2},          {"1440,", 1},
        {"360,,1440", 3}, {"360,720,1200", 3}, {"360,720,1200,1440", 4}}; // the last one stays for
                                                                          // the checks below
    for (const Case& c : cases) {
        profile({{"TVFC_FLOPPIES", c.floppies}});
        EXPECT_EQ(floppy_count(), c.count) << c.floppies;
        EXPECT_EQ(floppy_drive_type(0), DRIVE_NONE);
        EXPECT_EQ(floppy_drive_type(static_cast<int16_t>(c.count + 1)), DRIVE_NONE);
    }
    EXPECT_EQ(floppy_drive_type(1), FLOPPY_360K);
    EXPECT_EQ(floppy_drive_type(4), FLOPPY_1440K) << "drives 3 and 4 through the BIOS";
}

// Each kind of failure has its own result: -1 for a null block, -2 for a refused drive and -3 when
// the DOS call fails. Drive 3 is refused although the profile has three floppies, so only drives 1
// and 2 can be asked.
TEST_F(DrivesTest, DeviceParameters) {
    profile({{"TVFC_FLOPPIES", "1440,720,360"}});
    uint8_t block[DEVICE_PARAMS_SIZE];
    // A fill that is easy to recognise, to show below that the refused calls wrote nothing.
    std::memset(block, 0xAA, sizeof block);
    EXPECT_EQ(get_device_params(3, block), -2);
    EXPECT_EQ(get_device_params(0, block), -2);
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_EQ(block[1], 0xAA) << "a refused drive leaves the block alone";
    block[0] = 0;
    EXPECT_EQ(get_device_params(2, block), 0);
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(get_device_params(1, nullptr), -1);

    // DOS before 3.20 has no such call; the extended error of the failure is kept.
    for (const char* v : {"3.10", "2.11"}) {
        profile({{"TVFC_DOS_VERSION", v}});
        // A made-up code that has to be replaced: the check below passes only if the failed call
        // stores its own error.
        rt_set_doserrno(77);
        EXPECT_EQ(get_device_params(1, block), -3) << v;
        EXPECT_EQ(rt_doserrno(), DOSERR_BAD_FUNCTION) << v;
    }
    // A floppy taken out: the call fails as not ready.
    profile({{"TVFC_DOS_VERSION", "6.22"}});
    // The same missing disk is seen in two ways: get_device_params goes through DOS and fails,
    // while floppy_drive_type still knows the kind of the drive.
    plat_set_drive_fault(1, FAULT_FLOPPY_REMOVED);
    EXPECT_EQ(get_device_params(1, block), -3);
    EXPECT_EQ(rt_doserrno(), DOSERR_NOT_READY);
    EXPECT_EQ(floppy_drive_type(1), FLOPPY_1440K) << "the BIOS decides";
}

} // namespace
