// Code page 437, the character set of the PC, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point to code page 437, -1 when it has no place there.
int cp437_from_unicode(uint32_t cp);
// Code page 437 byte to the code point shown for it (control bytes as their PC glyphs).
uint32_t cp437_to_unicode(uint8_t ch);
// Appends the UTF-8 form of the glyph of a code page 437 byte.
void cp437_append_utf8(std::string& out, uint8_t ch);

// Text for the host terminal, made from text that came from outside (files, names, arguments,
// the environment): control characters other than the newline never reach the terminal raw but
// as "\xNN". The DOS form takes code page 437 text, its other bytes shown as their UTF-8 glyphs;
// the host form takes UTF-8, escaping the C1 controls and bytes that are not UTF-8 too.
std::string cp437_printable(std::string_view dos_text);
std::string host_printable(std::string_view utf8_text);
