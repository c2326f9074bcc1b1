// The installer's --help and --version: answered before anything else, touching no drive.
#include "install/installer_usage.h"

#include "platform/profile.h"

#include <cstdio>

namespace {

// Reached solely through the .print pointer of installer_usage below. The caller picks the stream.
void print_usage(std::FILE* out) {
    // Apart from 0 and 254, the statuses listed are InstallStatus values after leave_installer
    // masks them with 0xFF: INSTALL_NO_SPACE is -18, and -18 & 0xFF is 238. A change to that enum
    // has to be repeated here. 254 is returned by main itself, before the screen opens.
    std::fputs("Usage: installer [ANY]\n"
               "Installs the menu shell from the distribution floppy in A: (or B:): colour\n"
               "scheme, user name, the directory C:\\Ferncast\\ (or one chosen in a form),\n"
               "the product files, tvfc.cfg, the start-up batch file and the AUTOEXEC line;\n"
               "then searches C: and the next drive for applications (Tvfcsrch -s) and starts\n"
               "the menu shell. Ctrl-F9 in any dialog stops it and says what was written.\n"
               "Installed (make install), it takes its disks from PREFIX/share/tovanel/dist\n"
               "when TVFC_DRIVE_A is not set.\n"
               "\n"
               "  ANY        any argument asks for the drive and path even when C: is there\n"
               "  --help     this text (also -h, -?, /?); no drive is touched\n"
               "  --version  the version\n"
               "\n"
               "Exit status:\n"
               "  0    installed (the menu shell replaces the installer), or the shell could\n"
               "       not be started\n"
               "  238  no space on drive C:\n"
               "  239  stopped by the user with Ctrl-F9 (what was written is said)\n"
               "  241  copying the product files failed\n"
               "  244  the floppy is write-protected and the user name could not be saved\n"
               "  251  the installation files are not on a floppy drive\n"
               "  252  the installation directory could not be created\n"
               "  253  drive C: is not there and no other directory was chosen\n"
               "  254  no usable terminal (none, or one that cannot be used)\n"
               "\n",
               out);
    // Follows the blank line that ends the text above; fputs prints any percent sign in it
    // literally.
    std::fputs(plat_profile_usage(), out);
}

} // namespace

// A namespace-scope const is local to its source file by default; the extern declaration in the
// included header is what lets main link to it.
const ProgramUsage installer_usage{
    .name = "installer", .print = print_usage, .where = USAGE_ONE_ARGUMENT};
