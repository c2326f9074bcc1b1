// The configuration file tvfc.cfg: locating it, reading its seven positional lines, writing it.
#include "data/config.h"

#include "data/error_report.h"
#include "data/listfile.h"
#include "doslib/dirwalk.h"
#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/reset.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

Settings settings = {nullptr, nullptr, nullptr, 1, 0, 0, 1};
char* config_path = nullptr;

namespace {
std::optional<std::string> g_program_path; // unset: what DOS reports

[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                config_reset();
                                                g_program_path.reset();
                                            }),
                                            true);

std::string program_path() {
    return g_program_path ? *g_program_path : dos_program_path();
}

std::string with_backslash(std::string dir) {
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')) dir += '\\';
    return dir;
}

std::string current_directory() {
    std::string cwd;
    if (dos_getcwd(0, &cwd) != 0) return std::string();
    return with_backslash(cwd);
}

// A file (not a directory) of that name. One that is there but cannot be read is found all
// the same: reading it reports the failure, and it is never passed over for a new default.
bool present(const std::string& path) {
    uint16_t attr = 0;
    return dos_get_attr(path.c_str(), &attr) == 0 && !(attr & DOS_ATTR_DIRECTORY);
}

// Depth first from the drive's root, directories in the order DOS lists them; a folder reached
// again through a link is not searched again.
bool search_tree(const std::string& root, const char* name, std::string* found) {
    DirWalk walk;
    walk.attrs = DOS_ATTR_DIRECTORY;
    walk.dos_changes_only = true;
    walk.enter = [&](const std::string& dir) {
        if (!present(dir + name)) return WALK_GO_ON;
        *found = dir + name;
        return WALK_STOP;
    };
    return dir_walk(root, walk) == WALK_STOP;
}

bool search_drive(int drive, const char* name, std::string* found) {
    std::string root = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
    return search_tree(root, name, found);
}

void set_string(char** field, const char* value) {
    char* copy = value ? dup_string(value) : nullptr;
    release_block(*field);
    *field = copy;
}

// A string line "KEY = \"value\"": the value when the key matches (case ignored) and the
// quotes hold text; otherwise none.
std::optional<std::string> string_value(const char* line, const char* key) {
    if (!ascii_starts_with_fold(line, key)) return std::nullopt;
    const char* start = line + std::strlen(key);
    const char* close = std::strchr(start, '"');
    if (!close || close == start) return std::nullopt;
    return std::string(start, close);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Matches a numeric line as a formatted scan of "KEY = %d\n" does: the key letters as written,
// a blank in the pattern taking any run of blanks (also none), then a signed decimal number.
// A number outside 16 bits counts as none.
std::optional<int16_t> numeric_value(const char* line, const char* key) {
    const char* p = line;
    std::string pattern = std::string(key) + " = ";
    for (char c : pattern) {
        if (c == ' ') {
            while (is_blank(*p))
                ++p;
        } else if (*p++ != c) {
            return std::nullopt;
        }
    }
    while (is_blank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        if (v > 32768) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 32767 || v < -32768) return std::nullopt;
    return static_cast<int16_t>(v);
}

const char* or_empty(const char* s) {
    return s ? s : "";
}

void empty_to_null(char** field) {
    if (*field && !**field) {
        release_block(*field);
        *field = nullptr;
    }
}
} // namespace

void config_set_program_path(const char* path) {
    if (path)
        g_program_path = path;
    else
        g_program_path.reset();
}

int16_t config_set_path(const char* path) {
    char* copy = path ? dup_string(path) : nullptr;
    if (path && !copy) return -1;
    release_block(config_path);
    config_path = copy;
    return 0;
}

void config_reset() {
    for (char** f : {&settings.FC_ETC, &settings.FC_BIN, &settings.FC_USER, &config_path}) {
        release_block(*f);
        *f = nullptr;
    }
    settings.FC_COLOR = 1;
    settings.FC_USE_DRAWER = 0;
    settings.FC_DELETE_MASK = 0;
    settings.FC_USE_FOLDER = 1;
}

