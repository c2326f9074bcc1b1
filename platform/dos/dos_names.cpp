// DOS names of host files: code page 437, 8.3 names, aliases, wildcard patterns, packed times.
#include "platform/cp437.h"
#include "platform/dos/dos_fs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// Handles ASCII, Latin-1 and Greek small letters, where the capital lies 0x20 lower, as 0xe9 gives
// 0xc9. The division sign 0xf7 is left out because it is no letter, and the final sigma 0x3c2
// because no capital sits 0x20 below it. The capital of 0xff lies outside Latin-1, so it has its
// own line.
uint32_t unicode_upper(uint32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp >= 0xe0 && cp <= 0xfe && cp != 0xf7) return cp - 0x20;
    if (cp == 0xff) return 0x178;
    if (cp >= 0x3b1 && cp <= 0x3c9 && cp != 0x3c2) return cp - 0x20;
    return cp;
}

// Maps each code page byte through Unicode and back: 0x82 becomes U+00E9, then U+00C9, then byte
// 0x90. A letter whose capital has no place in the code page keeps its own byte, so 0x83 stays
// 0x83.
struct UpperTable {
    unsigned char t[256];
    UpperTable() {
        for (int c = 0; c < 256; ++c) {
            uint32_t cp =
                c < 0x80 ? static_cast<uint32_t>(c) : cp437_to_unicode(static_cast<uint8_t>(c));
            int up = cp437_from_unicode(unicode_upper(cp));
            t[c] = static_cast<unsigned char>(up >= 0 ? up : c);
        }
    }
};
const UpperTable g_upper;

bool is_blank_or_dot(char c) {
    return c == ' ' || c == '.';
}

} // namespace

unsigned char dosname_upper(unsigned char c) {
    return g_upper.t[c];
}

std::string dosname_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(g_upper.t[static_cast<unsigned char>(c)]);
    return out;
}

bool dosname_char_ok(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // The test for zero is needed because strchr also finds the terminator of the string it
    // searches.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Cuts at the first dot, so a second dot lands in the extension and fails the character test. "A."
// and ".TXT" fail too, since a dot needs something on both sides. Case does not matter here.
bool dosname_is_83(std::string_view s) {
    if (s.empty() || s == "." || s == "..") return false;
    size_t dot = s.find('.');
    std::string_view base = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (char c : base)
        if (!dosname_char_ok(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!dosname_char_ok(static_cast<unsigned char>(c))) return false;
    return true;
}

// Takes the base from before the first dot and the extension from after the last one:
// "my.long.name.html" gives MY and HTM. Leading dots are skipped first, so ".profile" gives the
// base PROFIL and no extension.
AliasParts dosname_alias_parts(std::string_view s) {
    size_t start = 0;
    while (start < s.size() && s[start] == '.')
        ++start;
    s = s.substr(start);
    AliasParts p;
    size_t first = s.find('.');
    size_t last = s.rfind('.');
    for (char c : s.substr(0, first)) {
        if (is_blank_or_dot(c)) continue;
        unsigned char u = static_cast<unsigned char>(c);
        p.base += dosname_char_ok(u) ? static_cast<char>(dosname_upper(u)) : '_';
        // Six characters leave room in the eight for a tail such as "~1".
        if (p.base.size() == 6) break;
    }
    // A name with nothing usable before its dot still needs a base for the tail to follow.
    if (p.base.empty()) p.base.assign(1, '_');
    if (last != std::string_view::npos) {
        for (char c : s.substr(last + 1)) {
            if (c == ' ') continue;
            unsigned char u = static_cast<unsigned char>(c);
            p.ext += dosname_char_ok(u) ? static_cast<char>(dosname_upper(u)) : '_';
            if (p.ext.size() == 3) break;
        }
    }
    return p;
}

// The tail grows with the number and the base gives way, so the part before the dot stays within
// eight characters: LONGNA with 12 becomes LONGN~12.
std::string dosname_alias(const AliasParts& p, unsigned n) {
    std::string tail(1, '~');
    tail += std::to_string(n);
    std::string out = p.base.substr(0, tail.size() < 8 ? 8 - tail.size() : 0);
    out += tail;
    if (!p.ext.empty()) {
        out += '.';
        out += p.ext;
    }
    return out;
}

Fcb11 dosname_fcb(std::string_view shown) {
    Fcb11 f;
    f.fill(' ');
    if (shown == "." || shown == "..") {
        for (size_t i = 0; i < shown.size(); ++i)
            f[i] = '.';
        return f;
    }
    size_t dot = shown.find('.');
    std::string_view base = shown.substr(0, dot);
    for (size_t i = 0; i < base.size() && i < 8; ++i)
        f[i] = base[i];
    if (dot != std::string_view::npos) {
        std::string_view ext = shown.substr(dot + 1);
        for (size_t i = 0; i < ext.size() && i < 3; ++i)
            f[8 + i] = ext[i];
    }
    return f;
}

Fcb11 dosname_pattern(std::string_view pat) {
    Fcb11 f;
    f.fill(' ');
    if (pat == "." || pat == "..") return dosname_fcb(pat);
    size_t dot = pat.find('.');
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (size_t k = i; k < width; ++k)
                    f[at + k] = '?';
                return;
            }
            f[at + i] = static_cast<char>(dosname_upper(static_cast<unsigned char>(part[i])));
        }
    };
    fill(pat.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) fill(pat.substr(dot + 1), 8, 3);
    return f;
}

