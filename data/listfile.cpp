// Header line, value tokens, line reading and the .bak copy shared by the three list files.
#include "data/listfile.h"

#include "data/error_report.h"
#include "platform/ascii.h"
#include "platform/heap.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
void skip_spaces(const char** cursor) {
    while (**cursor == ' ')
        ++*cursor;
}

struct HeaderKind {
    const char* header;
    const char* word;
};

int16_t report(const std::string& text) {
    return error_report(text.c_str(), nullptr);
}
} // namespace

int16_t read_int(const char** cursor, int16_t* dest) {
    skip_spaces(cursor);
    const char* p = *cursor;
    if (*p < '0' || *p > '9') {
        *dest = 0;
        return -1;
    }
    uint16_t v = 0; // wraps on overflow as the 16-bit reader does
    while (*p >= '0' && *p <= '9')
        v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(*p++ - '0'));
    *dest = static_cast<int16_t>(v);
    *cursor = p;
    return *p == '\0' ? -1 : 0;
}

int16_t read_string(const char** cursor, char** dest) {
    *dest = nullptr;
    skip_spaces(cursor);
    const char* p = *cursor;
    if (ascii_starts_with_fold(p, "NULL")) {
        *cursor = p + 4;
        return 0;
    }
    if (*p != '"') return -1;
    const char* close = std::strchr(p + 1, '"');
    if (!close) return -1;
    std::size_t n = static_cast<std::size_t>(close - (p + 1));
    // A longer text is cut to the limit rather than losing its whole entry: the writers store
    // what they are given (a title from the command line may be longer), so a file this program
    // wrote must read back.
    if (n > static_cast<std::size_t>(LIST_STRING_MAX))
        n = static_cast<std::size_t>(LIST_STRING_MAX);
    if (n > 0) {
        auto* s = static_cast<char*>(far_alloc(n + 1));
        if (!s) return -1;
        std::memcpy(s, p + 1, n);
        s[n] = '\0';
        *dest = s;
    }
    *cursor = close + 1;
    return 0;
}

int16_t read_bool(const char** cursor, uint8_t* dest) {
    *dest = 0;
    skip_spaces(cursor);
    const char* p = *cursor;
    const char* rest;
    if (*p == 'T' || *p == 't') {
        *dest = 1;
        rest = "RUE";
    } else if (*p == 'F' || *p == 'f') {
        rest = "ALSE";
    } else {
        return -1;
    }
    ++p;
    if (ascii_starts_with_fold(p, rest)) p += std::strlen(rest);
    *cursor = p;
    return *p == '\0' ? -1 : 0;
}

int16_t list_read_line(DosStream* file, char* buf) {
    if (dos_fgets(buf, LIST_LINE_SIZE, file)) return 0;
    return dos_feof(file) ? -1 : 1;
}

int16_t header_check(DosStream* file, int16_t file_type, char* line) {
    int16_t r = list_read_line(file, line);
    if (r != 0) return r;
    static const HeaderKind kinds[] = {
        {APP_FILE_HEADER, "application"},
        {MENU_FILE_HEADER, "menu"},
        {LEARNED_FILE_HEADER, "teach"},
    };
    if (file_type < LIST_APPLICATIONS || file_type > LIST_LEARNED) {
        report("Internal error in header_check()\nUnknown file type " + std::to_string(file_type));
        return 2;
    }
    const HeaderKind& k = kinds[file_type - 1];
    std::size_t len = std::strlen(k.header);
    if (!ascii_starts_with_fold(line, k.header)) {
        std::string shown(line, strnlen(line, len));
        report(std::string("Invalid ") + k.word + " file header string\n\"" +
               report_escape(shown.c_str()) + "\" should have been\n\"" + k.header + "\"");
        return 3;
    }
    const char* cursor = line + len;
    int16_t version = 0;
    read_int(&cursor, &version); // no digits give 0
    if (version != LIST_FILE_VERSION) {
        report(std::string("Invalid ") + k.word + " file version number\n" +
               std::to_string(version) + " should have been " + std::to_string(LIST_FILE_VERSION));
        return 4;
    }
    return 0;
}

int16_t write_int(DosStream* file, int16_t value) {
    return dos_fprintf(file, " %d", value) < 0 ? -1 : 0;
}

int16_t write_string(DosStream* file, const char* value) {
    int r = value ? dos_fprintf(file, " \"%s\"", value) : dos_fputs(" NULL", file);
    return r < 0 ? -1 : 0;
}

int16_t write_bool(DosStream* file, int value) {
    return dos_fputs(value ? " T" : " F", file) < 0 ? -1 : 0;
}

int16_t write_app_ref(DosStream* file, int16_t id) {
    return dos_fprintf(file, " A %d", id) < 0 ? -1 : 0;
}

int16_t write_menu_ref(DosStream* file, int16_t id) {
    return dos_fprintf(file, " M %d", id) < 0 ? -1 : 0;
}

int16_t backup_file(const char* path) {
    if (!path || dos_access(path) != 0) return 0;
    std::string p(path);
    std::size_t name_at = p.find_last_of("\\/:");
    name_at = name_at == std::string::npos ? 0 : name_at + 1;
    std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot < name_at) dot = p.size();
    std::string backup = p.substr(0, dot) + ".bak";
    // Backing up a .bak file onto itself would only delete it.
    if (ascii_equal_fold(backup, p)) return 0;

    // Printed whether or not the program is quiet: a backup that cannot be made matters.
    if (dos_unlink(backup.c_str()) == DOSERR_ACCESS_DENIED) {
        std::fprintf(stderr, "%s: %s\n", backup.c_str(), rt_last_error_text());
        std::fflush(stderr);
        return -1;
    }
    if (dos_rename(path, backup.c_str()) == DOSERR_ACCESS_DENIED) {
        std::fprintf(stderr, "%s: %s\n", path, rt_last_error_text());
        std::fflush(stderr);
        return -2;
    }
    return 0;
}
