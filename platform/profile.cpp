/*
 * Builds one MachineProfile from TVFC_ environment variables and keeps it for the whole process.
 * The first call of plat_profile runs read_profile, which goes through the variables in a fixed
 * order: drive folders, drive kinds, floppy disk lists, then the other settings, because later
 * steps use what earlier ones stored. A bad value does not stop the reading: a fallback is used
 * and a warning line is collected for plat_print_profile_warnings. Reasons why a drive is unusable
 * are kept beside the profile, in g_drive_problem, and plat_drive_absence answers from them.
 * plat_use_installed_disks works the other way round, setting drive variables that the next
 * reading picks up.
 */
#include "platform/profile.h"

#include "platform/ascii.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// The null-terminated array of "NAME=value" strings. It is walked directly where names have to be
// matched by pattern, which getenv cannot do.
extern char** environ;

namespace {

// Held while the profile is filled, and when plat_drive_absence reads the drive problems. It is
// not recursive: code that runs under it, which includes every variable parser, must not call
// plat_profile or plat_profile_reread.
std::mutex g_mutex;
MachineProfile g_profile_store;
// False until the first reading; plat_use_installed_disks looks at it to tell whether an existing
// profile has to be read again.
bool g_loaded = false;

const char* env(const char* name) {
    return std::getenv(name);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = ascii_lower(c);
    return s;
}

// Strips spaces and tabs only. " 3.30 " has b = 1 and e = 4, so four characters from index 1 are
// kept. Text of blanks alone returns early, as substr would throw on a start of npos.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The word "unknown" and a word it does not recognise both give FLOPPY_KIND_UNKNOWN;
// parse_floppies compares the word itself to decide whether to warn.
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
    // Any failure, not just a buffer that is too small, doubles the buffer and tries again. The
    // sizes run from 4096 to 2 MiB, and when that last one fails too the root folder is the
    // answer.
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    // Cuts the buffer at the terminator getcwd wrote; without this the string would carry
    // thousands of NUL characters into every path built from it.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// A host folder or file as an absolute path: the host working directory moves with the DOS current
// directory, and child programs get these paths through the environment.
std::string absolute_host_path(const std::string& path) {
    // Empty must stay empty: joined to the working directory it would name a real folder, and
    // callers read "" as nothing given.
    if (path.empty()) return path;
    std::filesystem::path f = path;
    if (f.is_relative()) f = std::filesystem::path(host_cwd()) / f;
    // Works on the text alone: "." and ".." are folded without following links, and the path need
    // not exist. "/a/../b/" becomes "/b/", and the loop below drops the last slash but leaves a
    // lone "/" as it is.
    std::string s = f.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Why a drive variable's folder cannot hold a drive ("" when it can): the host path it names and
// what is wrong with it. A leading "~" is a common slip: only the shell expands it, unquoted.
std::string folder_problem(const std::string& raw, const std::string& folder) {
    // The raw text is needed beside the resolved folder because a leading "~" is no longer in
    // front once the path is absolute: "~/c" has become something like "/work/~/c". errno is
    // copied into e before any string is built, since later calls may change it.
    std::string why;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "";
        why = folder + " is not a folder";
    } else if (int e = errno; e == ENOENT || e == ENOTDIR) {
        why = "folder " + folder + " does not exist";
    } else {
        why = "folder " + folder + ": " + std::strerror(e);
    }
    if (!raw.empty() && raw[0] == '~') {
        why += " (\"~\" is expanded only by the shell, and only unquoted";
        // "~/c" yields the hint "write $HOME/c". A form such as "~name" gets none, because it
        // means another user's home folder.
        if (raw.size() == 1 || raw[1] == '/') why += ": write $HOME" + raw.substr(1);
        why += ")";
    }
    return why;
}

// Per drive, why its variable names no usable folder; read with the profile.
std::string g_drive_problem[27];

// "major.minor" with one or two digits after the dot ("3.3" is 3.30); false for anything else.
bool parse_dos_version(const std::string& text, int16_t* major, int16_t* minor) {
    // "3.3" splits into "3" and "3", and the single digit is multiplied by 10 to give minor 30;
    // "3.30" also gives 30, "3.05" gives 5 and "6" gives 6.0. "6." is refused because a dot must
    // be followed by digits. Both parts are checked before stoi, which would otherwise throw, and
    // the outputs are written only on success.
    std::string v = trim(text);
    size_t dot = v.find('.');
    std::string a = v.substr(0, dot), b = dot == std::string::npos ? "" : v.substr(dot + 1);
    auto digits = [](const std::string& t, size_t most) {
        return !t.empty() && t.size() <= most &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(a, 2) || (dot != std::string::npos && !digits(b, 2))) return false;
    *major = static_cast<int16_t>(std::stoi(a));
    *minor = static_cast<int16_t>(b.empty() ? 0 : std::stoi(b) * (b.size() == 1 ? 10 : 1));
    return true;
}

// "YYYY-MM-DD HH:MM", with ":SS" and ".hh" optional (a 'T' may stand for the blank).
bool parse_clock(const char* text, ClockStart* out) {
    std::string s = trim(text);
    // Reads exactly len digits at a fixed position and checks the range. A field that runs past
    // the end of the text fails instead of being read short.
    auto number = [&s](std::size_t at, std::size_t len, int lo, int hi, int* v) {
        if (at + len > s.size()) return false;
        int n = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            n = n * 10 + (s[i] - '0');
        }
        *v = n;
        return n >= lo && n <= hi;
    };
    int y, mo, d, h, mi, sec = 0, hs = 0;
    // The length test has to come first, as it makes the fixed positions up to index 15 readable.
    if (s.size() < 16 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') ||
        s[13] != ':')
        return false;
    if (!number(0, 4, 1980, 2099, &y) || !number(5, 2, 1, 12, &mo) || !number(8, 2, 1, 31, &d) ||
        !number(11, 2, 0, 23, &h) || !number(14, 2, 0, 59, &mi))
        return false;
    // Date and minutes fill 16 characters, ":SS" brings the position to 19 and ".hh" to 22.
    // Hundredths are looked for only after seconds, and any text left beyond the position makes
    // the whole value invalid.
    std::size_t at = 16;
    if (at < s.size() && s[at] == ':') {
        if (!number(at + 1, 2, 0, 59, &sec)) return false;
        at += 3;
        if (at < s.size() && s[at] == '.') {
            if (!number(at + 1, 2, 0, 99, &hs)) return false;
            at += 3;
        }
    }
    if (at != s.size()) return false;
    // February is listed with 29 days, so the day test alone lets the 29th through; the second
    // half of the condition then refuses it outside leap years. For example 2000-02-29 passes and
    // 1990-02-29 does not.
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > DAYS[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
    *out = ClockStart{static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
                      static_cast<uint8_t>(h),  static_cast<uint8_t>(mi), static_cast<uint8_t>(sec),
                      static_cast<uint8_t>(hs)};
    return true;
}

// C:\AUTOEXEC.BAT in the host folder of C: (its name in any case); "" when there is none.
std::string autoexec_file(const std::string& root) {
    // Errors go into ec instead of being thrown, so a folder that is missing or cannot be listed
    // counts as having no such file. If several spellings exist, the first one the host lists is
    // taken.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ascii_equal_fold(name, "AUTOEXEC.BAT") && it->is_regular_file(ec)) return it->path();
    }
    return "";
}

