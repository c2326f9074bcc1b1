// Terminal key decoding and the key tables of the 101-key keyboard.
#include "platform/host/keydecoder.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char ESC = 0x1B;

// Scan codes of the typing keys of the US layout, unshifted and shifted.
constexpr std::string_view ROW_PLAIN[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                          "zxcvbnm,./"};
constexpr std::string_view ROW_SHIFT[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                          "ZXCVBNM<>?"};
// Scan code of the leftmost key of each row; the rest of a row follows without gaps, so the index
// in the row string is the offset.
constexpr uint8_t ROW_FIRST_SCAN[] = {0x02, 0x10, 0x1E, 0x2C};

// Finds a character in the plain or shifted row and adds its position to the row's first code: 'e'
// and 'E' are at index 2 of the second row, 10h + 2 = 12h. Space and backslash lie outside these
// runs. 0 means that no key types the character.
uint8_t scan_of(uint8_t ch) {
    if (ch == ' ') return 0x39;
    if (ch == '\\' || ch == '|') return 0x2B;
    for (int r = 0; r < 4; ++r) {
        auto p = ROW_PLAIN[r].find(static_cast<char>(ch));
        if (p == std::string_view::npos) p = ROW_SHIFT[r].find(static_cast<char>(ch));
        if (p != std::string_view::npos) return static_cast<uint8_t>(ROW_FIRST_SCAN[r] + p);
    }
    return 0;
}

// Ctrl and Alt forms of the cursor block (scan codes of the enhanced BIOS).
struct CursorCodes {
    uint8_t key, ctrl, alt;
};
// The plain scan code is not listed because key_code_named uses the NamedKey value itself for it.
constexpr CursorCodes CURSOR[] = {
    {NK_HOME, 0x77, 0x97},  {NK_UP, 0x8D, 0x98},  {NK_PGUP, 0x84, 0x99}, {NK_LEFT, 0x73, 0x9B},
    {NK_RIGHT, 0x74, 0x9D}, {NK_END, 0x75, 0x9F}, {NK_DOWN, 0x91, 0xA0}, {NK_PGDN, 0x76, 0xA1},
    {NK_INS, 0x92, 0xA2},   {NK_DEL, 0x93, 0xA3},
};

// Button bits of a mouse report's low two bits: left, middle, right, none.
constexpr uint16_t MOUSE_BIT[] = {1, 4, 2, 0};

// Keys a CSI or SS3 sequence names by its final byte.
struct FinalKey {
    char final;
    NamedKey key;
};
constexpr FinalKey FINAL_KEYS[] = {
    {'A', NK_UP},  {'B', NK_DOWN}, {'C', NK_RIGHT}, {'D', NK_LEFT}, {'H', NK_HOME},
    {'F', NK_END}, {'P', NK_F1},   {'Q', NK_F2},    {'R', NK_F3},   {'S', NK_F4},
};

// Keys a `CSI number ~` sequence names by its number (the vt220 forms, and rxvt's 7 and 8).
struct NumberKey {
    long number;
    NamedKey key;
};
constexpr NumberKey NUMBER_KEYS[] = {
    {1, NK_HOME}, {2, NK_INS}, {3, NK_DEL}, {4, NK_END},  {5, NK_PGUP}, {6, NK_PGDN}, {7, NK_HOME},
    {8, NK_END},  {11, NK_F1}, {12, NK_F2}, {13, NK_F3},  {14, NK_F4},  {15, NK_F5},  {17, NK_F6},
    {18, NK_F7},  {19, NK_F8}, {20, NK_F9}, {21, NK_F10}, {23, NK_F11}, {24, NK_F12},
};

const NamedKey* final_key(uint8_t final) {
    for (const auto& k : FINAL_KEYS)
        if (static_cast<uint8_t>(k.final) == final) return &k.key;
    return nullptr;
}

const NamedKey* number_key(long number) {
    for (const auto& k : NUMBER_KEYS)
        if (k.number == number) return &k.key;
    return nullptr;
}

