// Keyboard input: BIOS keys (standard or enhanced services) merged with the mouse's keys,
// Ctrl-C swallowed, DOS kept alive while waiting, and the screen blanker's wake-up key dropped.
#pragma once

#include <atomic>
#include <cstdint>

// A key as the BIOS returns it: scan code in the high byte, character in the low byte.
using KeyCode = uint16_t;

// The key vocabulary of the program side: scan codes (the high byte of a key), the characters
// of the control keys (the low byte) and the key codes built from them, as the standard services
// give them (the enhanced services give the separate cursor keys with E0h in the character byte
// instead of 00h). Every KEY_ name here is held against the terminal key decoder's code for the
// same key by a test. Code that looks at one byte of a key names it from these tables.
enum KeyScan : uint8_t {
    SCAN_ESCAPE = 0x01,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ENTER = 0x1C,
    SCAN_C = 0x2E,
    SCAN_SPACE = 0x39,
    SCAN_F1 = 0x3B,
    SCAN_F2 = 0x3C,
    SCAN_F3 = 0x3D,
    SCAN_F4 = 0x3E,
    SCAN_F5 = 0x3F,
    SCAN_F6 = 0x40,
    SCAN_F7 = 0x41,
    SCAN_F8 = 0x42,
    SCAN_F9 = 0x43,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,
    SCAN_CTRL_F9 = 0x66,
    SCAN_CTRL_LEFT = 0x73,
    SCAN_CTRL_RIGHT = 0x74,
    SCAN_CTRL_END = 0x75,
    SCAN_CTRL_PGDN = 0x76,
    SCAN_CTRL_HOME = 0x77,
    SCAN_CTRL_PGUP = 0x84,
    SCAN_F11 = 0x85,       // enhanced services only
    SCAN_F12 = 0x86,       // enhanced services only
    SCAN_CTRL_UP = 0x8D,   // enhanced services only
    SCAN_CTRL_DOWN = 0x91, // enhanced services only
};

// The characters of the control keys; a key with 00h (or E0h) here is known by its scan code.
enum KeyChar : uint8_t {
    CH_NONE = 0x00,
    CH_CTRL_C = 0x03,
    CH_BACKSPACE = 0x08,
    CH_TAB = 0x09,
    CH_ENTER = 0x0D,
    CH_ESCAPE = 0x1B,
    CH_SPACE = 0x20,
    CH_CTRL_BACKSPACE = 0x7F,
    CH_ENHANCED = 0xE0, // a separate cursor key, from the enhanced services
};

constexpr KeyCode key_code(uint8_t scan, uint8_t ch) {
    return static_cast<KeyCode>(scan << 8 | ch);
}
constexpr uint8_t key_scan(KeyCode key) {
    return static_cast<uint8_t>(key >> 8);
}
constexpr uint8_t key_char(KeyCode key) {
    return static_cast<uint8_t>(key & 0xFF);
}