// An empty root means C: has no folder. That, a missing file and one that cannot be opened all
// give no PATH, without a warning.
std::optional<std::string> read_autoexec_path(const std::string& root) {
    const std::string file = root.empty() ? "" : autoexec_file(root);
    if (file.empty()) return std::nullopt;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[4096];
    // A start-up file is small; a larger one is read as far as a DOS machine would care.
    for (size_t n; text.size() < (1u << 20) && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return plat_autoexec_path(text);
}

void warn(MachineProfile& p, std::string text) {
    p.warnings.push_back(std::move(text));
}

// v must not be null, so parsers call this only after they have handled an unset variable.
std::string shown(const char* name, const char* v) {
    return std::string(name) + "=" + v;
}

// TVFC_DRIVE_A .. TVFC_DRIVE_Z as folders; without any, C: is the host working directory.
void read_drive_roots(MachineProfile& p) {
    // Set by a drive variable even when its value is empty or names no folder, so a mistyped drive
    // does not bring back the working directory as C:.
    bool any_drive = false;
    for (int d = 1; d <= 26; ++d) {
        char name[] = "TVFC_DRIVE_A";
        // sizeof counts the terminator, so this index is the last letter of the name; d = 3 turns
        // it into TVFC_DRIVE_C.
        name[sizeof name - 2] = static_cast<char>('A' + d - 1);
        // The problems live outside the profile, so resetting the profile does not clear them;
        // without this a second reading would still report old ones.
        g_drive_problem[d].clear();
        if (const char* v = env(name)) {
            any_drive = true;
            // The path is stored even when a problem is recorded below. Code that wants usable
            // drives has to look at g_drive_problem as well as drive_root.
            p.drive_root[d] = absolute_host_path(v);
            if (p.drive_root[d].empty())
                g_drive_problem[d] = std::string(name) + " is empty";
            else if (std::string why = folder_problem(v, p.drive_root[d]); !why.empty())
                g_drive_problem[d] = shown(name, v) + ": " + why;
        }
    }
    if (!any_drive) p.drive_root[3] = host_cwd();
    // Names that look like drive variables but are none ("TVFC_DRIVE_c", "TVFC_DRIVEC",
    // "tvfc_drive_c") are ignored; say so, with the name meant when it is plain.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        std::string_view name = entry.substr(0, entry.find('='));
        if (name.size() < 10 || !ascii_equal_fold(name.substr(0, 10), "TVFC_DRIVE")) continue;
        if (name.size() == 12 && name.substr(0, 11) == "TVFC_DRIVE_" && name[11] >= 'A' &&
            name[11] <= 'Z')
            continue;
        std::string text = std::string(name) + " is not a drive variable (TVFC_DRIVE_A .. " +
                           "TVFC_DRIVE_Z); ignored";
        // What follows "TVFC_DRIVE", less one underscore, is the guess: "TVFC_DRIVE_c" and
        // "TVFC_DRIVEC" both leave one letter and get the hint for C. "TVFC_DRIVE_CD" leaves two
        // and is reported without a hint.
        std::string_view rest = name.substr(10);
        if (!rest.empty() && rest[0] == '_') rest.remove_prefix(1);
        if (rest.size() == 1 && ascii_upper(rest[0]) >= 'A' && ascii_upper(rest[0]) <= 'Z')
            text += std::string(": did you mean TVFC_DRIVE_") + ascii_upper(rest[0]) + "?";
        warn(p, text);
    }
}

