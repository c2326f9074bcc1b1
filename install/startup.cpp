// The start-up batch file Tovanel.bat and the last line of C:\Autoexec.bat.
//
// Both files are written whole or not at all: the new text goes to a temporary file beside the
// old one, which is replaced only once every byte of the new one was written.
#include "install/installer.h"

#include "platform/reset.h"

#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "platform/dos/dosapi.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t BATCH_PATH_MAX = 79; // the 80-character buffer and its terminator
constexpr std::string_view BATCH_NAME = "Tovanel.bat";
constexpr std::string_view COMMAND_LINE = "Tovanel\r\n";
constexpr const char* AUTOEXEC = "C:\\Autoexec.bat";
constexpr const char* AUTOEXEC_ASIDE = "C:\\AUTOEXEC.BA~";

std::string g_batch_path;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_batch_path.clear(); }), true);

std::string temporary_of(const std::string& path, const char* name) {
    return path_directory(path) + name;
}

// Writes the bytes to a new file; false (the file removed) when any of them did not get there.
bool write_new(const std::string& path, std::string_view bytes) {
    int16_t h = -1;
    if (dos_create(path.c_str(), DOS_ATTR_NORMAL, &h) != 0) return false;
    bool ok = true;
    std::size_t off = 0;
    while (ok && off < bytes.size()) {
        uint16_t chunk = static_cast<uint16_t>(std::min<std::size_t>(bytes.size() - off, 0xFFEC));
        uint16_t done = 0;
        ok = dos_write(h, bytes.data() + off, chunk, &done) == 0 && done == chunk;
        off += done;
    }
    if (dos_close(h) != 0) ok = false;
    if (!ok) {
        int16_t saved = rt_errno();
        dos_unlink(path.c_str());
        rt_set_errno(saved);
    }
    return ok;
}

// Puts `temp` in the place of `path`: the old file goes aside under `aside` until the new one
// has its name, so there is no moment without either. False (old file kept) on failure.
bool replace_inside(const std::string& given, const std::string& temp, const std::string& aside,
                    bool old_exists, uint16_t attributes) {
    const std::string path = old_exists ? existing_name(given) : given;
    if (old_exists) {
        dos_set_attr(aside.c_str(), DOS_ATTR_NORMAL);
        dos_unlink(aside.c_str());
        dos_set_attr(path.c_str(), DOS_ATTR_NORMAL);
        if (dos_rename(path.c_str(), aside.c_str()) != 0) {
            dos_unlink(temp.c_str());
            return false;
        }
    }
    if (dos_rename(temp.c_str(), path.c_str()) != 0) {
        int16_t saved = rt_errno();
        if (old_exists) dos_rename(aside.c_str(), path.c_str());
        dos_unlink(temp.c_str());
        rt_set_errno(saved);
        return false;
    }
    if (old_exists) dos_unlink(aside.c_str());
    if (attributes) dos_set_attr(path.c_str(), attributes);
    return true;
}

// The renames are one step that a signal does not cut (it waits for the end of the critical
// section); a program killed outright between them leaves the old file under `aside`, where
// put_back_aside finds it at the next run.
bool replace_with(const std::string& given, const std::string& temp, const std::string& aside,
                  bool old_exists, uint16_t attributes) {
    dos_critical_begin();
    bool ok = replace_inside(given, temp, aside, old_exists, attributes);
    dos_critical_end();
    return ok;
}

// A file missing beside its set-aside copy: a replacement was cut between its renames. The old
// file comes back before anything reads it. An error is left for the write that follows.
void put_back_aside(const std::string& path, const std::string& aside) {
    if (dos_access(path.c_str()) == 0 || dos_access(aside.c_str()) != 0) return;
    dos_critical_begin();
    dos_rename(aside.c_str(), path.c_str());
    dos_critical_end();
}

// The bytes of the batch file for an installation into d (ending in a backslash).
std::string batch_text(const std::string& d) {
    const int16_t v = get_dos_version();
    std::string t =
        v >= 330 ? "@echo off\r\n" : "echo off\r\ncls\r\necho Loading DOS Tovanel ...\r\n";
    t += "rem\r\nrem\t\tThis script runs DOS Tovanel\r\nrem\r\n";
    if (v < 300) {
        std::string dir = d.size() > 1 && d.back() == '\\' ? d.substr(0, d.size() - 1) : d;
        if (dir.size() == 2) dir += '\\'; // the root of the drive
        t += std::string(1, d.empty() ? 'C' : d[0]) + ":\r\ncd " + dir +
             "\r\nTovanel.exe\r\ncd \\\r\n";
    } else {
        t += d + "Tovanel.exe\r\n";
    }
    t += '\x1A';
    return t;
}

// Reads a whole file through an open handle.
bool read_all(int16_t h, std::string* out) {
    char buf[4096];
    for (;;) {
        uint16_t got = 0;
        if (dos_read(h, buf, sizeof buf, &got) != 0) return false;
        if (got == 0) return true;
        out->append(buf, got);
    }
}

// Writes `bytes` at `pos` of the file image, as a write at that position would.
void write_at(std::string& image, std::size_t pos, std::string_view bytes) {
    if (image.size() < pos + bytes.size()) image.resize(pos + bytes.size());
    image.replace(pos, bytes.size(), bytes);
}

} // namespace

const std::string& batch_file_path() {
    return g_batch_path;
}

