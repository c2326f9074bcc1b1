// The installer: start-up, the installation sequence and its error exits, the critical-error
// handler, file copying, the start-up batch file and AUTOEXEC line, and the search runs.
#pragma once

#include <cstdint>
#include <string>

// ---- The dialogs the sequence uses ------------------------------------------------------------

// The program wires these to the message boxes, menus and forms; tests script them.
struct InstallerUi {
    int16_t (*error)(const char* format, const char* argument); // error box, waits for Enter
    int16_t (*message)(const char* text);                       // message box, waits for a key
    int16_t (*notice)(const char* text);                        // timed notice
    int16_t (*confirm)(const char* question);                   // yes/no question: nonzero = yes
    int16_t (*wait_show)(const char* text);
    int16_t (*wait_close)();
    void (*banner)(int16_t which, const char* line1, const char* line2); // title / status
    void (*apply_scheme)(int16_t number); // loads a colour scheme and repaints
    int16_t (*choose_color)();            // colour scheme choice without its exit item
    const char* (*choose_install_dir)();  // the drive and path form: a directory or null
    int16_t (*ask_user_name)();           // ends with a confirmed name in FC_USER
};
// Also makes the error box the handler of every error_report.
void installer_set_ui(const InstallerUi& ui);
const InstallerUi& installer_ui();

// ---- Messages and statuses ----------------------------------------------------------------------

// Five spaces, "Call ", the support number and " for assistance".
const char* assistance_line();

enum InstallStatus : int16_t {
    INSTALL_OK = 0,
    INSTALL_NO_SPACE = -18,        // 238
    INSTALL_STOPPED = -17,         // 239: the user stopped it with the stop key
    INSTALL_COPY_FAILED = -15,     // 241
    INSTALL_WRITE_PROTECTED = -12, // 244
    INSTALL_NO_FILES = -5,         // 251
    INSTALL_NO_DIRECTORY = -4,     // 252
    INSTALL_NO_DRIVE_C = -3,       // 253
};

// ---- Start-up and the sequence --------------------------------------------------------------

// Start-up steps 1 to 5 (handler, saved drive and directory, screen, colours, banners).
void installer_start();
// The sequence; returns only when the menu shell could not be started.
int16_t run_installation(int argc);
// The common exit path: screen back, saved drive and directory back, process ends.
[[noreturn]] void leave_installer(int16_t status);
// Test seam: how the process ends (by default std::exit with the low 8 bits).
void installer_set_exit(void (*exit_fn)(int status));
// The installation directory of the last run ("" before it is chosen).
const std::string& installation_directory();

// ---- The stop key ------------------------------------------------------------------------------

// Ctrl-F9, as the emulator is ended, works in every dialog of the installer: it asks whether to
// stop, and yes says what was written and leaves with INSTALL_STOPPED.
void installer_enable_stop();
// The question and its answer (what the stop key runs); returns when the user goes on.
void installer_stop();
// The steps of the installation, for what a stop reports as not written.
enum InstallStage : int16_t {
    STAGE_SETUP,   // before the copy: nothing is on the hard disk yet
    STAGE_COPY,    // the product files, tvfc.cfg and the learned list
    STAGE_STARTUP, // the start-up batch file and C:\Autoexec.bat
    STAGE_SEARCH,  // the application lists
    STAGE_DONE,
};
void installer_set_stage(InstallStage stage);
// A file the installation has written whole (a DOS path); what a stop names as written.
void installer_note_written(const std::string& path);
// What the stop says (written and not written): in its box the files of the installation
// directory by name, else (and on the standard error stream) by full path.
std::string installer_stop_report(bool full_paths);
// Lines for the standard error stream once the terminal is given back, each after "installer: ":
// installer_print_leave_note writes them; the program runs it at exit, after the terminal's own
// exit work (registered with atexit before the screen is opened).
void installer_set_leave_note(const std::string& text);
void installer_print_leave_note();
// The status line: the stop key, and a second line (" " for none).
void installer_status_line(const char* second);

// ---- Critical-error handler -------------------------------------------------------------------

// The handler variant is chosen once from the DOS version: fail (3.00 and later) or chaining.
void crit_install();
// Puts back the vector found by crit_install (nothing when it found none).
void crit_restore();
// Set by the chaining handler; the window manager repaints the screen when it finds it set.
bool crit_screen_damaged();
// The repaint the window manager does when it finds the flag set (cursor parked at row 0,
// column 79, whole screen redrawn). Installed by the program; null does nothing.
void crit_set_repaint(void (*repaint)());
// Checks the flag: clears it and repaints when it was set. Returns whether it was.
bool crit_repaint_if_damaged();

// ---- File copying -----------------------------------------------------------------------------

// 1 on success; -1 source not opened, -2 destination not created, -10 no memory, -15 floppy
// removed, -4 destination drive full, -3 other failure (the message was shown).
[[nodiscard]] int16_t copy_file(const char* source, const char* destination);
// A file copied whole under its temporary name beside its destination, not yet in its place.
struct StagedFile {
    std::string temp;
    std::string destination;
    uint16_t attributes = 0; // the source's, given to the destination
};
// The copy of copy_file without the last step: 1 (the copy staged), or copy_file's failures.
[[nodiscard]] int16_t stage_file(const char* source, const char* destination, StagedFile* staged);
// The staged file takes the place of its destination: false (the copy kept) when refused.
[[nodiscard]] bool place_staged(const StagedFile& staged);
// The product files install_files has copied so far take their places, each noted as written
// (and named in `placed`): false when one was refused (the rest are removed). A stop in the
// middle of the copying installs what is copied, and says so.
[[nodiscard]] bool installer_place_staged(std::string* placed);
// 0 when the files are installed, -1 otherwise (the reason was shown).
[[nodiscard]] int16_t install_files(char source_drive, const char* directory);
// The path under which an existing file is shown, or the path as given when there is none: a
// rewritten AUTOEXEC.BAT keeps the name it is listed under.
std::string existing_name(const std::string& path);
// "Ctrl-F4 changes the disk in drive A:" when the drive's list holds more than one disk, else "".
std::string disk_change_hint(char drive);
// True after install_files when the user went on without the menu shell's disk.
bool shell_skipped();

// ---- Start-up batch file and AUTOEXEC --------------------------------------------------------

[[nodiscard]] int16_t write_startup_files(const char* directory);
[[nodiscard]] int16_t write_batch_file(const char* path, const char* directory);
[[nodiscard]] int16_t update_autoexec();
// The batch file's path chosen by the last write_startup_files.
const std::string& batch_file_path();

// ---- Search runs -------------------------------------------------------------------------------

int16_t run_search(const char* directory);
int16_t run_search_tool(int16_t drive);
void write_empty_lists();
