// The installer's start-up, the installation sequence with its error exits, and the common exit.
#include "install/installer.h"

#include "platform/reset.h"

#include "data/config.h"
#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "screen/kbd.h"
#include "screen/screen.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef SUPPORT_PHONE
// A build may define its own number, but it must be a string literal, because ASSISTANCE is joined
// from adjacent literals.
#define SUPPORT_PHONE "(555) 010-4477"
#endif

namespace {

// What this module writes.
struct SequenceState {
    uint16_t saved_drive = 0;
    char* saved_directory = nullptr; // full path with drive, 100-byte heap buffer
    std::string install_dir;
    std::string leave_note;
};
SequenceState g_seq;
// The exit seam belongs to the test that set it: a reset leaves it alone.
void (*g_exit)(int status) = nullptr;

void reset_sequence() {
    release_block(g_seq.saved_directory);
    g_seq = SequenceState{};
}
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_sequence), true);

constexpr const char* ASSISTANCE = "     Call " SUPPORT_PHONE " for assistance";

// A fatal message: its text, the assistance line after it, then the exit with the status.
[[noreturn]] void fatal(const char* text, int16_t status) {
    std::string message = std::string(text) + ASSISTANCE;
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    installer_ui().error("%s", message.c_str());
    leave_installer(status);
}

bool is_hard_or_network(DriveClass k) {
    return k == LOCAL_HARD_DISK || k == NETWORK_DRIVE;
}

bool is_floppy(DriveClass k) {
    return k == FLOPPY_UNKNOWN || k == FLOPPY_360K || k == FLOPPY_1200K || k == FLOPPY_720K ||
           k == FLOPPY_1440K;
}

// "(C:\Ferncast is /host/folder: reason)" for a message whose DOS path hides both; "" when the
// host did not refuse (DOS itself did).
std::string host_reason(const char* dos_path, const std::string& reason) {
    if (reason.empty()) return "";
    const std::string host = dos_host_path_of(dos_path);
    std::string text = std::string("(") + dos_path;
    if (!host.empty()) text += " is " + host;
    if (!reason.empty()) text += (host.empty() ? ": " : ": ") + reason;
    return text + ")\n";
}

// False when memory for them ran out.
bool set_dir_strings(const std::string& d) {
    release_block(settings.FC_ETC);
    release_block(settings.FC_BIN);
    settings.FC_ETC = dup_string(d.c_str());
    settings.FC_BIN = dup_string(d.c_str());
    return settings.FC_ETC && settings.FC_BIN;
}

} // namespace

const char* assistance_line() {
    return ASSISTANCE;
}

const std::string& installation_directory() {
    return g_seq.install_dir;
}

void installer_set_exit(void (*exit_fn)(int status)) {
    g_exit = exit_fn;
}

void installer_set_leave_note(const std::string& text) {
    g_seq.leave_note = text;
}

void installer_print_leave_note() {
    std::size_t at = 0;
    while (at < g_seq.leave_note.size()) {
        std::size_t nl = g_seq.leave_note.find('\n', at);
        if (nl == std::string::npos) nl = g_seq.leave_note.size();
        std::fprintf(stderr, "installer: %.*s\n", static_cast<int>(nl - at),
                     g_seq.leave_note.c_str() + at);
        at = nl + 1;
    }
    std::fflush(stderr);
    g_seq.leave_note.clear();
}

void installer_status_line(const char* second) {
    installer_ui().banner(2, " ", second ? second : " ");
}

void installer_start() {
    crit_install();
    g_seq.saved_drive = dos_get_drive();
    std::string cwd;
    release_block(g_seq.saved_directory);
    g_seq.saved_directory = nullptr;
    if (dos_getcwd(0, &cwd) == 0 && cwd.size() < 100) {
        g_seq.saved_directory = static_cast<char*>(far_alloc(100));
        if (g_seq.saved_directory) copy_string(g_seq.saved_directory, cwd.c_str());
    }
    screen_open(0);
    kbd_detect_enhanced();
    settings.FC_COLOR = screen_segment == 0xB000 ? 6 : 1;
    const InstallerUi& ui = installer_ui();
    if (ui.apply_scheme) ui.apply_scheme(settings.FC_COLOR);
    ui.banner(1, "DOS Tovanel Installation", "Ferncast, Inc.");
    installer_status_line(" ");
    installer_enable_stop();
}