int16_t write_batch_file(const char* path, const char* d) {
    const std::string p = path;
    const std::string temp = temporary_of(p, "TOVANEL.BA$");
    put_back_aside(p, temporary_of(p, "TOVANEL.BA~"));
    uint16_t attributes = 0;
    bool exists = dos_get_attr(path, &attributes) == 0;
    dos_set_attr(temp.c_str(), DOS_ATTR_NORMAL);
    dos_unlink(temp.c_str());
    if (!write_new(temp, batch_text(d)) ||
        !replace_with(p, temp, temporary_of(p, "TOVANEL.BA~"), exists, 0)) {
        installer_ui().error(
            "\nUnable to write to batch file \"%s\"\n\nThe tovanel command will not be found by "
            "DOS",
            path);
        return -1;
    }
    return 0;
}

int16_t write_startup_files(const char* d) {
    g_batch_path.clear();
    if (const char* path = dos_getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            std::size_t skip = rest.find_first_not_of(';');
            if (skip == std::string_view::npos) break;
            rest.remove_prefix(skip);
            std::size_t end = rest.find(';');
            std::string element(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            if (element.empty() || element.back() != '\\') element += '\\';
            // An element with no room for the file name in the path buffer is passed over.
            if (element.size() + BATCH_NAME.size() > BATCH_PATH_MAX) continue;
            std::string candidate = element + std::string(BATCH_NAME);
            // A file can be made there: tried with the temporary name, which goes again at once,
            // so no directory that fails keeps a file and an existing batch file stays whole.
            std::string probe = temporary_of(candidate, "TOVANEL.BA$");
            if (probe.empty()) probe = element + "TOVANEL.BA$";
            int16_t h = -1;
            if (dos_create(probe.c_str(), DOS_ATTR_NORMAL, &h) == 0) {
                (void)dos_close(h); // an empty probe, removed at once
                dos_unlink(probe.c_str());
                g_batch_path = candidate;
                break;
            }
        }
    }
    if (g_batch_path.empty()) g_batch_path = "C:\\Tovanel.bat";
    if (write_batch_file(g_batch_path.c_str(), d) != 0) return -1;
    installer_note_written(g_batch_path);
    if (update_autoexec() == 0) installer_note_written(AUTOEXEC);
    return 0;
}

int16_t update_autoexec() {
    const char* path_var = dos_getenv("PATH");
    const bool path_set = path_var != nullptr;
    std::string image;
    put_back_aside(AUTOEXEC, AUTOEXEC_ASIDE);
    bool existed = dos_access(AUTOEXEC) == 0;
    uint16_t attributes = 0;
    if (existed) {
        dos_get_attr(AUTOEXEC, &attributes);
        // Opened for update as the file would be edited in place: a read-only file is refused.
        int16_t h = -1;
        if (dos_open(AUTOEXEC, DOS_OPEN_RDWR, &h) != 0) {
            installer_ui().error("\n    Unable to open batch file \"%s\".\n    You will need to "
                                 "add tovanel to your autoexec.bat file if you want it to start "
                                 "up for you each day.",
                                 AUTOEXEC);
            return -1;
        }
        bool ok = read_all(h, &image);
        (void)dos_close(h); // only read: the new text goes through a file of its own
        if (!ok) {
            installer_ui().error("\n    Unable to open batch file \"%s\".\n    You will need to "
                                 "add tovanel to your autoexec.bat file if you want it to start "
                                 "up for you each day.",
                                 AUTOEXEC);
            return -1;
        }
    } else {
        image = get_dos_version() >= 330 ? "@echo off\r\n" : "echo off\r\n";
        image += path_set ? std::string("PATH=C:\\;") + path_var + "\r\n" : "PATH=C:\\\r\n";
    }
    const std::string original = image;

    // The scan: up to the end or the first end-of-file character. DOS reads nothing after that
    // character: what follows it stays behind one, never before the new line.
    std::size_t end = image.find('\x1A');
    if (end == std::string::npos) end = image.size();
    const std::string ignored = image.substr(end);
    image.resize(end);
    std::size_t last_line = 0;
    for (std::size_t i = 0; i + 1 < end; ++i)
        if (image[i] == '\r' && image[i + 1] == '\n' && i + 2 < end) last_line = i + 2;
    const bool ends_in_crlf = end >= 2 && image[end - 2] == '\r' && image[end - 1] == '\n';
    if (!ends_in_crlf) {
        write_at(image, end, "\r\n");
        end += 2;
    }
    bool in_place = image.compare(last_line, COMMAND_LINE.size(), COMMAND_LINE) == 0;
    if (!in_place) {
        // A file this run created has its PATH line already.
        std::string tail = (path_set || !existed) ? "" : "PATH=C:\\\r\n";
        tail += COMMAND_LINE;
        write_at(image, end, tail);
    }
    // A lone end-of-file character at the end gives way to the new line, as it always did.
    if (ignored.size() > 1) image += ignored;
    if (existed && image + (ignored.size() == 1 ? ignored : "") == original) return 0;

    const std::string temp = "C:\\AUTOEXEC.BA$";
    dos_set_attr(temp.c_str(), DOS_ATTR_NORMAL);
    dos_unlink(temp.c_str());
    if (!write_new(temp, image) ||
        !replace_with(AUTOEXEC, temp, AUTOEXEC_ASIDE, existed, attributes)) {
        installer_ui().error("\n    Unable to write batch file \"%s\".\n    You will need to add "
                             "tovanel to your autoexec.bat file if you want it to start up for "
                             "you each day.",
                             AUTOEXEC);
        return -1;
    }
    return 0;
}
