// Copying the product files from the distribution floppies into the installation directory.
//
// Each file is copied to a temporary name beside its destination and takes the destination's
// name only once the copy is complete, so a failed copy never removes the file an earlier
// installation put there.
#include "install/installer.h"

#include "platform/reset.h"

#include "data/config.h"
#include "data/learned.h"
#include "data/listlock.h"
#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/profile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t BUFFER_LARGE = 262144;
constexpr int32_t BUFFER_SMALL = 102400; // PC and XT class machines
constexpr int32_t BUFFER_FLOOR = 8192;

// What this module writes.
struct CopyState {
    bool shell_skipped = false;
    // The product files copied beside the ones they replace, not yet in their places.
    std::vector<StagedFile> staged;
};
CopyState g_copy;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_copy = CopyState{}; }), true);

void copy_error(const char* format, const char* argument);

// The temporary name of a destination: at most 7 characters of its base name and a "$", with
// its extension, so that a program stays a program ("TVFCSRC$.EXE").
std::string temporary_name(const std::string& destination) {
    std::size_t start = destination.find_last_of("\\/:");
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = destination.find('.', start);
    std::string base = destination.substr(start, dot == std::string::npos ? dot : dot - start);
    std::string ext = dot == std::string::npos ? "" : destination.substr(dot);
    if (base.size() > 7) base.resize(7);
    return destination.substr(0, start) + base + "$" + ext;
}

uint16_t drive_of(const char* path) {
    char c = path[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return static_cast<uint16_t>(c - 64);
}

// Why a transfer failed, shown and returned.
int16_t diagnose(const char* source, const char* destination, int32_t size) {
    if (floppy_is_empty(static_cast<int16_t>(drive_of(source)))) {
        copy_error("\nFloppy removed\n\nInstall copy aborted", nullptr);
        return -15;
    }
    DiskFree f{};
    dos_get_free_space(drive_of(destination), &f);
    uint32_t clusters = f.avail_clusters > 0 ? f.avail_clusters - 1u : 0u;
    uint32_t room = clusters * f.sectors_per_cluster * f.bytes_per_sector;
    if (f.sectors_per_cluster != 0xFFFF && room <= static_cast<uint32_t>(size)) {
        copy_error("Drive is full: copy aborted", nullptr);
        return -4;
    }
    copy_error("Error copying to file:\n%s\nError: %s", destination);
    return -3;
}

// Removes a file, whatever its attributes; a missing file is fine. The run-time error number
// is left as the caller had it.
void remove_file(const char* path) {
    int16_t saved = rt_errno();
    dos_set_attr(path, DOS_ATTR_NORMAL);
    dos_unlink(path);
    rt_set_errno(saved);
}

// The files of the set copied so far go before a failure's box: a run killed at the box
// leaves no finished temporary files on a disk that may be full.
void drop_staged() {
    for (const StagedFile& f : g_copy.staged)
        remove_file(f.temp.c_str());
    g_copy.staged.clear();
}

// An error box of the copy, shown once the set's temporary files are gone.
void copy_error(const char* format, const char* argument) {
    drop_staged();
    installer_ui().error(format, argument);
}

} // namespace

std::string existing_name(const std::string& path) {
    DosFind f{};
    if (dos_find_first(path.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &f) != 0) return path;
    std::size_t cut = path.find_last_of("\\/:");
    return path.substr(0, cut == std::string::npos ? 0 : cut + 1) + f.name;
}

int16_t copy_file(const char* source, const char* destination) {
    StagedFile staged;
    int16_t rc = stage_file(source, destination, &staged);
    if (rc != 1) return rc;
    if (!place_staged(staged)) {
        remove_file(staged.temp.c_str());
        return diagnose(source, destination, 0);
    }
    return 1;
}

bool place_staged(const StagedFile& f) {
    remove_file(f.destination.c_str());
    if (dos_rename(f.temp.c_str(), f.destination.c_str()) != 0) return false;
    dos_set_attr(f.destination.c_str(), f.attributes);
    return true;
}

int16_t stage_file(const char* source, const char* destination, StagedFile* staged) {
    uint16_t attributes = 0;
    dos_get_attr(source, &attributes);
    int16_t in = -1;
    if (dos_open(source, DOS_OPEN_READ, &in) != 0) {
        copy_error("Error reading file:\n%s\nError: %s", source);
        return -1;
    }
    const std::string temp = temporary_name(destination);
    remove_file(temp.c_str()); // left by an interrupted run
    int16_t out = -1;
    if (dos_create(temp.c_str(), DOS_ATTR_NORMAL, &out) != 0) {
        copy_error("Error writing to file:\n%s\nError: %s", destination);
        (void)dos_close(in); // read only
        return -2;
    }
    int32_t size = machine_class() <= 20 ? BUFFER_SMALL : BUFFER_LARGE;
    auto* buffer = static_cast<uint8_t*>(far_alloc(static_cast<std::size_t>(size)));
    while (!buffer && size > BUFFER_FLOOR) {
        size -= size / 4;
        buffer = static_cast<uint8_t*>(far_alloc(static_cast<std::size_t>(size)));
    }
    if (!buffer) {
        // The temporary file goes before the box: no dialog is shown over a half-made file.
        (void)dos_close(in);  // read only
        (void)dos_close(out); // nothing written: the file goes
        remove_file(temp.c_str());
        copy_error("\n\nOut of memory for file copying", nullptr);
        return -10;
    }
    DosStat st{};
    bool ok = dos_fstat(in, &st) == 0;
    int32_t file_size = ok ? st.size : 0;
    while (ok) {
        int32_t got = read_huge(in, buffer, size);
        if (got == 0) break;
        if (got < 0 || write_huge(out, buffer, got) != got) ok = false;
    }
    far_free(buffer);
    (void)dos_close(in); // read only
    // The last data reach the disk when the file is closed: a close that fails is a failed copy.
    if (dos_close(out) != 0) ok = false;
    if (!ok) {
        remove_file(temp.c_str());
        return diagnose(source, destination, file_size);
    }
    *staged = StagedFile{temp, destination, attributes};
    return 1;
}

