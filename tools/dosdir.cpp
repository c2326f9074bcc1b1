// dosdir: lists DOS path patterns through the platform layer as DIR shows them.
//   dosdir [/S] [/A] PATTERN...
// /S also lists every subdirectory, /A includes hidden and system entries. Each entry is one
// line: the DOS name, its attributes (R H S D A) and its size ("<DIR>" for a directory).
#include "doslib/dirwalk.h"
#include "platform/cp437.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/hostpath.h"
#include "platform/profile.h"
#include "platform/usage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Options {
    bool recurse = false;
    uint16_t mask = DOS_ATTR_DIRECTORY;
};

std::string attr_text(uint8_t a) {
    std::string s = "-----";
    if (a & DOS_ATTR_READONLY) s[0] = 'R';
    if (a & DOS_ATTR_HIDDEN) s[1] = 'H';
    if (a & DOS_ATTR_SYSTEM) s[2] = 'S';
    if (a & DOS_ATTR_DIRECTORY) s[3] = 'D';
    if (a & DOS_ATTR_ARCHIVE) s[4] = 'A';
    return s;
}

// "C:\DIR" of a pattern "C:\DIR\*.TXT", and the pattern part.
void split(const std::string& path, std::string* dir, std::string* pat) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        size_t colon = path.size() >= 2 && path[1] == ':' ? 2 : 0;
        *dir = path.substr(0, colon);
        *pat = path.substr(colon);
    } else {
        *dir = path.substr(0, cut + 1);
        *pat = path.substr(cut + 1);
    }
}

std::string with_sep(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}

// Lists one folder ("" or ending in a separator); returns the number of entries shown, or -1
// with `err` set.
long list_one(const std::string& where, const std::string& pat, const Options& o, int16_t* err) {
    HostPath hp;
    int16_t rc = plat_resolve(where.empty() ? "." : (where + ".").c_str(), false, &hp);
    if (rc) {
        *err = rc;
        return -1;
    }
    DosFind f;
    rc = dos_find_first((where + pat).c_str(), o.mask, &f);
    if (rc != DOSERR_OK && rc != DOSERR_NO_MORE_FILES) {
        *err = rc;
        return -1;
    }
    long shown = 0;
    if (rc == DOSERR_OK) {
        std::printf(" Directory of %s\n\n", cp437_text_to_utf8(hp.dos).c_str());
        do {
            std::string size = (f.attrib & DOS_ATTR_DIRECTORY) ? "<DIR>" : std::to_string(f.size);
            std::string name = f.name;
            name.resize(12, ' '); // padded in DOS characters, then shown as UTF-8
            std::printf("%s  %s  %10s\n", cp437_text_to_utf8(name).c_str(),
                        attr_text(f.attrib).c_str(), size.c_str());
            ++shown;
        } while (dos_find_next(&f) == DOSERR_OK);
        std::printf("\n");
    }
    return shown;
}

// Lists a folder, and with /S every folder under it, each real folder once (host links can
// lead to one folder by many paths); -1 with `err` set when the first cannot be listed.
long list_dir(const std::string& dir, const std::string& pat, const Options& o, int16_t* err) {
    std::string where = with_sep(dir);
    if (!o.recurse) return list_one(where, pat, o, err);
    long shown = 0;
    bool first = true, failed = false;
    DirWalk walk;
    walk.attrs = o.mask;
    walk.dos_changes_only = true;
    walk.enter = [&](const std::string& d) {
        int16_t e = 0;
        long n = list_one(d, pat, o, &e);
        if (first && n < 0) {
            *err = e;
            failed = true;
            return WALK_STOP;
        }
        first = false;
        if (n > 0) shown += n;
        return WALK_GO_ON;
    };
    dir_walk(where, walk);
    return failed ? -1 : shown;
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: dosdir [/S] [/A] [PATTERN ...]\n"
               "Lists DOS paths as the programs see them: each entry's DOS name (an 8.3\n"
               "name, or an alias such as PROGRA~1 for a longer host name), attributes and\n"
               "size.\n"
               "PATTERN is a DOS path such as C:\\*.EXE or C:\\GAMES (a directory lists its\n"
               "contents); none lists *.* of the current directory.\n"
               "\n"
               "  /S, -s      also list every subdirectory\n"
               "  /A, -a      include hidden and system entries\n"
               "  /?, -?, -h, --help\n"
               "              this text\n"
               "  --version   the version\n"
               "\n"
               "Attributes: R read-only, H hidden, S system, D directory, A archive; a dash\n"
               "where the attribute is off. Size: bytes, <DIR> for a directory. Links that\n"
               "lead out of a drive's folder are not shown.\n"
               "\n"
               "Exit status: 0 listed; 1 a pattern matched nothing or its path does not exist;\n"
               "2 unknown switch.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// Switches may stand anywhere, before or after the patterns, as DIR's do.
const ProgramUsage dosdir_usage{.name = "dosdir", .print = print_usage};

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> patterns;
    if (int done = usage_answer(dosdir_usage, argc, argv); done != USAGE_RUN_ON) return done;
    plat_print_profile_warnings("dosdir");
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "/S" || a == "/s" || a == "-s") {
            o.recurse = true;
        } else if (a == "/A" || a == "/a" || a == "-a") {
            o.mask = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
        } else if (!a.empty() && (a[0] == '/' && a.size() == 2)) {
            std::fprintf(stderr, "dosdir: invalid switch - %s\n", host_printable(a).c_str());
            return 2;
        } else {
            patterns.push_back(a);
        }
    }
    if (patterns.empty()) patterns.push_back("*.*");
    int status = 0;
    for (const std::string& p : patterns) {
        std::string dir, pat;
        uint16_t attr = 0;
        // A directory named alone lists its contents, as DIR does.
        if (dos_get_attr(p.c_str(), &attr) == DOSERR_OK && (attr & DOS_ATTR_DIRECTORY)) {
            dir = p;
            pat = "*.*";
        } else {
            split(p, &dir, &pat);
        }
        int16_t err = 0;
        long n = list_dir(dir, pat, o, &err);
        if (n < 0) {
            // DOS answers "path not found" for a missing drive too; DIR says what is wrong.
            std::string cwd;
            if (p.size() >= 2 && p[1] == ':' && err == DOSERR_PATH_NOT_FOUND &&
                dos_getcwd(static_cast<uint16_t>((p[0] | 0x20) - 'a' + 1), &cwd) ==
                    DOSERR_INVALID_DRIVE)
                err = DOSERR_INVALID_DRIVE;
            std::fprintf(stderr, "dosdir: %s: %s\n", host_printable(p).c_str(),
                         dos_error_text(err));
            // Say which variable would make the drive, and what this machine has.
            int letter = p.empty() ? 0 : (p[0] | 0x20);
            if (err == DOSERR_INVALID_DRIVE && letter >= 'a' && letter <= 'z') {
                std::string why = plat_drive_absence(static_cast<uint16_t>(letter - 'a' + 1));
                if (!why.empty())
                    std::fprintf(stderr, "dosdir: drive %c: does not exist: %s\n",
                                 letter - 'a' + 'A', why.c_str());
            }
            status = 1;
        } else if (n == 0) {
            std::fprintf(stderr, "dosdir: %s: File not found\n", host_printable(p).c_str());
            status = 1;
        }
    }
    return status;
}