// A floppy drive's variable lists its disks in host path list order; the first is in the
// drive at start. A disk whose folder is missing is no disk, not a mistake. Then the drives
// whose variable names no usable folder are reported.
void read_floppy_disks(MachineProfile& p) {
    // Needs the floppy count, so TVFC_FLOPPIES must have been parsed already. Only these drives
    // have their value split at colons; for the others a colon is part of the folder name.
    for (size_t d = 1; d <= p.floppies.size() && d <= 26; ++d) {
        char name[] = "TVFC_DRIVE_A";
        name[sizeof name - 2] = static_cast<char>('A' + d - 1);
        const char* v = env(name);
        if (!v) continue;
        std::string list = v;
        // "d1::d2" gives two disks, as empty items are dropped. The loop ends when no further
        // colon is found.
        for (size_t start = 0; start <= list.size();) {
            size_t colon = list.find(':', start);
            std::string item =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty()) p.drive_disks[d].push_back(absolute_host_path(item));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        // read_drive_roots took the whole list for one path, such as "/x/d1:d2", and probably
        // found no such folder. Both that root and its problem are replaced here, which is why
        // drive warnings are issued only after this loop.
        p.drive_root[d] = p.drive_disks[d].empty() ? std::string() : p.drive_disks[d].front();
        g_drive_problem[d].clear();
    }
    for (int d = 1; d <= 26; ++d)
        if (!g_drive_problem[d].empty())
            warn(p, g_drive_problem[d] + "; no drive " + static_cast<char>('A' + d - 1) + ":");
}

