// Code page 437, the character set of the PC, and its Unicode glyphs.
#include "platform/cp437.h"

namespace {

// Code page 437 as shown on the PC: the control bytes as their glyphs, 00h as a blank.
constexpr uint32_t CP437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

// The byte indexes all 256 entries, so no range check is needed. The way back is not symmetric:
// 01h gives U+263A, but cp437_from_unicode finds no byte for U+263A.
uint32_t cp437_to_unicode(uint8_t ch) {
    return CP437[ch];
}

// Below 80h the code point is its own byte, so U+0007 stays a control code. The search covers only
// the upper half of the table: U+00E9 gives 82h, while U+2022, the glyph of 07h, gives -1.
int cp437_from_unicode(uint32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0x80; i < 256; ++i)
        if (CP437[i] == cp) return i;
    return -1;
}

// Control bytes come out as glyphs here too, so callers that must keep or escape them test for c <
// 0x80 first.
void cp437_append_utf8(std::string& out, uint8_t ch) {
    utf8_append(out, CP437[ch]);
}

std::string cp437_text_to_utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        auto c = static_cast<uint8_t>(ch);
        if (c < 0x80)
            out += ch;
        else
            cp437_append_utf8(out, c);
    }
    return out;
}

std::string cp437_text_from_utf8(std::string_view utf8, char missing) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<uint8_t>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        Utf8Char u = utf8_decode(utf8.substr(i));
        if (u.status == Utf8Status::OK) {
            int b = cp437_from_unicode(u.cp);
            // A decoded multi-byte character is at least U+0080, so the lookup gives either a byte
            // from 80h up or -1.
            out += b >= 0x80 ? static_cast<char>(b) : missing;
        } else {
            // One replacement for each skipped byte: a text ending in E2 82 yields two. Since len
            // is at least 1, the loop always moves on.
            out.append(u.len, missing);
        }
        i += u.len;
    }
    return out;
}

// The bytes are checked in order, and a byte that breaks the sequence is not counted in len, so
// the caller looks at it again as a possible start. E2 41 gives BAD with len 1, and the letter A
// survives.
Utf8Char utf8_decode(std::string_view s) {
    const auto b0 = static_cast<uint8_t>(s[0]);
    if (b0 < 0x80) return {Utf8Status::OK, b0, 1};
    // Length from the lead byte; C0, C1 and F5 to FF never start a sequence.
    std::size_t len = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                      : b0 >= 0xE0 && b0 <= 0xEF ? 3
                      : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                 : 0;
    if (len == 0) return {Utf8Status::BAD, 0, 1};
    // The second byte's range also rules out overlong forms, surrogates and code points beyond
    // U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    // E0 80 would encode a value below 800h, ED A0 is the surrogate U+D800, F0 80 would stay below
    // 10000h and F4 90 would be U+110000.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    // The mask keeps the payload bits of the lead byte: 1Fh, 0Fh or 07h for lengths 2, 3 and 4. E2
    // 82 AC starts with 2, becomes 82h, then 20ACh.
    uint32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        // Tested before s[k] is read, so a cut-off text is never read past its end.
        if (k >= s.size()) return {Utf8Status::SHORT, 0, s.size()};
        const auto b = static_cast<uint8_t>(s[k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {Utf8Status::BAD, 0, k};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {Utf8Status::OK, cp, len};
}

void utf8_append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3
        // A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {
void append_escape(std::string& out, unsigned char c) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += "\\x";
    out += HEX[c >> 4];
    out += HEX[c & 15];
}
// Tab and carriage return count as controls here. The parameter is unsigned so that bytes from 80h
// up cannot turn negative and pass as below 20h.
bool is_c0(unsigned char c) {
    return (c < 0x20 && c != '\n') || c == 0x7F;
}
} // namespace

std::string cp437_printable(std::string_view dos_text) {
    std::string out;
    out.reserve(dos_text.size());
    for (char ch : dos_text) {
        auto c = static_cast<unsigned char>(ch);
        if (is_c0(c))
            append_escape(out, c);
        else if (c < 0x80)
            out += ch;
        else
            cp437_append_utf8(out, c);
    }
    return out;
}

std::string host_printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (is_c0(c))
                append_escape(out, c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One well-formed UTF-8 sequence that is not a C1 control.
        Utf8Char u = utf8_decode(s.substr(i));
        const std::size_t len = u.len;
        // A C1 control is well-formed UTF-8, so it needs its own test. Only the first byte is
        // escaped and the scan moves one byte: C2 9B prints as \xC2, then the stray 9B as \x9B.
        if (u.status != Utf8Status::OK || (u.cp >= 0x80 && u.cp < 0xA0)) {
            append_escape(out, c);
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}