// Packs a key as the BIOS does, scan code in the high byte and character in the low byte: 1Eh and
// 'a' (61h) give 1E61h.
uint16_t code(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>((scan << 8) | ch);
}

// The terminal sends 1 plus a bit mask, so 5 is 4 (Ctrl) and 6 is 5 (Shift and Ctrl). A missing
// parameter (-1) and 1 both mean no modifier.
uint8_t mods_from_param(long m) {
    if (m < 2) return 0;
    unsigned bits = static_cast<unsigned>(m - 1);
    uint8_t mods = 0;
    if (bits & 1) mods |= MOD_SHIFT;
    if (bits & (2 | 8)) mods |= MOD_ALT; // Meta counts as Alt
    if (bits & 4) mods |= MOD_CTRL;
    return mods;
}

// Splits "1;5" into {1, 5}. An empty field becomes -1, so it can be told from a typed 0, and the
// result has at least one element even for empty input, which lets callers read p[0] unchecked.
std::vector<long> split_params(std::string_view s) {
    std::vector<long> v;
    long cur = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
            // Capped on each digit so that a long run of digits cannot overflow.
            if (cur > 100000) cur = 100000;
        } else if (c == ';' || c == ':') {
            v.push_back(cur);
            cur = -1;
        }
    }
    v.push_back(cur);
    return v;
}

// The keypad in application mode (ESC O j .. ESC O y: * + , - . / 0-9) with the keypad's own
// scan codes, as with Num Lock on; the slash is E0h like keypad Enter on the 101-key keyboard.
uint16_t keypad_code(char f) {
    static constexpr char KEYPAD[] = "*+,-./0123456789";
    static constexpr uint8_t SCAN[] = {0x37, 0x4E, 0x53, 0x4A, 0x53, 0xE0, 0x52, 0x4F,
                                       0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    // Needs f in 'j' to 'y', which parse_ss3 checks; both tables have 16 entries for that range.
    // 'p' is index 6: character '0' with scan code 52h.
    const int i = f - 'j';
    const char ch = KEYPAD[i] == ',' ? '.' : KEYPAD[i]; // no comma on a US keypad
    return code(SCAN[i], static_cast<uint8_t>(ch));
}

// The key of a CSI sequence from its parameters and final byte, 0 when it names none.
uint16_t csi_key(const std::vector<long>& p, uint8_t final) {
    const uint8_t mods = mods_from_param(p.size() > 1 ? p[1] : -1);
    if (const NamedKey* k = final_key(final)) return key_code_named(*k, mods);
    if (final == 'Z') return code(0x0F, 0x00); // Shift-Tab
    if (final == '~' || final == '^') {        // '^' is rxvt's Ctrl form
        const NamedKey* k = number_key(p[0]);
        if (!k) return 0;
        return key_code_named(*k, final == '^' ? static_cast<uint8_t>(mods | MOD_CTRL) : mods);
    }
    return 0;
}

} // namespace

// When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift, since one key code can
// express just one of them. Returns 0 for a key in none of the groups.
uint16_t key_code_named(NamedKey key, uint8_t mods) {
    if (key >= NK_F1 && key <= NK_F10) {
        // The modified function keys are runs in the same order as the plain ones, so a fixed
        // offset per modifier is enough: F1 (3Bh) becomes 54h with Shift, 5Eh with Ctrl and 68h
        // with Alt.
        if (mods & MOD_ALT) return code(static_cast<uint8_t>(key + 0x2D), 0);
        if (mods & MOD_CTRL) return code(static_cast<uint8_t>(key + 0x23), 0);
        if (mods & MOD_SHIFT) return code(static_cast<uint8_t>(key + 0x19), 0);
        return code(key, 0);
    }
    // F11 and F12 do not continue the F1 to F10 runs and have pairs of their own: 87h and 88h with
    // Shift, 89h and 8Ah with Ctrl, 8Bh and 8Ch with Alt.
    if (key == NK_F11 || key == NK_F12) {
        uint8_t i = key - NK_F11;
        if (mods & MOD_ALT) return code(static_cast<uint8_t>(0x8B + i), 0);
        if (mods & MOD_CTRL) return code(static_cast<uint8_t>(0x89 + i), 0);
        if (mods & MOD_SHIFT) return code(static_cast<uint8_t>(0x87 + i), 0);
        return code(key, 0);
    }
    // The low byte E0h marks the grey cursor keys of the enhanced keyboard; the Alt forms carry 0
    // there. Shift has no code of its own, so Shift-Up comes out as plain Up.
    for (const auto& c : CURSOR) {
        if (c.key != key) continue;
        if (mods & MOD_ALT) return code(c.alt, 0);
        if (mods & MOD_CTRL) return code(c.ctrl, 0xE0);
        return code(key, 0xE0);
    }
    return 0;
}