namespace {
// The locate order; "" when no candidate is there.
// A file there, or one whose rewrite was cut short after the old file went (only its complete
// new file is left, under the ready name): that one is put in place first, so that a new default
// never takes the place of a configuration that was being written.
bool present_or_put_right(const std::string& path) {
    if (present(path)) return true;
    if (!present(whole_ready_name(path))) return false;
    whole_recover(&path, 1);
    return present(path);
}

std::string locate(const char* name) {
    std::string cwd = current_directory();
    if (present_or_put_right(cwd + name)) return cwd + name;

    std::string program = program_path();
    if (get_dos_version() >= 300 && !program.empty()) {
        std::string dir = path_directory(program);
        if (present_or_put_right(dir + name)) return dir + name;
    }

    // The search path: the current directory, then each directory of PATH.
    if (present(cwd + name)) return cwd + name;
    if (const char* path = dos_getenv("PATH")) {
        std::string list(path);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            if (!dir.empty() && present_or_put_right(with_backslash(dir) + name))
                return with_backslash(dir) + name;
            start = end + 1;
        }
    }

    std::string found;
    int current = dos_get_drive();
    if (current >= 3 && search_drive(current, name, &found)) return found;
    for (int16_t d = 3; d <= 26; ++d) {
        if (d == current) continue;
        int16_t cls = classify_drive(d);
        if (cls != LOCAL_HARD_DISK && cls != NETWORK_DRIVE) continue;
        if (search_drive(d, name, &found)) return found;
    }
    return std::string();
}
} // namespace

char* config_locate(const char* name) {
    if (!name) return nullptr;
    std::string found = locate(name);
    return found.empty() ? nullptr : dup_string(found);
}

int16_t config_start() {
    std::string found = locate(CONFIG_FILE_NAME);
    if (!found.empty()) {
        // Without memory for its path a found file is not read, and never replaced by defaults.
        if (config_set_path(found.c_str()) != 0) return -3;
        return config_read() == 0 ? 0 : -3;
    }
    std::string dir;
    std::string program = program_path();
    if (get_dos_version() >= 300 && !program.empty())
        dir = path_directory(program);
    else
        dir = current_directory();
    set_string(&settings.FC_ETC, dir.c_str());
    set_string(&settings.FC_BIN, dir.c_str());
    set_string(&settings.FC_USER, nullptr);
    settings.FC_COLOR = 1;
    settings.FC_USE_DRAWER = 0;
    settings.FC_USE_FOLDER = 1;
    settings.FC_DELETE_MASK = 0;
    release_block(config_path);
    config_path = dup_string(dir + CONFIG_FILE_NAME);
    return config_write() != 0 ? -2 : 1;
}

namespace {
// A folder named without its closing backslash ("C:\\FERNCAST") still names the folder: file
// names are appended to it directly.
std::string as_folder(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}
} // namespace

