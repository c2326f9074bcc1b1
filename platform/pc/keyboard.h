// The BIOS keyboard (interrupt 16h): the type-ahead buffer, the shift flags at 0040:0017 and the
// standard (00h-02h) and enhanced (10h-12h) services. Keys are stored as a 101-key keyboard
// gives them: the separate cursor keys with E0h in the character byte; the standard services
// fold E0h to 00h and skip keys that an 84-key keyboard does not have.
#pragma once

#include <cstdint>

// Interrupt 16h. Returns AX. For 01h and 11h *zero_flag is set when no key waits (and the result
// is 0); otherwise the waiting key is returned and stays in the buffer. 00h and 10h wait. An
// unsupported function returns AX unchanged (function << 8), as an old BIOS does.
uint16_t bios_keyboard(uint8_t function, bool* zero_flag = nullptr);

// Whether the BIOS has the enhanced services (machines other than the PC, XT and PCjr).
bool bios_has_enhanced_keyboard();

// Function 05h of the AT BIOS: stores a key in the type-ahead buffer as if it had been typed.
// False when the buffer is full.
bool bios_keyboard_store(uint16_t key);

// Host side: a key enters the buffer (as the enhanced services would report it).
void kbd_host_push(uint16_t key);
// Keys waiting in the buffer (for tests).
int kbd_host_pending();
// Empties the buffer.
void kbd_host_clear();

// The console supplies keys on demand: `pump` moves whatever the terminal or the key script has
// into the buffer without waiting; `wait` blocks briefly (a few milliseconds) for more input and
// may end a headless run whose script is used up.
struct KeyboardSource {
    void (*pump)() = nullptr;
    void (*wait)() = nullptr;
};
void kbd_set_source(KeyboardSource source);