std::string disk_change_hint(char drive) {
    const int d = drive >= 'a' ? drive - 'a' + 1 : drive - 'A' + 1;
    if (d < 1 || d > 26 || plat_profile().drive_disks[d].size() < 2) return "";
    return std::string("Ctrl-F4 changes the disk in drive ") + static_cast<char>('A' + d - 1) + ":";
}

bool installer_place_staged(std::string* placed) {
    // As one step a signal does not cut.
    bool all = true;
    dos_critical_begin();
    for (const StagedFile& f : g_copy.staged) {
        if (!all || !place_staged(f)) {
            all = false;
            remove_file(f.temp.c_str());
            continue;
        }
        if (placed) *placed += "\n" + f.destination;
        installer_note_written(f.destination);
    }
    g_copy.staged.clear();
    dos_critical_end();
    return all;
}

bool shell_skipped() {
    return g_copy.shell_skipped;
}

int16_t install_files(char x, const char* d) {
    const InstallerUi& ui = installer_ui();
    g_copy.shell_skipped = false;
    ui.wait_show("\n\n      Installing DOS Tovanel files ...");
    auto fail = [&] {
        ui.wait_close();
        return int16_t{-1};
    };
    // Every file is copied beside the one it replaces first; only when the whole set is there
    // do they take their places, so that a copy that fails (a full disk) leaves the earlier
    // installation's set as it was.
    g_copy.staged.clear();
    auto stage = [&](const char* from, const char* name) {
        StagedFile f;
        if (stage_file(from, (std::string(d) + name).c_str(), &f) != 1) {
            for (const StagedFile& g : g_copy.staged)
                remove_file(g.temp.c_str());
            g_copy.staged.clear();
            return false;
        }
        g_copy.staged.push_back(f);
        return true;
    };
    char source[16];
    for (const char* name : {"Tvfcsrch.exe", "Tvfchelp.msg"}) {
        std::snprintf(source, sizeof source, "%c:\\%s", x, name);
        if (!stage(source, name)) return fail();
    }
    std::snprintf(source, sizeof source, "%c:\\Tovanel.exe", x);
    std::string prompt = std::string("\n    Place DOS Tovanel disk 2 in drive ") + x +
                         "\n\n    Press Enter when ready";
    char question[80];
    std::snprintf(question, sizeof question,
                  " Tovanel.exe is not in drive %c: -- try again? ( YES / NO ) ", x);
    // Where the drive holds more than one disk, the user is told how to change it: below the
    // prompt, and in the status line while the question is up.
    const std::string hint = disk_change_hint(x);
    if (!hint.empty()) prompt += "\n\n    " + hint;
    bool hint_shown = false;
    while (dos_access(source) != 0) {
        if (!hint.empty() && !hint_shown) {
            installer_status_line(hint.c_str());
            hint_shown = true;
        }
        ui.message(prompt.c_str());
        // The way out for a user without disk 2: the rest is installed, the shell is not.
        if (dos_access(source) != 0 && !ui.confirm(question)) {
            g_copy.shell_skipped = true;
            break;
        }
    }
    if (hint_shown) installer_status_line(" ");
    if (!g_copy.shell_skipped && !stage(source, "Tovanel.exe")) return fail();
    // A rename refused half way names the files that are new, so that the user knows what is
    // installed.
    std::string placed;
    if (!installer_place_staged(&placed)) {
        ui.error(placed.empty() ? "\nThe new files could not take the old ones' places%s"
                                : "\nOnly these files of the new version are installed:%s",
                 placed.c_str());
        return fail();
    }
    // The installed configuration is part of the installation: a failed save fails it.
    if (config_write() != 0) return fail();
    if (config_path) installer_note_written(config_path);
    const std::string etc = settings.FC_ETC ? settings.FC_ETC : d;
    const std::string learned = etc + LEARNED_FILE_NAME;
    {
        // The learned list is one of the lists: written under their lock, after a save of it
        // that was cut short is put right.
        ListLock lock(etc);
        if (!lock.ok()) {
            ui.error("\nAnother program is changing the lists in %s\n\nInstallation aborted",
                     etc.c_str());
            return fail();
        }
        lists_recover(etc);
        if (dos_access(learned.c_str()) != 0) {
            if (write_learned_file(learned.c_str(), nullptr) < 0) return fail();
            installer_note_written(learned);
        }
    }
    ui.wait_close();
    return 0;
}
