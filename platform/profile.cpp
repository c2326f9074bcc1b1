#include "platform/profile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_mutex;
MachineProfile g_profile_store;
bool g_loaded = false;

const char* env(const char* name) {
    return std::getenv(name);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

FloppyKind floppy_kind(const std::string& word) {
    std::string w = lower(trim(word));
    if (w == "360") return FLOPPY_KIND_360;
    if (w == "720") return FLOPPY_KIND_720;
    if (w == "1200") return FLOPPY_KIND_1200;
    if (w == "1440") return FLOPPY_KIND_1440;
    return FLOPPY_KIND_UNKNOWN;
}

std::string host_cwd() {
    std::string buf(4096, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// A host folder or file as an absolute path: the host working directory moves with the DOS current
// directory, and child programs get these paths through the environment.
std::string absolute_host_path(const std::string& path) {
    if (path.empty()) return path;
    std::filesystem::path f = path;
    if (f.is_relative()) f = std::filesystem::path(host_cwd()) / f;
    std::string s = f.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void read_profile(MachineProfile& p) {
    p = MachineProfile{};
    if (const char* v = env("TVFC_FLOPPIES")) {
        std::string list = v;
        size_t start = 0;
        while (!trim(list).empty() && start <= list.size() && p.floppies.size() < 4) {
            size_t comma = list.find(',', start);
            std::string item =
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // A trailing comma ("1440,") names no further drive.
            if (comma == std::string::npos && trim(item).empty()) break;
            p.floppies.push_back(floppy_kind(item));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else {
        p.floppies.push_back(FLOPPY_KIND_1440);
    }

    bool any_drive = false;
    for (int d = 1; d <= 26; ++d) {
        char name[] = "TVFC_DRIVE_A";
        name[sizeof name - 2] = static_cast<char>('A' + d - 1);
        const char* v = env(name);
        if (!v) continue;
        any_drive = true;
        if (static_cast<size_t>(d) > p.floppies.size()) {
            p.drive_root[d] = absolute_host_path(v);
            continue;
        }
        // A floppy drive: a list of disks in host path list order; empty items name no disk.
        std::string list = v;
        for (size_t start = 0; start <= list.size();) {
            size_t colon = list.find(':', start);
            std::string item =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty()) p.drive_disks[d].push_back(absolute_host_path(item));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (!p.drive_disks[d].empty()) p.drive_root[d] = p.drive_disks[d].front();
    }
    if (!any_drive) p.drive_root[3] = host_cwd();

    if (const char* v = env("TVFC_DOS_VERSION")) {
        char* end = nullptr;
        long major = std::strtol(v, &end, 10);
        long minor = 0;
        bool number = end != v; // a value that is no number keeps the default
        if (end && *end == '.') {
            const char* m = end + 1;
            size_t digits = std::strspn(m, "0123456789");
            minor = std::strtol(m, nullptr, 10);
            if (digits == 1) minor *= 10; // "3.3" is DOS 3.30
        }
        if (number && major >= 0 && major < 100 && minor >= 0 && minor < 100) {
            p.dos_major = static_cast<int16_t>(major);
            p.dos_minor = static_cast<int16_t>(minor);
        }
    }
    if (const char* v = env("TVFC_MACHINE_MODEL")) {
        char* end = nullptr;
        unsigned long b = std::strtoul(v, &end, 16);
        if (end != v && b <= 0xFF) p.model_byte = static_cast<uint8_t>(b);
    }
    if (const char* v = env("TVFC_DOS_PATH")) p.dos_path = std::string(v);
    if (const char* v = env("TVFC_VIDEO_MODE")) {
        char* end = nullptr;
        long m = std::strtol(v, &end, 10);
        bool known = m == 0 || m == 1 || m == 2 || m == 3 || m == 7;
        if (end != v && known) p.video_mode = static_cast<int16_t>(m);
    }
    if (const char* v = env("TVFC_MOUSE")) {
        std::string m = lower(trim(v));
        if (m == "off" || m == "0")
            p.mouse_buttons = 0;
        else if (m == "2")
            p.mouse_buttons = 2;
        else if (m == "3")
            p.mouse_buttons = 3;
    }
    if (const char* v = env("TVFC_KEYS")) p.keys = std::string(v);
    const char* scr = env("TVFC_SCREEN");
    if (scr && lower(scr) == "none")
        p.screen = SCREEN_NONE;
    else if (scr && lower(scr) == "terminal")
        p.screen = SCREEN_TERMINAL;
    else
        p.screen = isatty(STDOUT_FILENO) ? SCREEN_TERMINAL : SCREEN_NONE;
    if (const char* v = env("TVFC_SCREEN_DUMP")) p.screen_dump = absolute_host_path(v);
}

} // namespace

const MachineProfile& plat_profile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_loaded) {
        read_profile(g_profile_store);
        g_loaded = true;
    }
    return g_profile_store;
}

void plat_profile_reread() {
    std::lock_guard<std::mutex> lock(g_mutex);
    read_profile(g_profile_store);
    g_loaded = true;
}
