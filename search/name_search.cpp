#include "search/name_search.h"

#include "data/listfile.h"
#include "doslib/dirwalk.h"
#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"
#include "search/drive_scan.h"
#include "search/search_data.h"
#include "search/search_run.h"

#include <cstring>
#include <string>

namespace {

constexpr uint16_t FILE_ATTRS = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN;
constexpr uint16_t LIST_ATTRS = FILE_ATTRS | DOS_ATTR_DIRECTORY;

std::string wanted_title;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { wanted_title.clear(); }), true);

// The list file has no escape for a double quote and holds one entry a line, so a title with a
// quote or a control character would not read back: a quote becomes an apostrophe, a control
// character a space. A longer title than a list string holds is cut where reading cuts it.
std::string storable_title(const char* title) {
    std::string t = title ? title : "";
    if (t.size() > static_cast<std::size_t>(LIST_STRING_MAX))
        t.resize(static_cast<std::size_t>(LIST_STRING_MAX));
    for (char& c : t) {
        if (c == '"')
            c = '\'';
        else if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return t;
}

void record(const std::string& name, const std::string& dir) {
    int16_t kind = program_kind(name.c_str());
    if (have_mark(name.c_str(), kind, dir.c_str())) return;
    add_found_app(wanted_title.c_str(), name.c_str(), dir.c_str(), 0, 640);
}

void look_in(const std::string& dir, const char* program) {
    DosFind f{};
    if (std::strchr(program, '.') != nullptr) {
        std::string pattern = dir + program;
        if (dos_find_first(pattern.c_str(), FILE_ATTRS, &f) == 0) record(f.name, dir);
        return;
    }
    bool bat = false, exe = false, com = false;
    std::string pattern = dir + program + ".*";
    if (dos_find_first(pattern.c_str(), FILE_ATTRS, &f) == 0) {
        do {
            const char* dot = std::strchr(f.name, '.');
            if (dot == nullptr) continue;
            bat = bat || ascii_equal_fold(dot, ".bat");
            exe = exe || ascii_equal_fold(dot, ".exe");
            com = com || ascii_equal_fold(dot, ".com");
        } while (dos_find_next(&f) == 0);
    }
    if (bat)
        record(std::string(program) + ".bat", dir);
    else if (exe)
        record(std::string(program) + ".exe", dir);
    else if (com)
        record(std::string(program) + ".com", dir);
}

// Every directory is examined after all of its sub-directories; each real folder once.
void walk(const std::string& root, const char* program) {
    DirWalk walk;
    walk.attrs = LIST_ATTRS;
    walk.dos_changes_only = true;
    walk.leave = [program](const std::string& dir) {
        look_in(dir, program);
        return WALK_GO_ON;
    };
    dir_walk(root, walk);
}

} // namespace

int16_t name_search_drive(int16_t drive, const char* program, const char* title) {
    if (drive < 1 || drive > 26) return -1;
    search_out("searching drive %c...\n", 'A' + drive - 1);
    wanted_title = storable_title(title);
    if (program == nullptr || program[0] == 0) return 0;
    std::string root = {static_cast<char>('a' + drive - 1), ':', '\\'};
    walk(root, program);
    return 0;
}
