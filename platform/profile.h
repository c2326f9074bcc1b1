// The machine profile: which PC this process pretends to run on, read from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    // The DOS environment's PATH: TVFC_DOS_PATH, else what C:\AUTOEXEC.BAT sets at boot.
    std::optional<std::string> dos_path;
    bool dos_path_from_autoexec = false; // read from C:\AUTOEXEC.BAT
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

// A screen program that would have neither a terminal nor a key script (standard output is no
// terminal, and neither TVFC_SCREEN nor TVFC_KEYS is given) says so and ends instead of waiting
// for a key that cannot come: the line for the standard error stream, or "" when it can run.
std::string plat_no_terminal_message(const char* program);

// An installed copy keeps its shared files (the help file, the distribution disks) in one
// folder, share_from_bin relative to the folder of the running program ("../share/tovanel" for
// PREFIX/bin and PREFIX/share/tovanel): its host path, or "" when the program runs from
// elsewhere (a build folder).
std::string plat_installed_share_dir(const char* share_from_bin);
// With TVFC_DRIVE_A not set, the distribution disks of the installed copy (SHARE/dist/disk1 and
// disk2) go into drive A:, as TVFC_DRIVE_A=disk1:disk2 would put them (C: stays the current
// folder when no drive variable was set). Disks this user cannot write (a system-wide install)
// are copied first to the user's own, $XDG_DATA_HOME/tovanel/dist (~/.local/share/tovanel/dist),
// the files of the installed disks replacing theirs (but a Tvfc.cfg), so the name the installer
// keeps on disk 1 can be saved. Must run before the profile is first read. Returns the disk list
// used, or "" when TVFC_DRIVE_A is set or the disks are not there.
std::string plat_use_installed_disks(const std::string& share_dir);

// The environment variables of the machine profile, for the programs' --help texts.
const char* plat_profile_usage();

// Why drive d (1 = A:) does not exist on this machine, naming its variable and host folder
// ("TVFC_DRIVE_D is not set; this machine has C: = /home/u/c"); empty when the drive exists.
std::string plat_drive_absence(uint16_t drive);

// The PATH a DOS machine has after running this AUTOEXEC.BAT text: its PATH lines ("PATH X",
// "PATH=X", "SET PATH=X", "@PATH X", %PATH% standing for the value so far; "PATH ;" clears it)
// in order, up to the end or an end-of-file character. None when no line sets one.
std::optional<std::string> plat_autoexec_path(std::string_view text);

// Reads the profile from the current environment again, and nothing else. machine_reset
// (platform/reset.h) calls it before the modules' resets; tests call machine_reset.
void plat_profile_reread();
