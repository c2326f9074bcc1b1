// Code page 437, the character set of the PC, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>

// Unicode code point to code page 437, -1 when it has no place there.
int cp437_from_unicode(uint32_t cp);
// Code page 437 byte to the code point shown for it (control bytes as their PC glyphs).
uint32_t cp437_to_unicode(uint8_t ch);
// Appends the UTF-8 form of the glyph of a code page 437 byte.
void cp437_append_utf8(std::string& out, uint8_t ch);
