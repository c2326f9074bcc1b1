// Code page 437, the character set of the PC, its Unicode glyphs, and the system's one UTF-8
// codec (host names, key scripts, terminal input and output all go through it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point to code page 437, -1 when it has no place there.
int cp437_from_unicode(uint32_t cp);
// Code page 437 byte to the code point shown for it (control bytes as their PC glyphs).
uint32_t cp437_to_unicode(uint8_t ch);
// Appends the UTF-8 form of the glyph of a code page 437 byte.
void cp437_append_utf8(std::string& out, uint8_t ch);

// Code page 437 text as UTF-8: bytes below 80h stay as they are (ASCII and the control bytes),
// the others become their glyphs.
std::string cp437_text_to_utf8(std::string_view cp437);
// UTF-8 text as code page 437 text: ASCII stays, every other character becomes its byte, or
// `missing` when it has none; each byte that is not UTF-8 becomes `missing` too.
std::string cp437_text_from_utf8(std::string_view utf8, char missing);

// ---- UTF-8 ----------------------------------------------------------------------------------

enum class Utf8Status : uint8_t {
    OK,    // a character: cp, len bytes
    BAD,   // not UTF-8 here (stray continuation byte, bad lead byte, overlong form, surrogate,
           // beyond U+10FFFF): skip len bytes, the broken beginning (at least one)
    SHORT, // the text ends inside a sequence that is valid so far; len is what is left
};
struct Utf8Char {
    Utf8Status status;
    uint32_t cp;
    std::size_t len;
};
// The character at the start of `s` (which is not empty), by the rules of RFC 3629.
Utf8Char utf8_decode(std::string_view s);
// Appends the UTF-8 form of a code point (at most U+10FFFF).
void utf8_append(std::string& out, uint32_t cp);
// Text for the host terminal, made from text that came from outside (files, names, arguments,
// the environment): control characters other than the newline never reach the terminal raw but
// as "\xNN". The DOS form takes code page 437 text, its other bytes shown as their UTF-8 glyphs;
// the host form takes UTF-8, escaping the C1 controls and bytes that are not UTF-8 too.
std::string cp437_printable(std::string_view dos_text);
std::string host_printable(std::string_view utf8_text);
