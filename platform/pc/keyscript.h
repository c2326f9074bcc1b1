// The key script of a headless or scripted run (TVFC_KEYS): keys, mouse motion and buttons, and
// waits, disk changes (swap:A), parsed into the items the console delivers one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One item of a key script.
struct ScriptItem {
    enum Kind : uint8_t { KEY, MOVE, BUTTONS, WAIT, SWAP } kind = KEY;
    uint16_t key = 0;       // KEY
    int16_t dx = 0, dy = 0; // MOVE, driver units
    uint16_t buttons = 0;   // BUTTONS: buttons held from now on
    uint16_t ticks = 0;     // WAIT
    uint8_t drive = 0;      // SWAP: the floppy drive that gets its next disk, 1 = A:
    bool operator==(const ScriptItem&) const = default;
};
// Parses TVFC_KEYS. On a bad token returns false with `error` naming it; items before it are
// kept in `out`.
bool key_script_parse(std::string_view text, std::vector<ScriptItem>& out, std::string* error);
// The items from `from` on written back as a key script that parses to the same items: keys as
// 0xHHHH, motions, waits, disk changes, and the buttons as presses and releases (the first
// button item of the text presses every button it holds). A program that replaces itself hands
// the rest of its script on in this form.
std::string key_script_text(const std::vector<ScriptItem>& items, std::size_t from = 0);
