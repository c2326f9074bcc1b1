// Scrambling of the built-in table's strings: every byte is combined with one key byte.
#pragma once

#include <cstdint>

// The key byte. No plain string of the known-application table contains it, so a scrambled
// string never holds a zero byte. Above 7Fh, so it cannot occur in any plain ASCII title.
inline constexpr uint8_t CRYPT_KEY = 0x9C;

// Scrambles a plain string or unscrambles a scrambled one, in place. -1 for null, else 0.
// A plain byte equal to the key is a broken table: the assertion ends the process (status 3).
int16_t crypt_toggle(char* s);

// Number of crypt_toggle calls on non-null strings since start (the table is toggled once a run).
long crypt_toggle_count();