// Turns a character and its modifiers into a key code, or 0 when the combination has none. The Alt
// branch is tested first, so Alt decides when Ctrl is given too.
uint16_t key_code_char(uint8_t ch, uint8_t mods) {
    if (mods & MOD_ALT) {
        // The keys that send control characters keep their own Alt codes; only the other
        // control characters are Ctrl-Alt with a letter.
        if (ch == 0x08 || ch == 0x7F) return code(0x0E, 0);
        if (ch == 0x0D) return code(0x1C, 0);
        if (ch == 0x09) return code(0xA5, 0);
        if (ch == 0x1B) return code(0x01, 0);
        ch = ascii_lower(ch);
        // Must come after the tests for 08h, 09h and 0Dh, which also lie in 1 to 26. Byte 01h
        // becomes 'a' and leaves as 1E00h.
        if (ch >= 1 && ch <= 26) ch = static_cast<uint8_t>(ch - 1 + 'a'); // Ctrl-Alt-letter
        // Alt with Shift on the digit row gives the Alt code of the key itself.
        static constexpr std::string_view SHIFTED_DIGITS = "!@#$%^&*()_+";
        // Both strings list the keys in the same order, so '!' at index 0 becomes '1' and then
        // 7800h below.
        if (auto p = SHIFTED_DIGITS.find(static_cast<char>(ch)); p != std::string_view::npos)
            ch = static_cast<uint8_t>("1234567890-="[p]);
        // Alt with the digit row has its own codes, 78h for '1' up to 80h for '9', so these tests
        // must precede the general scan code lookup.
        if (ch >= '1' && ch <= '9') return code(static_cast<uint8_t>(0x78 + (ch - '1')), 0);
        if (ch == '0') return code(0x81, 0);
        if (ch == '-') return code(0x82, 0);
        if (ch == '=') return code(0x83, 0);
        if (ch == ' ') return code(0x39, ' ');
        uint8_t s = ch < 0x80 ? scan_of(ch) : 0;
        return s ? code(s, 0) : 0;
    }
    if (mods & MOD_CTRL) {
        // The low five bits of a letter are its control character in either case: 'c' (63h) gives
        // 03h, with scan code 2Eh the key 2E03h.
        if (ch >= 'a' && ch <= 'z') return code(scan_of(ch), static_cast<uint8_t>(ch & 0x1F));
        if (ch >= 'A' && ch <= 'Z') return code(scan_of(ch), static_cast<uint8_t>(ch & 0x1F));
        switch (ch) {
        case '2':
        case '@':
            return code(0x03, 0x00);
        case '6':
        case '^':
            return code(0x07, 0x1E);
        case '-':
        case '_':
            return code(0x0C, 0x1F);
        case '[':
            return code(0x1A, 0x1B);
        case ']':
            return code(0x1B, 0x1D);
        case '\\':
            return code(0x2B, 0x1C);
        case ' ':
            return code(0x39, ' ');
        case 0x0D:
            return code(0x1C, 0x0A);
        case 0x09:
            return code(0x94, 0x00);
        case 0x08:
        case 0x7F:
            return code(0x0E, 0x7F);
        default:
            return 0;
        }
    }
    // Without modifiers, a control byte is taken as the key that produces it on a PC: 00h as
    // Ctrl-2, 0Ah as Ctrl-Enter, 1Eh as Ctrl-6.
    switch (ch) {
    case 0x00:
        return code(0x03, 0x00);
    case 0x08:
        return code(0x0E, 0x08);
    case 0x09:
        return code(0x0F, 0x09);
    case 0x0A:
        return code(0x1C, 0x0A);
    case 0x0D:
        return code(0x1C, 0x0D);
    case 0x1B:
        return code(0x01, 0x1B);
    case 0x1C:
        return code(0x2B, 0x1C);
    case 0x1D:
        return code(0x1B, 0x1D);
    case 0x1E:
        return code(0x07, 0x1E);
    case 0x1F:
        return code(0x0C, 0x1F);
    case 0x7F:
        return code(0x0E, 0x7F);
    default:
        break;
    }
    // The switch has already taken Backspace, Tab, line feed and Enter, which share this range.
    // What is left is Ctrl with a letter: 03h maps to 'c' and gives 2E03h.
    if (ch >= 1 && ch <= 26) return code(scan_of(static_cast<uint8_t>(ch - 1 + 'a')), ch);
    if (ch < 0x80) return code(scan_of(ch), ch);
    return code(0, ch); // typed as Alt plus keypad digits on the PC
}

