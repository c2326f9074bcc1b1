// The key script (TVFC_KEYS): its items as the console types them.
#include "platform/pc/keyscript.h"
#include "platform/ascii.h"

#include "platform/cp437.h"
#include "platform/host/keydecoder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns the text of a key script into a list of ScriptItems, and writes such a list back as text.
// key_script_parse walks the text once: quoted runs go to typed_text, blank-separated tokens with
// a colon are tried by verb_item, and what is left is read as a hex key code or by key_token. The
// one state carried between tokens is the set of held buttons, so a BUTTONS item records the full
// state and not the change. key_script_text works the other way, comparing each state with the one
// before it to find the presses and releases.
uint16_t button_bit(char c) {
    switch (c) {
    case 'L':
    case 'l':
        return 1;
    case 'R':
    case 'r':
        return 2;
    case 'M':
    case 'm':
        return 4;
    default:
        return 0;
    }
}

// Accepts an optional sign and one to six digits, with nothing before or after them. *v is written
// only on success, so callers may pass an uninitialised variable but must not read it after a
// false.
bool parse_int(std::string_view s, long lo, long hi, long* v) {
    if (s.empty()) return false;
    bool neg = s[0] == '-';
    if (neg || s[0] == '+') s.remove_prefix(1);
    // Six digits keep n at 999999 or less, so the sum below cannot overflow even a 32-bit long.
    if (s.empty() || s.size() > 6) return false;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (neg) n = -n;
    if (n < lo || n > hi) return false;
    *v = n;
    return true;
}

// One key token: modifiers, then a name or a single character.
uint16_t key_token(std::string_view t) {
    uint8_t mods = 0;
    // Prefixes stack in any order and in both spellings. Each size test leaves at least one
    // character after the prefix, so "C--" is Ctrl with the minus key, and t is never emptied
    // before the t[0] test further down.
    for (;;) {
        if (t.size() > 2 && t[1] == '-' && (t[0] == 'C' || t[0] == 'c'))
            mods |= MOD_CTRL, t.remove_prefix(2);
        else if (t.size() > 2 && t[1] == '-' && (t[0] == 'A' || t[0] == 'a'))
            mods |= MOD_ALT, t.remove_prefix(2);
        else if (t.size() > 2 && t[1] == '-' && (t[0] == 'S' || t[0] == 's'))
            mods |= MOD_SHIFT, t.remove_prefix(2);
        else if (t.size() > 5 && ascii_equal_fold(t.substr(0, 5), "ctrl-"))
            mods |= MOD_CTRL, t.remove_prefix(5);
        else if (t.size() > 4 && ascii_equal_fold(t.substr(0, 4), "alt-"))
            mods |= MOD_ALT, t.remove_prefix(4);
        else if (t.size() > 6 && ascii_equal_fold(t.substr(0, 6), "shift-"))
            mods |= MOD_SHIFT, t.remove_prefix(6);
        else
            break;
    }
    // Shift is masked off because the character already carries its case: "S-a" gives the same key
    // as "a", and a capital is written "A".
    if (t.size() == 1)
        return key_code_char(static_cast<uint8_t>(t[0]), mods & (MOD_CTRL | MOD_ALT));
    struct Name {
        const char* name;
        NamedKey key;
    };
    static constexpr Name NAMES[] = {
        {"up", NK_UP},     {"down", NK_DOWN}, {"left", NK_LEFT},  {"right", NK_RIGHT},
        {"home", NK_HOME}, {"end", NK_END},   {"pgup", NK_PGUP},  {"pgdn", NK_PGDN},
        {"ins", NK_INS},   {"del", NK_DEL},   {"insert", NK_INS}, {"delete", NK_DEL},
        {"f11", NK_F11},   {"f12", NK_F12},
    };
    for (const auto& n : NAMES)
        if (ascii_equal_fold(t, n.name)) return key_code_named(n.key, mods);
    // F11 and F12 were matched in the table above, so only 1 to 10 are taken here. The sum needs
    // NK_F1 to NK_F10 to be consecutive values.
    if ((t[0] == 'F' || t[0] == 'f') && t.size() <= 3) {
        long n;
        if (parse_int(t.substr(1), 1, 10, &n))
            return key_code_named(static_cast<NamedKey>(NK_F1 + n - 1), mods);
    }
    struct Char {
        const char* name;
        uint8_t ch;
    };
    static constexpr Char CHARS[] = {
        {"enter", 0x0D}, {"esc", 0x1B},  {"escape", 0x1B},    {"tab", 0x09},
        {"space", ' '},  {"bksp", 0x08}, {"backspace", 0x08},
    };
    for (const auto& c : CHARS) {
        if (!ascii_equal_fold(t, c.name)) continue;
        // Shift+Tab has a code of its own, with a zero character byte. It must be caught here
        // because the next line drops Shift.
        if (c.ch == 0x09 && (mods & MOD_SHIFT)) return 0x0F00;
        return key_code_char(c.ch, mods & (MOD_CTRL | MOD_ALT));
    }
    // Zero means "not a key"; key_script_parse turns it into an error naming the token.
    return 0;
}