// One parser per variable: `v` is the variable's value, null when it is not set.
using VariableParser = void (*)(MachineProfile& p, const char* name, const char* v);

// An unset variable gives one 1440 drive, while a set but blank one gives none.
void parse_floppies(MachineProfile& p, const char* name, const char* v) {
    if (!v) {
        p.floppies.push_back(FLOPPY_KIND_1440);
        return;
    }
    std::string list = v;
    size_t start = 0;
    while (!trim(list).empty() && start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A trailing comma ("1440,") names no further drive.
        if (comma == std::string::npos && trim(item).empty()) break;
        // Tested before the item is used, so four drives with a trailing comma pass silently and a
        // fifth item ends the list with one warning.
        if (p.floppies.size() == 4) {
            warn(p, shown(name, v) + ": at most 4 floppy drives; using A: to D:");
            break;
        }
        // An empty item between commas still takes up a letter: "1440,,360" makes B: unknown, with
        // a warning, and C: a 360 drive. The number of drives stored so far gives the letter for
        // the message.
        FloppyKind kind = floppy_kind(item);
        if (kind == FLOPPY_KIND_UNKNOWN && lower(trim(item)) != "unknown")
            warn(p, shown(name, v) + ": \"" + item +
                        "\" is not a floppy kind (360, 720, 1200, 1440, unknown); using unknown " +
                        "for " + static_cast<char>('A' + p.floppies.size()) + ":");
        p.floppies.push_back(kind);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// CD-ROM drives: letters, with or without colons and commas between them ("D,E").
void parse_cdroms(MachineProfile& p, const char* name, const char* v) {
    // Each letter is kept once, in order of first appearance, so "d:,E,D" gives "DE". A repeated
    // letter reaches the second branch, whose letter test keeps it from being reported as wrong.
    if (!v) return;
    for (const char* c = v; *c; ++c) {
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (letter >= 'A' && letter <= 'Z' && p.cdroms.find(letter) == std::string::npos)
            p.cdroms += letter;
        else if (*c != ',' && *c != ':' && *c != ' ' && !(letter >= 'A' && letter <= 'Z'))
            warn(p, shown(name, v) + ": \"" + std::string(1, *c) +
                        "\" is not a drive letter; ignored");
    }
}

// Parsed into locals, so a bad value leaves the profile's default version whole.
void parse_dos_version_var(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    int16_t major = 0, minor = 0;
    if (parse_dos_version(v, &major, &minor)) {
        p.dos_major = major;
        p.dos_minor = minor;
    } else {
        warn(p, shown(name, v) + " is not a DOS version (major.minor, such as 3.30); using 6.22");
    }
}

void parse_machine_model(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    char* end = nullptr;
    // Base 16 also accepts a "0x" prefix. end == v means no digit was found, and what follows the
    // number may only be blanks: "FC " is accepted and "FCh" is not.
    unsigned long b = std::strtoul(v, &end, 16);
    if (end != v && b <= 0xFF && trim(end).empty())
        p.model_byte = static_cast<uint8_t>(b);
    else
        warn(p, shown(name, v) + " is not a model byte (hex 00 to FF, such as FC); using FC");
}

// A variable that is set but empty gives an empty PATH and keeps AUTOEXEC.BAT from being read. The
// file is also left alone when C: has a recorded problem.
void parse_dos_path(MachineProfile& p, const char*, const char* v) {
    if (v) {
        p.dos_path = std::string(v);
    } else if (g_drive_problem[3].empty()) {
        // As DOS boots: the PATH is what C:\AUTOEXEC.BAT sets.
        p.dos_path = read_autoexec_path(p.drive_root[3]);
        p.dos_path_from_autoexec = p.dos_path.has_value();
    }
}

void parse_video_mode(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    std::string m = trim(v);
    if (m == "0" || m == "1" || m == "2" || m == "3" || m == "7")
        p.video_mode = static_cast<int16_t>(m[0] - '0');
    else
        warn(p, shown(name, v) + " is not a text mode (0, 1, 2, 3, 7); using 3");
}

// Unset or invalid values leave mouse_buttons at -1, so the terminal decides.
void parse_mouse(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    std::string m = lower(trim(v));
    if (m == "off" || m == "0")
        p.mouse_buttons = 0;
    else if (m == "2")
        p.mouse_buttons = 2;
    else if (m == "3")
        p.mouse_buttons = 3;
    else
        warn(p, shown(name, v) + " is not off, 2 or 3; using 3 buttons when the " +
                    "terminal reports mouse events");
}

// Even an empty value counts as a script being given, since plat_no_terminal_message tests only
// for presence.
void parse_keys(MachineProfile& p, const char*, const char* v) {
    if (v) p.keys = std::string(v);
}

// Unlike most parsers this one also acts when the variable is unset, because the default depends
// on whether standard output is a terminal. An unrecognised value takes the same path and adds a
// warning.
void parse_screen(MachineProfile& p, const char* name, const char* v) {
    if (v && lower(v) == "none") {
        p.screen = SCREEN_NONE;
    } else if (v && lower(v) == "terminal") {
        p.screen = SCREEN_TERMINAL;
    } else {
        p.screen = isatty(STDOUT_FILENO) ? SCREEN_TERMINAL : SCREEN_NONE;
        if (v)
            warn(p, shown(name, v) + " is not terminal or none; using " +
                        (p.screen == SCREEN_TERMINAL ? "terminal" : "none"));
    }
}

// A blank value is treated as unset, without a warning, and leaves palette at -1.
void parse_palette(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    std::string m = lower(trim(v));
    if (m == "ansi")
        p.palette = 0;
    else if (m == "256")
        p.palette = 1;
    else if (m == "vga")
        p.palette = 2;
    else if (!m.empty())
        warn(p, shown(name, v) + " is not vga, 256 or ansi; using the colours the " +
                    "terminal says it takes");
}

// An empty value passes through absolute_host_path unchanged and so means no dump.
void parse_screen_dump(MachineProfile& p, const char*, const char* v) {
    if (v) p.screen_dump = absolute_host_path(v);
}

void parse_screen_png(MachineProfile& p, const char*, const char* v) {
    if (v) p.screen_png = absolute_host_path(v);
}

// The whole trimmed text must be the number: "8x" stops at the x and is refused. An overflowing
// number comes back as the largest or smallest long and fails the range test. 0 is refused too,
// although the profile uses it internally for the default.
void parse_threads(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    std::string t = trim(v);
    char* end = nullptr;
    long n = std::strtol(t.c_str(), &end, 10);
    if (!t.empty() && *end == 0 && n >= 1 && n <= 64)
        p.threads = static_cast<int>(n);
    else
        warn(p, shown(name, v) + " is not a number of threads (1 to 64); using the " +
                    "cores available");
}

void parse_clock_var(MachineProfile& p, const char* name, const char* v) {
    if (!v) return;
    ClockStart c;
    if (parse_clock(v, &c))
        p.clock = c;
    else
        warn(p, shown(name, v) +
                    " is not a date and time from 1980 to 2099 (YYYY-MM-DD HH:MM[:SS[.hh]]); "
                    "using the host's time");
}

// One row per variable. The same name is used to look the value up and to word the warnings, so
// the two cannot drift apart.
struct Variable {
    const char* name;
    VariableParser parse;
};

// The drive kinds, read between the drive folders and the floppy drives' disk lists.
constexpr Variable DRIVE_KINDS[] = {
    {"TVFC_FLOPPIES", parse_floppies},
    {"TVFC_CDROMS", parse_cdroms},
};

// The rest, in the order their warnings are given. TVFC_DOS_PATH comes after the drives: when
// it is not set, C:'s AUTOEXEC.BAT gives the PATH.
constexpr Variable SETTINGS[] = {
    {"TVFC_DOS_VERSION", parse_dos_version_var},
    {"TVFC_MACHINE_MODEL", parse_machine_model},
    {"TVFC_DOS_PATH", parse_dos_path},
    {"TVFC_VIDEO_MODE", parse_video_mode},
    {"TVFC_MOUSE", parse_mouse},
    {"TVFC_KEYS", parse_keys},
    {"TVFC_SCREEN", parse_screen},
    {"TVFC_PALETTE", parse_palette},
    {"TVFC_SCREEN_DUMP", parse_screen_dump},
    {"TVFC_SCREEN_PNG", parse_screen_png},
    {"TVFC_THREADS", parse_threads},
    {"TVFC_CLOCK", parse_clock_var},
};

// Must be called with g_mutex held. Starting from a default profile drops old warnings, disks and
// optional values, so a repeated reading does not add to the previous one.
void read_profile(MachineProfile& p) {
    p = MachineProfile{};
    read_drive_roots(p);
    for (const Variable& v : DRIVE_KINDS)
        v.parse(p, v.name, env(v.name));
    read_floppy_disks(p);
    for (const Variable& v : SETTINGS)
        v.parse(p, v.name, env(v.name));
}

} // namespace

// The lock makes simultaneous first callers share one reading. The returned reference stays valid,
// but a reread assigns into the same object, so pointers into its strings or lists must not be
// kept across one.
const MachineProfile& plat_profile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_loaded) {
        read_profile(g_profile_store);
        g_loaded = true;
    }
    return g_profile_store;
}