KeyDecoder::KeyDecoder(std::vector<Entry> terminal_keys, bool backspace_is_del)
    : backspace_is_del_(backspace_is_del) {
    // Entries are compared only with input that starts with ESC, so others could not match. A bare
    // ESC entry would claim the first byte of sequences that are not in the table.
    for (auto& e : terminal_keys)
        if (e.seq.size() >= 2 && e.seq[0] == ESC && e.key != 0)
            terminal_keys_.push_back(std::move(e));
}

// Key code 0 stands for "no such key" in the tables above, so callers pass their result on without
// testing it.
void KeyDecoder::emit_key(std::vector<InputEvent>& out, uint16_t key) {
    if (key == 0) return;
    InputEvent e;
    e.key = key;
    out.push_back(e);
}

KeyDecoder::Match KeyDecoder::parse_utf8(std::vector<InputEvent>& out, std::size_t* used) {
    Utf8Char u = utf8_decode(buf_);
    if (u.status == Utf8Status::SHORT) return Match::PREFIX;
    *used = u.len; // a broken sequence is dropped up to the byte that breaks it
    if (u.status == Utf8Status::BAD) return Match::DONE;
    // A character that the code page lacks produces no key, but its bytes are still consumed.
    int ch = cp437_from_unicode(u.cp);
    if (ch > 0) emit_key(out, key_code_char(static_cast<uint8_t>(ch), 0));
    return Match::DONE;
}

KeyDecoder::Match KeyDecoder::parse_ss3(std::vector<InputEvent>& out, std::size_t* used) {
    if (buf_.size() < 3) return Match::PREFIX;
    const char f = buf_[2];
    *used = 3;
    if (const NamedKey* k = final_key(static_cast<uint8_t>(f))) {
        emit_key(out, key_code_named(*k, 0));
        return Match::DONE;
    }
    switch (f) {
    case 'M':
        emit_key(out, code(0xE0, 0x0D));
        break; // keypad Enter
    case 'X':
        emit_key(out, key_code_char('=', 0));
        break;
    default:
        if (f >= 'j' && f <= 'y') emit_key(out, keypad_code(f)); // application keypad

        break;
    }
    return Match::DONE;
}

