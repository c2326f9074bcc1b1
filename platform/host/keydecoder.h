// Terminal input to BIOS key codes: a push parser over the bytes a terminal sends, and the key
// tables it shares with the key script. Codes are those of a 101-key keyboard as the enhanced
// BIOS services report them (the separate cursor keys with E0h in the character byte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum KeyMods : uint8_t { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// Keys without a character, by their plain scan code.
enum NamedKey : uint8_t {
    NK_F1 = 0x3B,
    NK_F2,
    NK_F3,
    NK_F4,
    NK_F5,
    NK_F6,
    NK_F7,
    NK_F8,
    NK_F9,
    NK_F10,
    NK_F11 = 0x85,
    NK_F12 = 0x86,
    NK_HOME = 0x47,
    NK_UP = 0x48,
    NK_PGUP = 0x49,
    NK_LEFT = 0x4B,
    NK_RIGHT = 0x4D,
    NK_END = 0x4F,
    NK_DOWN = 0x50,
    NK_PGDN = 0x51,
    NK_INS = 0x52,
    NK_DEL = 0x53,
};

// The BIOS code of a named key with modifiers, 0 when the keyboard has no such code.
uint16_t key_code_named(NamedKey key, uint8_t mods);
// The BIOS code of a typed character (code page 437) with modifiers (Ctrl and Alt only; the
// character already carries Shift). 0 when there is none.
uint16_t key_code_char(uint8_t ch, uint8_t mods);

struct InputEvent {
    enum Kind : uint8_t { KEY, MOUSE } kind = KEY;
    uint16_t key = 0;
    // Mouse: cell position (0-based) and buttons held after the event (bit 0 left, 1 right,
    // 2 middle).
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
  public:
    // Escape sequences of the terminal's own key capabilities, taken before the built-in
    // xterm-style forms. `backspace_is_del` tells which of 08h and 7Fh the Backspace key sends.
    struct Entry {
        std::string seq;
        uint16_t key;
    };
    explicit KeyDecoder(std::vector<Entry> terminal_keys = {}, bool backspace_is_del = true);

    // Feeds one byte received at `now_ms`; decoded events are appended to `out`.
    void feed(uint8_t byte, long now_ms, std::vector<InputEvent>& out);
    // Called when no byte came: resolves a lone Escape or a broken sequence that has waited
    // `escape_delay_ms`. Returns true when input is still held back.
    bool timeout(long now_ms, std::vector<InputEvent>& out);
    bool pending() const { return !buf_.empty(); }
    // When held-back input is resolved by timeout (valid while pending).
    long due_ms() const { return first_ms_ + escape_delay_ms; }
    long escape_delay_ms = 25;

  private:
    enum class Match { NONE, PREFIX, DONE };
    Match parse(std::vector<InputEvent>& out, std::size_t* used);
    Match parse_csi(std::vector<InputEvent>& out, std::size_t* used);
    // A mouse report in the X10 form, whose three raw bytes start at `at`.
    Match parse_mouse_x10(std::vector<InputEvent>& out, std::size_t at, std::size_t* used);
    // A mouse report in the SGR form (`params` without its leading '<').
    void parse_mouse_sgr(std::vector<InputEvent>& out, std::string_view params, uint8_t final);
    Match parse_ss3(std::vector<InputEvent>& out, std::size_t* used);
    Match parse_utf8(std::vector<InputEvent>& out, std::size_t* used);
    void emit_key(std::vector<InputEvent>& out, uint16_t key);
    void drain(std::vector<InputEvent>& out, bool final);

    std::vector<Entry> terminal_keys_;
    bool backspace_is_del_;
    std::string buf_;
    long first_ms_ = 0;
    uint16_t mouse_buttons_ = 0;
};