void plat_print_profile_warnings(const char* program) {
    for (const std::string& w : plat_profile().warnings)
        std::fprintf(stderr, "%s: warning: %s\n", program, w.c_str());
    std::fflush(stderr);
}

std::optional<std::string> plat_autoexec_path(std::string_view text) {
    std::optional<std::string> path;
    // Character 1Ah ends a DOS text file; whatever follows it is not treated as commands.
    const std::size_t eof = text.find('\x1A');
    if (eof != std::string_view::npos) text = text.substr(0, eof);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The line is taken off the text before it is examined, so each continue below still moves
        // on. The last line may lack a newline.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto skip_blanks = [&] {
            while (!line.empty() && blank(line.front()))
                line.remove_prefix(1);
        };
        skip_blanks();
        if (!line.empty() && line.front() == '@') line.remove_prefix(1);
        skip_blanks();
        bool by_set = false;
        // A blank must follow SET, otherwise a command such as SETUP would lose its first three
        // letters.
        if (line.size() > 3 && ascii_equal_fold(line.substr(0, 3), "SET") && blank(line[3])) {
            line.remove_prefix(3);
            skip_blanks();
            by_set = true;
        }
        if (line.size() < 4 || !ascii_equal_fold(line.substr(0, 4), "PATH")) continue;
        line.remove_prefix(4);
        if (!line.empty() && !blank(line.front()) && line.front() != '=' && line.front() != ';')
            continue; // PATHS, PATHFIND: another command
        skip_blanks();
        // After SET the equals sign is required and blanks behind it stay in the value. The plain
        // command also takes "PATH X", and drops blanks after an equals sign.
        if (by_set) {
            if (line.empty() || line.front() != '=') continue;
            line.remove_prefix(1);
        } else if (!line.empty() && line.front() == '=') {
            line.remove_prefix(1);
            skip_blanks();
        } else if (line.empty()) {
            continue; // PATH alone shows the path
        }
        while (!line.empty() && blank(line.back()))
            line.remove_suffix(1);
        std::string value;
        // With C:\DOS set so far, "%PATH%;C:\BIN" becomes "C:\DOS;C:\BIN". The name matches in any
        // case, and before a first PATH it stands for nothing. Other percent signs are copied as
        // they are.
        for (std::size_t i = 0; i < line.size();) {
            if (line.size() - i >= 6 && line[i] == '%' &&
                ascii_equal_fold(line.substr(i, 6), "%PATH%")) {
                value += path.value_or("");
                i += 6;
            } else {
                value += line[i++];
            }
        }
        // Both "PATH ;" and "SET PATH=" remove the variable, so a later %PATH% expands to nothing.
        if (value.empty() || value == ";")
            path.reset();
        else
            path = value;
    }
    return path;
}