KeyDecoder::Match KeyDecoder::parse_csi(std::vector<InputEvent>& out, std::size_t* used) {
    if (buf_.size() < 3) return Match::PREFIX;
    if (buf_[2] == '[') { // Linux console F1-F5
        if (buf_.size() < 4) return Match::PREFIX;
        *used = 4;
        char f = buf_[3];
        if (f >= 'A' && f <= 'E')
            emit_key(out, key_code_named(static_cast<NamedKey>(NK_F1 + (f - 'A')), 0));
        return Match::DONE;
    }
    std::size_t i = 2;
    while (i < buf_.size() && buf_[i] >= 0x30 && buf_[i] <= 0x3F)
        ++i;
    while (i < buf_.size() && buf_[i] >= 0x20 && buf_[i] <= 0x2F)
        ++i;
    if (i >= buf_.size()) {
        if (buf_.size() > 48) { // no terminal sends this: throw it away
            *used = buf_.size();
            return Match::DONE;
        }
        return Match::PREFIX;
    }
    const auto final = static_cast<uint8_t>(buf_[i]);
    if (final < 0x40 || final > 0x7E) { // malformed: drop up to the offending byte
        *used = i;
        return Match::DONE;
    }
    std::string_view params(buf_.data() + 2, i - 2);
    *used = i + 1;
    if (params.empty() && final == 'M') return parse_mouse_x10(out, i + 1, used);
    if (!params.empty() && params[0] == '<') {
        parse_mouse_sgr(out, params.substr(1), final);
        return Match::DONE;
    }
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) return Match::DONE; // private
    emit_key(out, csi_key(split_params(params), final));
    return Match::DONE;
}

KeyDecoder::Match KeyDecoder::parse_mouse_x10(std::vector<InputEvent>& out, std::size_t at,
                                              std::size_t* used) {
    if (buf_.size() < at + 3) return Match::PREFIX; // three raw bytes follow the final
    *used = at + 3;
    int b = static_cast<uint8_t>(buf_[at]) - 32;
    int x = static_cast<uint8_t>(buf_[at + 1]) - 33, y = static_cast<uint8_t>(buf_[at + 2]) - 33;
    if (b < 0 || x < 0 || y < 0 || (b & 64)) return Match::DONE;
    if (!(b & 32)) { // not a motion report: a press, or the release of all buttons
        if ((b & 3) == 3)
            mouse_buttons_ = 0;
        else
            mouse_buttons_ |= MOUSE_BIT[b & 3];
    }
    InputEvent e{InputEvent::MOUSE, 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
                 mouse_buttons_};
    out.push_back(e);
    return Match::DONE;
}

void KeyDecoder::parse_mouse_sgr(std::vector<InputEvent>& out, std::string_view params,
                                 uint8_t final) {
    if (final != 'M' && final != 'm') return;
    auto p = split_params(params);
    if (p.size() < 3 || p[0] < 0 || p[1] < 1 || p[2] < 1) return;
    long b = p[0];
    if (b & 64) return; // wheel
    if (!(b & 32)) {    // not a motion report: 'M' presses, 'm' releases the button it names
        uint16_t bit = MOUSE_BIT[b & 3];
        if (final == 'M')
            mouse_buttons_ |= bit;
        else if (bit)
            mouse_buttons_ &= static_cast<uint16_t>(~bit);
        else
            mouse_buttons_ = 0;
    }
    InputEvent e{InputEvent::MOUSE, 0, static_cast<int16_t>(std::min(p[1] - 1, 999L)),
                 static_cast<int16_t>(std::min(p[2] - 1, 999L)), mouse_buttons_};
    out.push_back(e);
}