bool dosname_match(const Fcb11& pattern, const Fcb11& name) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Checks one typed path component and cuts it to size without an error: LONGFILENAME.TEXT becomes
// LONGFILE.TEX. The characters are checked before the cut, so a bad one fails the name even beyond
// the eighth place. The key is for lookups in a listing; the written form keeps the caller's case
// for a new host file.
bool dosname_component(std::string_view comp, std::string* key, std::string* as_written) {
    while (!comp.empty() && comp.back() == ' ')
        comp.remove_suffix(1);
    if (comp.empty()) return false;
    size_t dot = comp.find('.');
    std::string_view base = comp.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : comp.substr(dot + 1);
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    // A second dot is refused, while a single one at the end is dropped, so "NAME." equals "NAME".
    if (base.empty() || ext.find('.') != std::string_view::npos) return false;
    for (char c : base)
        if (!dosname_char_ok(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!dosname_char_ok(static_cast<unsigned char>(c))) return false;
    std::string w(base.substr(0, 8));
    if (!ext.empty()) {
        w += '.';
        w += ext.substr(0, 3);
    }
    if (key) *key = dosname_upper(w);
    if (as_written) *as_written = w;
    return true;
}

namespace {

// Uses local time and stores seconds in steps of two: 13:45:30 packs to 26624 + 1440 + 15 = 28079.
// The year field counts from 1980 in seven bits, so times outside 1980 to 2107 are clamped to the
// nearer end.
void pack_time(time_t t, uint16_t* time, uint16_t* date) {
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        *time = 0;
        *date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) {
        *time = (23 << 11) | (59 << 5) | 29;
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

} // namespace

void dos_pack_time(time_t t, uint16_t* time, uint16_t* date) {
    // Files of one folder mostly share their second; the local time conversion takes a lock.
    struct Last {
        bool valid = false;
        time_t t = 0;
        uint16_t time = 0, date = 0;
    };
    // One remembered value per thread, so it needs no lock of its own.
    thread_local Last last;
    if (!last.valid || last.t != t) {
        last.t = t;
        pack_time(t, &last.time, &last.date);
        last.valid = true;
    }
    *time = last.time;
    *date = last.date;
}

// The result has one name for each host name, at the same index. Aliases depend on the order of
// the input, so the caller must pass a fixed order to get the same names again. "Readme.txt"
// before "readme.txt" gives README.TXT and README~1.TXT.
std::vector<std::string> dosname_assign(const std::vector<std::string_view>& hosts) {
    const size_t count = hosts.size();
    std::vector<std::string> dos(count);
    // CP437 forms, made only for names that are not plain ASCII (those stand for themselves).
    std::vector<std::string> converted(count);
    auto cp = [&](uint32_t i) -> std::string_view {
        return converted[i].empty() ? hosts[i] : std::string_view(converted[i]);
    };
    // Valid 8.3 names first: of host names that upper-case alike, the first in host order keeps
    // the name, the others get aliases.
    std::vector<uint32_t> valid;
    valid.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view h = hosts[i];
        if (!std::all_of(h.begin(), h.end(), [](char c) { return c > 0; }))
            converted[i] = cp437_text_from_utf8(h, '_');
        if (dosname_is_83(cp(i))) {
            dos[i] = dosname_upper(cp(i));
            valid.push_back(i);
        }
    }
    // Equal names are ordered by index, so the first of each run is the one that keeps the name.
    std::sort(valid.begin(), valid.end(), [&](uint32_t x, uint32_t y) {
        int c = dos[x].compare(dos[y]);
        return c < 0 || (c == 0 && x < y);
    });
    std::vector<bool> needs_alias(count, true);
    // These views point into the strings of `dos`. That holds because the vector is never resized
    // and the later loop writes only entries that need an alias, which are not in this list.
    std::vector<std::string_view> shown; // sorted
    shown.reserve(valid.size());
    for (size_t k = 0; k < valid.size(); ++k) {
        if (k > 0 && dos[valid[k]] == dos[valid[k - 1]]) continue;
        needs_alias[valid[k]] = false;
        shown.push_back(dos[valid[k]]);
    }
    std::set<std::string> aliases;
    // The counter is kept per base and shared by all extensions: "Long name.htm" and "Long
    // name.txt" become LONGNA~1.HTM and LONGNA~2.TXT. Carrying it on saves trying the used numbers
    // again for each file.
    std::map<std::string, unsigned> next_n;
    auto taken = [&](const std::string& name) {
        return std::binary_search(shown.begin(), shown.end(), std::string_view(name)) ||
               aliases.count(name);
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (!needs_alias[i]) continue;
        AliasParts p = dosname_alias_parts(cp(i));
        unsigned& n = next_n[p.base];
        std::string alias;
        // Real 8.3 names were collected before any alias is made, so a host file called
        // LONGNA~1.TXT pushes the alias on to the next number.
        do {
            alias = dosname_alias(p, ++n);
        } while (taken(alias) && n < 999999);
        aliases.insert(alias);
        dos[i] = std::move(alias);
    }
    return dos;
}