std::string plat_installed_share_dir(const char* share_from_bin) {
    std::string exe(4096, '\0');
    // readlink writes no terminator and cuts long paths without an error, so a result that fills
    // the buffer is treated as possibly cut and refused.
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return "";
    exe.resize(static_cast<size_t>(n));
    std::error_code ec;
    // With the program in /usr/bin, "../share/tovanel" folds to /usr/share/tovanel.
    const std::filesystem::path share =
        (std::filesystem::path(exe).parent_path() / share_from_bin).lexically_normal();
    if (!std::filesystem::is_directory(share, ec)) return "";
    return share.string();
}

std::string plat_use_installed_disks(const std::string& share_dir) {
    // A variable that is set but empty still counts as the user's choice and is left alone.
    if (env("TVFC_DRIVE_A") || share_dir.empty()) return "";
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dist = fs::path(share_dir) / "dist";
    // The first disk is required; the second is added only where it exists.
    if (!fs::is_directory(dist / "disk1", ec)) return "";
    const char* data = env("XDG_DATA_HOME");
    const char* home = env("HOME");
    // An empty variable is passed over like an unset one. With neither available the path stays
    // empty, nothing is copied and the installed disks are used even if they cannot be written.
    const fs::path own = data && *data   ? fs::path(data) / "tovanel/dist"
                         : home && *home ? fs::path(home) / ".local/share/tovanel/dist"
                                         : fs::path();
    if (access((dist / "disk1").c_str(), W_OK) != 0 && !own.empty()) {
        bool copied = true;
        for (const char* disk : {"disk1", "disk2"}) {
            if (!fs::is_directory(dist / disk, ec)) continue;
            fs::create_directories(own / disk, ec);
            for (fs::directory_iterator it(dist / disk, ec), end; !ec && it != end;
                 it.increment(ec)) {
                const fs::path to = own / disk / it->path().filename();
                // The user's own Tvfc.cfg (the name kept on the floppy) stays as it is.
                if (ascii_equal_fold(it->path().filename().string(), "Tvfc.cfg") &&
                    fs::exists(to, ec))
                    continue;
                if (it->is_regular_file(ec) &&
                    !fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec))
                    copied = false;
            }
            // ec still holds an error here when the listing ended early. Failed copies are noted
            // in the loop itself, since the next increment overwrites ec.
            if (ec) copied = false;
        }
        // The user's folder is used only when everything was copied; after any failure the
        // installed disks go into the drive.
        if (copied) dist = own;
    }
    std::string disks = (dist / "disk1").string();
    if (std::filesystem::is_directory(dist / "disk2", ec)) {
        disks += ':';
        disks += (dist / "disk2").string();
    }
    // Must be found out before the setenv calls below, which add drive variables themselves. The
    // "=" right after the letter restricts the match to real drive variables.
    bool any_drive = false;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "TVFC_DRIVE_", 11) == 0 && (*e)[11] >= 'A' && (*e)[11] <= 'Z' &&
            (*e)[12] == '=')
            any_drive = true;
    // Naming A: alone would leave the machine without its C:, the current folder until now.
    if (!any_drive) setenv("TVFC_DRIVE_C", host_cwd().c_str(), 1);
    setenv("TVFC_DRIVE_A", disks.c_str(), 1);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Calls read_profile directly because the lock is already held. If nothing was read yet, the
    // first plat_profile call will see the new variables.
    if (g_loaded) read_profile(g_profile_store);
    return disks;
}