// Decodes one item from the front of buf_, which must not be empty. DONE means that *used bytes
// can be dropped, whether or not an event came out; PREFIX means that more bytes are needed and
// *used is not to be relied on.
KeyDecoder::Match KeyDecoder::parse(std::vector<InputEvent>& out, std::size_t* used) {
    const auto b0 = static_cast<uint8_t>(buf_[0]);
    if (b0 != ESC) {
        if (b0 >= 0x80) return parse_utf8(out, used);
        *used = 1;
        // Whichever of 7Fh and 08h the terminal sends for Backspace becomes 0E08h, and the other
        // one becomes Ctrl-Backspace, 0E7Fh.
        if (b0 == 0x7F)
            emit_key(out, backspace_is_del_ ? code(0x0E, 0x08) : code(0x0E, 0x7F));
        else if (b0 == 0x08)
            emit_key(out, backspace_is_del_ ? code(0x0E, 0x7F) : code(0x0E, 0x08));
        else
            emit_key(out, key_code_char(b0, 0));
        return Match::DONE;
    }
    // The terminal's own key strings first: the longest that matches, or wait for more.
    const Entry* best = nullptr;
    bool longer_possible = false;
    for (const auto& e : terminal_keys_) {
        if (buf_.size() >= e.seq.size()) {
            if (buf_.compare(0, e.seq.size(), e.seq) == 0 &&
                (!best || e.seq.size() > best->seq.size()))
                best = &e;
        } else if (e.seq.compare(0, buf_.size(), buf_) == 0) {
            longer_possible = true;
        }
    }
    // A shorter match is not taken while a longer listed string still fits, or the rest of the
    // longer one would arrive as separate characters.
    if (longer_possible) return Match::PREFIX;
    if (best) {
        *used = best->seq.size();
        emit_key(out, best->key);
        return Match::DONE;
    }
    // A lone ESC may be the Escape key or the start of a sequence; only the time that passes
    // tells, see timeout.
    if (buf_.size() < 2) return Match::PREFIX;
    const auto b1 = static_cast<uint8_t>(buf_[1]);
    if (b1 == '[') return parse_csi(out, used);
    if (b1 == 'O') return parse_ss3(out, used);
    // The second ESC stays buffered, so ESC ESC [ A can still give Escape and then Up.
    if (b1 == ESC) { // Escape pressed twice: the first is a key of its own
        *used = 1;
        emit_key(out, code(0x01, 0x1B));
        return Match::DONE;
    }
    *used = 2;
    // Terminals send Alt as an ESC prefix: ESC x becomes 2D00h. A byte from 80h up is consumed
    // without a key.
    if (b1 < 0x80) emit_key(out, key_code_char(b1, MOD_ALT));
    return Match::DONE;
}

// Decodes until the buffer is empty or holds an unfinished item. With `final` false that item
// stays for the next byte; with `final` true it is settled now, so the buffer ends up empty.
void KeyDecoder::drain(std::vector<InputEvent>& out, bool final) {
    while (!buf_.empty()) {
        std::size_t used = 0;
        Match m = parse(out, &used);
        if (m == Match::PREFIX) {
            if (!final) return;
            // Waited long enough: what is there is all that comes.
            if (buf_ == "\x1b")
                emit_key(out, code(0x01, 0x1B));
            else if (buf_ == "\x1b[")
                emit_key(out, key_code_char('[', MOD_ALT));
            else if (buf_ == "\x1bO")
                emit_key(out, key_code_char('o', MOD_ALT));
            // Any other unfinished sequence is dropped whole.
            buf_.clear();
            return;
        }
        // At least one byte goes each round, so the loop ends even if a parser reports zero.
        buf_.erase(0, std::max<std::size_t>(used, 1));
    }
}

void KeyDecoder::feed(uint8_t byte, long now_ms, std::vector<InputEvent>& out) {
    // The delay runs from the first byte of the pending item, not from the latest one.
    if (buf_.empty()) first_ms_ = now_ms;
    buf_ += static_cast<char>(byte);
    drain(out, false);
    // What remains is the end of the input, so a single byte is the one that just came. In ESC ESC
    // the second one thus gets the full delay instead of the remainder of the first one's.
    if (!buf_.empty() && buf_.size() == 1) first_ms_ = now_ms;
}

// Returns true while bytes are still waiting for their delay to run out, so the caller must ask
// again later. `now_ms` has to come from the same clock as in feed.
bool KeyDecoder::timeout(long now_ms, std::vector<InputEvent>& out) {
    if (buf_.empty()) return false;
    if (now_ms - first_ms_ < escape_delay_ms) return true;
    drain(out, true);
    return !buf_.empty();
}
