// Keyboard input: BIOS keys (standard or enhanced services) merged with the mouse's keys,
// Ctrl-C swallowed, DOS kept alive while waiting, and the screen blanker's wake-up key dropped.
#pragma once

#include <atomic>
#include <cstdint>

// A key as the BIOS returns it: scan code in the high byte, character in the low byte.
using KeyCode = uint16_t;

// The key codes of the program side, as the standard services give them (the enhanced services
// give the separate cursor keys with E0h in the character byte instead of 00h). Every name here
// is held against the terminal key decoder's code for the same key by a test.
enum : KeyCode {
    KEY_ENTER = 0x1C0D,
    KEY_ESCAPE = 0x011B,
    KEY_SPACE = 0x3920,
    KEY_TAB = 0x0F09,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_BACKSPACE = 0x0E08,
    KEY_CTRL_BACKSPACE = 0x0E7F,
    KEY_CTRL_C = 0x2E03,
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_F11 = 0x8500, // enhanced services only
    KEY_F12 = 0x8600, // enhanced services only
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PGUP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PGDN = 0x5100,
    KEY_INS = 0x5200,
    KEY_DEL = 0x5300,
    KEY_CTRL_LEFT = 0x7300,
    KEY_CTRL_RIGHT = 0x7400,
    KEY_CTRL_END = 0x7500,
    KEY_CTRL_PGDN = 0x7600,
    KEY_CTRL_HOME = 0x7700,
    KEY_CTRL_PGUP = 0x8400,
    KEY_CTRL_F9 = 0x6600,
    KEY_CTRL_UP = 0x8D00,   // enhanced services only
    KEY_CTRL_DOWN = 0x9100, // enhanced services only
};

extern bool enhanced_kbd;
extern std::atomic<bool> in_key_wait;
// Kept by the clock and screen blanker; read and cleared here.
extern std::atomic<bool> screen_blanked;
extern std::atomic<uint32_t> idle_ticks;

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