int16_t config_read() {
    DosStreamPtr f(config_path ? dos_fopen(config_path, "r") : nullptr);
    if (!f) {
        error_report("Unable to read configuration file %s\nError: %s", or_empty(config_path));
        return -1;
    }
    // A line that cannot be read leaves the buffer as it was: its default applies. A read
    // error is not the end of the file: the settings are not taken from half a file.
    char line[512] = {};
    bool read_error = false;
    auto next_line = [&] {
        if (!dos_fgets(line, sizeof line, f.get()) && dos_ferror(f.get())) read_error = true;
    };

    static const char* const string_keys[] = {"FC_ETC = \"", "FC_BIN = \"", "FC_USER = \""};
    char** string_fields[] = {&settings.FC_ETC, &settings.FC_BIN, &settings.FC_USER};
    std::optional<std::string> strings[3];
    for (int i = 0; i < 3; ++i) {
        next_line();
        const char* text = line;
        // An editor's UTF-8 byte-order mark is not part of the first key.
        if (i == 0 && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        strings[i] = string_value(text, string_keys[i]);
    }

    struct NumberKey {
        const char* key;
        int16_t* field;
        int16_t lowest;
        int16_t fallback;
    };
    const NumberKey numbers[] = {
        {"FC_COLOR", &settings.FC_COLOR, 1, 1},
        {"FC_USE_DRAWER", &settings.FC_USE_DRAWER, 0, 0},
        {"FC_DELETE_MASK", &settings.FC_DELETE_MASK, 0, 0},
        {"FC_USE_FOLDER", &settings.FC_USE_FOLDER, 0, 1},
    };
    std::optional<int16_t> values[4];
    for (int i = 0; i < 4; ++i) {
        next_line();
        values[i] = numeric_value(line, numbers[i].key);
    }
    if (read_error) {
        error_report("Unable to read configuration file %s\nError: %s", or_empty(config_path));
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        if (strings[i] && i < 2)
            set_string(string_fields[i], as_folder(*strings[i]).c_str());
        else if (strings[i])
            set_string(string_fields[i], strings[i]->c_str());
        else
            set_string(string_fields[i], i < 2 ? CONFIG_DEFAULT_DIR : nullptr);
    }
    for (int i = 0; i < 4; ++i) {
        const NumberKey& k = numbers[i];
        *k.field = (values[i] && *values[i] >= k.lowest) ? *values[i] : k.fallback;
    }
    return 0;
}

int16_t config_write() {
    const char* path = or_empty(config_path);
    WholeFile w;
    DosStream* s = config_path ? whole_open(&w, path, false) : nullptr;
    if (!s) {
        error_report("Unable to write configuration file %s\nError: %s", path);
        return -1;
    }
    if (settings.FC_COLOR <= 0) settings.FC_COLOR = 1;
    if (settings.FC_USE_DRAWER < 0) settings.FC_USE_DRAWER = 0;
    if (settings.FC_DELETE_MASK < 0) settings.FC_DELETE_MASK = 0;
    if (settings.FC_USE_FOLDER < 0) settings.FC_USE_FOLDER = 1;
    dos_fprintf(s, "FC_ETC = \"%s\"\n", or_empty(settings.FC_ETC));
    dos_fprintf(s, "FC_BIN = \"%s\"\n", or_empty(settings.FC_BIN));
    dos_fprintf(s, "FC_USER = \"%s\"\n", or_empty(settings.FC_USER));
    dos_fprintf(s, "FC_COLOR = %d\n", settings.FC_COLOR);
    dos_fprintf(s, "FC_USE_DRAWER = %d\n", settings.FC_USE_DRAWER);
    dos_fprintf(s, "FC_DELETE_MASK = %d\n", settings.FC_DELETE_MASK);
    dos_fprintf(s, "FC_USE_FOLDER = %d\n", settings.FC_USE_FOLDER);
    // A write the disk did not take is a failed write, not a stored configuration; the file
    // takes its place hidden, whole or not at all.
    bool ok = whole_finish(&w) == 0;
    if (ok) dos_set_attr(w.temp.c_str(), DOS_ATTR_HIDDEN);
    if (!ok || whole_install(&w) != 0) {
        error_report("Unable to write configuration file %s\nError: %s", path);
        return -1;
    }
    empty_to_null(&settings.FC_ETC);
    empty_to_null(&settings.FC_BIN);
    empty_to_null(&settings.FC_USER);
    return 0;
}

const char* dir_word() {
    return settings.FC_USE_DRAWER ? "Drawer" : "Directory";
}
const char* dirs_word() {
    return settings.FC_USE_DRAWER ? "Drawers" : "Directories";
}
const char* subdir_word() {
    return settings.FC_USE_DRAWER ? "Subdrawer" : "Subdirectory";
}
const char* subdir_short_word() {
    return settings.FC_USE_DRAWER ? "Subdrawer" : "Subdir";
}
const char* folder_word() {
    return settings.FC_USE_DRAWER ? "Folder" : "Files";
}