enum : KeyCode {
    KEY_ENTER = key_code(SCAN_ENTER, CH_ENTER),
    KEY_ESCAPE = key_code(SCAN_ESCAPE, CH_ESCAPE),
    KEY_SPACE = key_code(SCAN_SPACE, CH_SPACE),
    KEY_TAB = key_code(SCAN_TAB, CH_TAB),
    KEY_SHIFT_TAB = key_code(SCAN_TAB, CH_NONE),
    KEY_BACKSPACE = key_code(SCAN_BACKSPACE, CH_BACKSPACE),
    KEY_CTRL_BACKSPACE = key_code(SCAN_BACKSPACE, CH_CTRL_BACKSPACE),
    KEY_CTRL_C = key_code(SCAN_C, CH_CTRL_C),
    KEY_F1 = key_code(SCAN_F1, CH_NONE),
    KEY_F2 = key_code(SCAN_F2, CH_NONE),
    KEY_F3 = key_code(SCAN_F3, CH_NONE),
    KEY_F4 = key_code(SCAN_F4, CH_NONE),
    KEY_F5 = key_code(SCAN_F5, CH_NONE),
    KEY_F6 = key_code(SCAN_F6, CH_NONE),
    KEY_F7 = key_code(SCAN_F7, CH_NONE),
    KEY_F8 = key_code(SCAN_F8, CH_NONE),
    KEY_F9 = key_code(SCAN_F9, CH_NONE),
    KEY_F10 = key_code(SCAN_F10, CH_NONE),
    KEY_F11 = key_code(SCAN_F11, CH_NONE),
    KEY_F12 = key_code(SCAN_F12, CH_NONE),
    KEY_HOME = key_code(SCAN_HOME, CH_NONE),
    KEY_UP = key_code(SCAN_UP, CH_NONE),
    KEY_PGUP = key_code(SCAN_PGUP, CH_NONE),
    KEY_LEFT = key_code(SCAN_LEFT, CH_NONE),
    KEY_RIGHT = key_code(SCAN_RIGHT, CH_NONE),
    KEY_END = key_code(SCAN_END, CH_NONE),
    KEY_DOWN = key_code(SCAN_DOWN, CH_NONE),
    KEY_PGDN = key_code(SCAN_PGDN, CH_NONE),
    KEY_INS = key_code(SCAN_INS, CH_NONE),
    KEY_DEL = key_code(SCAN_DEL, CH_NONE),
    KEY_CTRL_LEFT = key_code(SCAN_CTRL_LEFT, CH_NONE),
    KEY_CTRL_RIGHT = key_code(SCAN_CTRL_RIGHT, CH_NONE),
    KEY_CTRL_END = key_code(SCAN_CTRL_END, CH_NONE),
    KEY_CTRL_PGDN = key_code(SCAN_CTRL_PGDN, CH_NONE),
    KEY_CTRL_HOME = key_code(SCAN_CTRL_HOME, CH_NONE),
    KEY_CTRL_PGUP = key_code(SCAN_CTRL_PGUP, CH_NONE),
    KEY_CTRL_F9 = key_code(SCAN_CTRL_F9, CH_NONE),
    KEY_CTRL_UP = key_code(SCAN_CTRL_UP, CH_NONE),
    KEY_CTRL_DOWN = key_code(SCAN_CTRL_DOWN, CH_NONE),
};

// Read-only views of this module's state: the enhanced services are in use (kbd_detect_enhanced),
// and a key wait is in progress (the clock's timer reads it).
extern const bool& enhanced_kbd;
extern const std::atomic<bool>& in_key_wait;
// The screen blanker's handshake with key reading: the clock's timer blanks and wakes the
// screen and counts the ticks without a key, key reading clears both. Atomic, as the timer's
// thread writes them; a reset clears them.
bool kbd_screen_blanked();
void kbd_set_screen_blanked(bool blanked);
uint32_t kbd_idle_ticks();
void kbd_set_idle_ticks(uint32_t ticks);
void kbd_count_idle_tick();

// What the clock adds to key reading. Until it installs them nothing is refreshed and the
// screen is never blanked.
struct KbdClockHooks {
    void (*refresh)() = nullptr;         // clock refresh after every key
    bool (*blanking_active)() = nullptr; // the clock's state exists with blanking in effect
    void (*repaint_all)() = nullptr;     // redraw every window
};
void kbd_set_clock_hooks(KbdClockHooks hooks);

// A key the program takes wherever a key is read (the installer's stop key): instead of being
// delivered, it runs the handler, which may end the program; when the handler returns, the wait
// goes on. Inside the handler the key is delivered as any other. A null handler removes it.
void kbd_set_stop_key(KeyCode key, void (*handler)());

int16_t kbd_detect_enhanced();
uint16_t kbd_bios(uint8_t function);
KeyCode kbd_get();
int16_t kbd_read(uint8_t* out);
int16_t kbd_ready();
void kbd_flush();
KeyCode kbd_flush_get();
int32_t kbd_get_if_ready();
int16_t kbd_poll(uint8_t* ch, uint8_t* scan);
uint8_t kbd_read_in(const char* set);
uint8_t kbd_char_in(uint8_t ch, const char* set);
uint16_t kbd_shift_state(uint8_t function, uint16_t mask);

// The readiness test without the blanked check (the clock's timer handler calls it too).
int16_t kbd_key_waiting();