void leave_installer(int16_t status) {
    screen_close();
    dos_set_drive(g_seq.saved_drive);
    if (g_seq.saved_directory) {
        dos_chdir(g_seq.saved_directory);
        release_block(g_seq.saved_directory);
        g_seq.saved_directory = nullptr;
    }
    if (g_exit) g_exit(status & 0xFF);
    std::exit(status & 0xFF);
}

namespace {

// 1. The drive the installation files are on: A:, else B: when that is a floppy drive; neither
// ends the installer.
char find_source_drive(const InstallerUi& ui) {
    if (dos_access("A:\\Tvfcsrch.exe") == 0) return 'A';
    if (is_floppy(classify_drive(2))) {
        if (dos_access("B:\\Tvfcsrch.exe") == 0) return 'B';
        ui.error("\nInstallation files not in either floppy drive\n            installation "
                 "aborted\n\n%s",
                 ASSISTANCE);
        leave_installer(INSTALL_NO_FILES);
    }
    ui.error("\nInstallation files not in floppy drive\n            installation "
             "aborted\n\n%s",
             ASSISTANCE);
    leave_installer(INSTALL_NO_FILES);
}

// 2. and 3. The floppy's configuration (`path`), and what it may not bring along: the
// directories, an empty user name, the drawer and the delete mask, and its colour, which the
// user chooses again. Returns the colour the installer started with.
int16_t take_floppy_settings(const char* path) {
    if (config_set_path(path) != 0)
        fatal("\nInstallation of DOS Tovanel files failed -- installation aborted\n\n",
              INSTALL_COPY_FAILED);
    const int16_t start_color = settings.FC_COLOR;
    if (dos_access(path) == 0) config_read();
    release_block(settings.FC_BIN);
    release_block(settings.FC_ETC);
    settings.FC_BIN = settings.FC_ETC = nullptr;
    if (settings.FC_USER && !settings.FC_USER[0]) {
        release_block(settings.FC_USER);
        settings.FC_USER = nullptr;
    }
    settings.FC_USE_DRAWER = 0;
    settings.FC_DELETE_MASK = 0;
    settings.FC_COLOR = start_color;
    return start_color;
}

// 5. to 7. The installation directory: the one chosen in the form (asked for with an argument,
// or without a hard disk C:), else C:\Ferncast\, made here; one that cannot be made ends the
// installer, saying why.
void settle_install_dir(const InstallerUi& ui, int argc) {
    const bool ask = argc > 1 || !is_hard_or_network(classify_drive(3));
    const char* chosen = ask ? ui.choose_install_dir() : nullptr;
    if (chosen) {
        g_seq.install_dir = chosen;
        return;
    }
    if (ask) {
        ui.notice("DOS Tovanel will install in C:\\Ferncast");
        if (!is_hard_or_network(classify_drive(3)))
            fatal("\n            C: drive not present\n\n", INSTALL_NO_DRIVE_C);
    }
    g_seq.install_dir = "C:\\Ferncast\\";
    const bool made = dos_mkdir("C:\\Ferncast") == 0;
    const std::string reason = made ? "" : dos_last_host_reason();
    if (dos_access("C:\\Ferncast") == 0) return;
    DiskFree f{};
    dos_get_free_space(3, &f);
    if (f.avail_clusters == 0)
        fatal("\nNo space on drive C:\nDOS Tovanel requires 750,000 bytes\n\n", INSTALL_NO_SPACE);
    // The DOS path hides where and why: the host folder and the system's reason follow.
    fatal(("\nThe C:\\Ferncast directory could not be created on your system\n" +
           host_reason("C:\\Ferncast", reason) + "\n")
              .c_str(),
          INSTALL_NO_DIRECTORY);
}

// 8. The user's name, once per floppy: asked for and saved in the floppy's configuration
// (`path`), which a write-protected floppy refuses.
void keep_user_name(const InstallerUi& ui, const char* path) {
    if (settings.FC_USER && settings.FC_USER[0]) return;
    ui.ask_user_name();
    dos_set_attr(path, DOS_ATTR_NORMAL);
    if (config_write() < 0)
        fatal("\nInstallation floppy must not be write protected -- installation "
              "aborted\n\n",
              INSTALL_WRITE_PROTECTED);
    dos_set_attr(path, DOS_ATTR_HIDDEN);
    installer_note_written(path);
}

// 14. to 18. Over to the menu shell in the installation directory; where it cannot start, the
// user is told how to start it, where the installation used to end in silence.
int16_t hand_over_to_shell(const InstallerUi& ui) {
    char letter = g_seq.install_dir[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    dos_set_drive(static_cast<uint16_t>(letter - 'A' + 1));
    if (get_dos_version() >= 300) {
        dos_chdir("\\");
    } else {
        std::string dir = g_seq.install_dir.substr(2);
        if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
        dos_chdir(dir.c_str());
    }
    const std::string program = g_seq.install_dir + "Tovanel.exe";
    if (shell_skipped() && dos_access(program.c_str()) == 0) {
        // The rest is the new version, the menu shell there the earlier installation's.
        ui.error("\nDOS Tovanel is installed in %s\n\nbut its menu shell Tovanel.exe there is "
                 "the earlier version's: copy the new one from disk 2 into that directory, then "
                 "type tovanel to start it.",
                 g_seq.install_dir.c_str());
        return 0;
    }
    if (shell_skipped() || dos_access(program.c_str()) != 0) {
        ui.error("\nDOS Tovanel is installed in %s\n\nIts menu shell Tovanel.exe is not there: "
                 "copy it from disk 2 into that directory, then type tovanel to start it.",
                 g_seq.install_dir.c_str());
        return 0;
    }
    screen_close();
    crit_restore();
    const char* argv[] = {program.c_str(), nullptr};
    dos_exec_replace(program.c_str(), argv);
    // Still here: the shell did not start.
    crit_install();
    screen_open(0);
    ui.error("\nDOS Tovanel is installed, but its menu shell\n%s\ncould not be started.\n\nError: "
             "%s",
             program.c_str());
    return 0;
}

} // namespace

int16_t run_installation(int argc) {
    const InstallerUi& ui = installer_ui();
    const char source = find_source_drive(ui);
    char path[80];
    std::snprintf(path, sizeof path, "%c:\\Tvfc.cfg", source);
    const int16_t start_color = take_floppy_settings(path);

    // 4. The colour scheme (saved on the floppy when it changed).
    installer_set_stage(STAGE_SETUP);
    ui.choose_color();
    if (settings.FC_COLOR != start_color && dos_access(path) == 0) installer_note_written(path);

    settle_install_dir(ui, argc);
    keep_user_name(ui, path);

    // 9. to 11. The product files and the installed configuration.
    // The installed configuration is part of the installation: without memory for its
    // directories or its path (the floppy's would be written instead) the installation fails.
    const bool configured = set_dir_strings(g_seq.install_dir);
    settings.FC_USE_DRAWER = 0;
    settings.FC_DELETE_MASK = 0;
    if (!configured || config_set_path((g_seq.install_dir + "Tvfc.cfg").c_str()) != 0)
        fatal("\nInstallation of DOS Tovanel files failed -- installation aborted\n\n",
              INSTALL_COPY_FAILED);
    installer_set_stage(STAGE_COPY);
    if (install_files(source, g_seq.install_dir.c_str()) != 0)
        fatal("\nInstallation of DOS Tovanel files failed -- installation aborted\n\n",
              INSTALL_COPY_FAILED);

    // 12. and 13.
    installer_set_stage(STAGE_STARTUP);
    (void)write_startup_files(g_seq.install_dir.c_str()); // failures shown there; not fatal
    installer_set_stage(STAGE_SEARCH);
    run_search(g_seq.install_dir.c_str());
    installer_set_stage(STAGE_DONE);

    return hand_over_to_shell(ui);
}
