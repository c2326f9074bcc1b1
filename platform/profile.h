// The machine profile: which PC this process pretends to run on, read from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Floppy drive kinds as the equipment word and the BIOS know them.
enum FloppyKind : int16_t {
    FLOPPY_KIND_UNKNOWN = 0,
    FLOPPY_KIND_360 = 360,
    FLOPPY_KIND_720 = 720,
    FLOPPY_KIND_1200 = 1200,
    FLOPPY_KIND_1440 = 1440,
};

enum ScreenKind : int16_t { SCREEN_TERMINAL = 0, SCREEN_NONE = 1 };

// A fixed start of the machine's clock (TVFC_CLOCK): the clock then moves only with the timer
// ticks the program is given, not with the host's time.
struct ClockStart {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct MachineProfile {
    // Host folder of each drive as an absolute path, index 1 (A:) to 26 (Z:); empty = no folder
    // given.
    std::string drive_root[27];
    // The disks a floppy drive of the equipment word can hold, as host folders in the order of
    // its variable's list ("dist/disk1:dist/disk2"); the first is in the drive at start and is
    // also drive_root. Empty for other drives.
    std::vector<std::string> drive_disks[27];
    std::vector<FloppyKind> floppies; // A:, B:, ... in the equipment word
    std::string cdroms;               // letters of the CD-ROM drives (TVFC_CDROMS), upper case
    int16_t dos_major = 6;
    int16_t dos_minor = 22;
    uint8_t model_byte = 0xFC;
    std::optional<std::string> dos_path; // the DOS environment's PATH
    int16_t video_mode = 3;
    int16_t mouse_buttons = -1; // -1: decided by the terminal; 0: off; 2 or 3
    std::optional<std::string> keys;
    ScreenKind screen = SCREEN_NONE;
    std::string screen_dump;         // absolute host path; empty = no dump
    std::string screen_png;          // the same dump as a picture (TVFC_SCREEN_PNG)
    std::optional<ClockStart> clock; // none: the host's local time
    // How colours reach the terminal (TVFC_PALETTE): -1 as the terminal says, else a
    // TermPalette of platform/host/terminfo.h (0 its own colours, 1 the 256-colour cube, 2 VGA).
    int16_t palette = -1;
    int threads = 0; // threads that read folders in a drive walk (TVFC_THREADS); 0: the cores
    // What the environment asked for that this machine cannot be: one line each, naming the
    // variable, its value and what is used instead ("TVFC_VIDEO_MODE=5 ...; using 3").
    std::vector<std::string> warnings;
};

// The profile of this process, read from the environment on first use.
const MachineProfile& plat_profile();

// The profile's warnings on the standard error stream, each as "PROGRAM: warning: TEXT".
void plat_print_profile_warnings(const char* program);

// The environment variables of the machine profile, for the programs' --help texts.
const char* plat_profile_usage();

// Why drive d (1 = A:) does not exist on this machine, naming its variable and host folder
// ("TVFC_DRIVE_D is not set; this machine has C: = /home/u/c"); empty when the drive exists.
std::string plat_drive_absence(uint16_t drive);

// Reads the profile from the current environment again, and nothing else. machine_reset
// (platform/reset.h) calls it before the modules' resets; tests call machine_reset.
void plat_profile_reread();