std::string plat_no_terminal_message(const char* program) {
    const MachineProfile& p = plat_profile();
    // Only a screen of none that came from the terminal test gets the message; any TVFC_SCREEN
    // value or key script means the user has chosen.
    if (p.screen != SCREEN_NONE || p.keys || env("TVFC_SCREEN")) return "";
    return std::string(program) + ": no terminal: standard output is not a terminal; run it in a " +
           "terminal of at least 80 x 25 (or give TVFC_SCREEN=none with a TVFC_KEYS script)\n";
}

// The defaults named in this text are repeated from MachineProfile and the parsers, so a change
// there needs one here too.
const char* plat_profile_usage() {
    return "Environment (the machine the program runs on):\n"
           "  TVFC_DRIVE_A .. TVFC_DRIVE_Z  host folder of each drive; none set: C: is the\n"
           "                      current folder, else only the drives named exist\n"
           "  TVFC_FLOPPIES       floppy kinds for A:, B:, ... (360 720 1200 1440 unknown);\n"
           "                      empty: no floppy drive (default 1440)\n"
           "  TVFC_CDROMS         letters of the CD-ROM drives (D,E); default none\n"
           "  TVFC_DOS_VERSION    DOS version major.minor (default 6.22)\n"
           "  TVFC_MACHINE_MODEL  BIOS model byte in hex (default FC)\n"
           "  TVFC_DOS_PATH       the DOS PATH, DOS folders separated by ; (default unset)\n"
           "  TVFC_VIDEO_MODE     video mode at start: 3 colour, 7 monochrome, 0 1 2\n"
           "  TVFC_MOUSE          off, 2 or 3 buttons (default: 3 if the terminal has one)\n"
           "  TVFC_KEYS           scripted keys, typed before the terminal's\n"
           "  TVFC_SCREEN         terminal or none (default: terminal if output is one)\n"
           "  TVFC_SCREEN_DUMP    file that receives the last screen at exit\n"
           "  TVFC_SCREEN_PNG     file that receives the last screen as a PNG picture\n"
           "  TVFC_PALETTE        colours sent to the terminal: vga (24-bit, by value),\n"
           "                      256 (the colour cube), ansi (the terminal's own 16);\n"
           "                      default: vga if COLORTERM or terminfo says 24-bit\n"
           "  TVFC_CLOCK          fixed start of the clock, YYYY-MM-DD HH:MM[:SS[.hh]];\n"
           "                      it then moves only with the key script's waits\n"
           "  TVFC_THREADS        threads that read folders in a drive walk; 1: the walk\n"
           "                      alone (default: the cores available, at most 8)\n";
}