// The quoted text that starts at text[i]: one key for each character (a backslash takes the
// next one as it is); i moves past the closing quote. False, with the part that is wrong in `bad`,
// for bytes that are not UTF-8, a character code page 437 does not have, or a quote never closed.
bool typed_text(std::string_view text, std::size_t& i, std::vector<ScriptItem>& out,
                std::string_view* bad) {
    // start stays on the opening quote so that the text reported in `bad` includes it.
    const std::size_t start = i++;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            return true;
        }
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        Utf8Char u = utf8_decode(text.substr(i));
        if (u.status != Utf8Status::OK) {
            *bad = text.substr(start, i - start + 1);
            return false;
        }
        // Moving on before the lookup lets the error text below include the whole rejected
        // character.
        i += u.len;
        int ch = cp437_from_unicode(u.cp);
        // Code 0 is refused together with a failed lookup.
        if (ch <= 0) {
            *bad = text.substr(start, i - start);
            return false;
        }
        ScriptItem it;
        it.key = key_code_char(static_cast<uint8_t>(ch), 0);
        out.push_back(it);
    }
    *bad = text.substr(start);
    return false;
}

enum class VerbItem { NONE, TAKEN, BAD };

// An item "verb:argument": move:DX,DY, swap:D, wait:TICKS, and press:, release: or click: with a
// button; `buttons` holds the buttons pressed so far. NONE when it is no such item (it may still
// be a key), BAD for a move or a wait whose numbers cannot be used.
VerbItem verb_item(std::string_view verb, std::string_view arg, uint16_t& buttons,
                   std::vector<ScriptItem>& out) {
    ScriptItem it;
    if (ascii_equal_fold(verb, "move")) {
        // The split is at the first comma; a second one ends up in the dy part, where parse_int
        // rejects it. "move:8,-16" gives dx 8 and dy -16. The limit of 32000 either way makes the
        // casts to int16_t lossless.
        auto comma = arg.find(',');
        long dx, dy;
        if (comma == std::string_view::npos ||
            !parse_int(arg.substr(0, comma), -32000, 32000, &dx) ||
            !parse_int(arg.substr(comma + 1), -32000, 32000, &dy))
            return VerbItem::BAD;
        it.kind = ScriptItem::MOVE;
        it.dx = static_cast<int16_t>(dx);
        it.dy = static_cast<int16_t>(dy);
        out.push_back(it);
        return VerbItem::TAKEN;
    }
    if (ascii_equal_fold(verb, "swap") && arg.size() == 1 &&
        ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'))) {
        it.kind = ScriptItem::SWAP;
        // Clearing bit 5 folds lower case to upper: 'b' (62h) becomes 'B' (42h), which gives drive
        // 2.
        it.drive = static_cast<uint8_t>((arg[0] & ~0x20) - 'A' + 1);
        out.push_back(it);
        return VerbItem::TAKEN;
    }
    if (ascii_equal_fold(verb, "wait")) {
        long n;
        if (!parse_int(arg, 0, 65535, &n)) return VerbItem::BAD;
        it.kind = ScriptItem::WAIT;
        it.ticks = static_cast<uint16_t>(n);
        out.push_back(it);
        return VerbItem::TAKEN;
    }
    const bool press = ascii_equal_fold(verb, "press"), release = ascii_equal_fold(verb, "release"),
               click = ascii_equal_fold(verb, "click");
    if (!(press || release || click) || arg.size() != 1 || !button_bit(arg[0]))
        return VerbItem::NONE;
    uint16_t bit = button_bit(arg[0]);
    it.kind = ScriptItem::BUTTONS;
    // A click passes through both blocks and adds two items. With the left button held (1),
    // "click:R" adds state 3 and then state 1. A press of a button already held still adds an
    // item, with the state unchanged.
    if (press || click) {
        buttons |= bit;
        it.buttons = buttons;
        out.push_back(it);
    }
    if (release || click) {
        buttons &= static_cast<uint16_t>(~bit);
        it.buttons = buttons;
        out.push_back(it);
    }
    return VerbItem::TAKEN;
}

} // namespace