std::string plat_drive_absence(uint16_t drive) {
    // Fetched before the lock is taken, because plat_profile takes the same mutex and would block
    // forever inside it.
    const MachineProfile& p = plat_profile();
    if (drive < 1 || drive > 26) return "there are only drives A: to Z:";
    std::lock_guard<std::mutex> lock(g_mutex);
    // Comes before the root test, since a drive with a problem usually still has a path stored and
    // would pass for an existing one.
    if (!g_drive_problem[drive].empty()) return g_drive_problem[drive];
    // A floppy drive within the equipment count exists even with no disk folder, just as a real
    // drive can be empty.
    if (!p.drive_root[drive].empty() || drive <= p.floppies.size()) return "";
    std::string text =
        std::string("TVFC_DRIVE_") + static_cast<char>('A' + drive - 1) + " is not set";
    std::string have;
    // Starts at C:, so floppy drives A: and B: are not offered as alternatives. Drives with a
    // recorded problem are left out as well.
    for (int d = 3; d <= 26; ++d)
        if (!p.drive_root[d].empty() && g_drive_problem[d].empty())
            have += std::string(have.empty() ? "" : ", ") + static_cast<char>('A' + d - 1) +
                    ": = " + p.drive_root[d];
    return text + (have.empty() ? "; no TVFC_DRIVE_x names a folder that exists"
                                : "; this machine has " + have);
}

void plat_profile_reread() {
    std::lock_guard<std::mutex> lock(g_mutex);
    read_profile(g_profile_store);
    // Keeps the next plat_profile call from reading everything a second time when this ran first.
    g_loaded = true;
}