// Items are appended to `out`, which is not cleared first, and `error` may be null. The button
// state starts empty on every call, whatever `out` already holds.
bool key_script_parse(std::string_view text, std::vector<ScriptItem>& out, std::string* error) {
    std::size_t i = 0;
    uint16_t buttons = 0;
    auto fail = [&](std::string_view what) {
        if (error) *error = "bad item \"" + std::string(what) + "\"";
        return false;
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // A quote opens text only at the start of a token. No blank is needed after the closing
        // quote, so "ab"enter types a, b and Enter.
        if (c == '"') {
            std::string_view bad;
            if (!typed_text(text, i, out, &bad)) return fail(bad);
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
               text[i] != '\r')
            ++i;
        std::string_view t = text.substr(start, i - start);
        auto colon = t.find(':');
        // Something must stand on both sides of the colon, which leaves ":" and "C-:" to be read
        // as keys.
        if (colon != std::string_view::npos && colon > 0 && t.size() > colon + 1) {
            const VerbItem v = verb_item(t.substr(0, colon), t.substr(colon + 1), buttons, out);
            if (v == VerbItem::BAD) return fail(t);
            if (v == VerbItem::TAKEN) continue;
        }
        ScriptItem it;
        // Exactly four characters must follow the 0x, as in 0x1C0D. If strtoul stops before the
        // end, the token falls through to key_token. A code of zero is accepted here, although
        // key_token uses zero for failure.
        if (t.size() == 6 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            char* end = nullptr;
            std::string hex(t.substr(2));
            unsigned long v = std::strtoul(hex.c_str(), &end, 16);
            if (end && *end == 0) {
                it.key = static_cast<uint16_t>(v);
                out.push_back(it);
                continue;
            }
        }
        it.key = key_token(t);
        if (it.key == 0) return fail(t);
        out.push_back(it);
    }
    return true;
}

// Items are joined by single blanks; a `from` at or past the end gives an empty string.
std::string key_script_text(const std::vector<ScriptItem>& items, std::size_t from) {
    std::string text;
    uint16_t held = 0; // the buttons the text has pressed so far
    bool first_buttons = true;
    auto add = [&text](const std::string& item) {
        if (!text.empty()) text += ' ';
        text += item;
    };
    for (std::size_t i = from; i < items.size(); ++i) {
        const ScriptItem& it = items[i];
        char buf[40];
        switch (it.kind) {
        case ScriptItem::KEY:
            // The zero padding matters: key_script_parse takes a hex key only when the token is
            // six characters long.
            std::snprintf(buf, sizeof buf, "0x%04X", it.key);
            add(buf);
            break;
        case ScriptItem::MOVE:
            std::snprintf(buf, sizeof buf, "move:%d,%d", it.dx, it.dy);
            add(buf);
            break;
        case ScriptItem::WAIT:
            std::snprintf(buf, sizeof buf, "wait:%u", static_cast<unsigned>(it.ticks));
            add(buf);
            break;
        case ScriptItem::SWAP:
            std::snprintf(buf, sizeof buf, "swap:%c", static_cast<char>('A' + it.drive - 1));
            add(buf);
            break;
        case ScriptItem::BUTTONS: {
            static constexpr struct {
                uint16_t bit;
                char name;
            } BUTTONS[] = {{1, 'L'}, {2, 'R'}, {4, 'M'}};
            if (first_buttons) held = 0;
            first_buttons = false;
            // A token is written even though nothing changes, so that the item is not lost.
            // Pressing L while it is held, or releasing it while it is not, parses back to the
            // same state.
            if (it.buttons == held) { // a release of a button not held: the state stays
                add(held & 1 ? "press:L" : "release:L");
                break;
            }
            // One token for each button that differs. States 1, 3, 1 come out as "press:L press:R
            // release:R".
            for (const auto& b : BUTTONS) {
                if ((it.buttons & b.bit) && !(held & b.bit)) add(std::string("press:") + b.name);
                if (!(it.buttons & b.bit) && (held & b.bit)) add(std::string("release:") + b.name);
            }
            held = it.buttons;
            break;
        }
        }
    }
    return text;
}
