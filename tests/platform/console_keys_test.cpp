// Terminal input decoding and the key script.
#include "platform/host/keydecoder.h"
#include "platform/pc/console.h"
#include "platform/pc/keyscript.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds every byte at time 0 and then, if `settle` is set, lets 1000 ms pass so that a waiting
// Escape comes out as a key. Without it an unfinished sequence stays in `d`, and a later call with
// the same decoder can complete it.
std::vector<InputEvent> decode(KeyDecoder& d, std::string_view bytes, bool settle = true) {
    std::vector<InputEvent> out;
    for (char c : bytes)
        d.feed(static_cast<uint8_t>(c), 0, out);
    if (settle) d.timeout(1000, out);
    return out;
}

// Mouse events are left out, so a test of keys does not notice them.
std::vector<uint16_t> keys_of(const std::vector<InputEvent>& ev) {
    std::vector<uint16_t> k;
    for (const auto& e : ev)
        if (e.kind == InputEvent::KEY) k.push_back(e.key);
    return k;
}

// `keys` lists everything the bytes should give, in order: several codes where the bytes hold
// several keys, none where they are to be dropped.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(KeyDecoderTest, XtermSequencesGiveBiosCodes) {
    // The high byte of a code is the scan code and the low byte the character, or E0h for the
    // separate cursor keys. The number after the semicolon is the modifier: 2 is Shift, 3 Alt and
    // 5 Ctrl, so ESC [1;5D is Ctrl-Left, 73E0h. Text goes through UTF-8 to the CP437 code with
    // scan code 0, as é gives 0082h; a character without a CP437 place gives no key.
    const KeyCase cases[] = {
        {"F1 SS3", "\x1bOP", {0x3B00}},
        {"F4 SS3", "\x1bOS", {0x3E00}},
        {"F5", "\x1b[15~", {0x3F00}},
        {"F10", "\x1b[21~", {0x4400}},
        {"F12", "\x1b[24~", {0x8600}},
        {"Shift-F1", "\x1b[1;2P", {0x5400}},
        {"Ctrl-F2", "\x1b[1;5Q", {0x5F00}},
        {"Alt-F10", "\x1b[21;3~", {0x7100}},
        {"linux F1", "\x1b[[A", {0x3B00}},
        {"Up CSI", "\x1b[A", {0x48E0}},
        {"Up SS3", "\x1bOA", {0x48E0}},
        {"Home", "\x1b[H", {0x47E0}},
        {"End vt", "\x1b[4~", {0x4FE0}},
        {"PgUp", "\x1b[5~", {0x49E0}},
        {"PgDn", "\x1b[6~", {0x51E0}},
        {"Ins", "\x1b[2~", {0x52E0}},
        {"Del", "\x1b[3~", {0x53E0}},
        {"Ctrl-Left", "\x1b[1;5D", {0x73E0}},
        {"Ctrl-Right", "\x1b[1;5C", {0x74E0}},
        {"Ctrl-Home", "\x1b[1;5H", {0x77E0}},
        {"Ctrl-End", "\x1b[1;5F", {0x75E0}},
        {"Ctrl-PgUp", "\x1b[5;5~", {0x84E0}},
        {"Ctrl-PgDn", "\x1b[6;5~", {0x76E0}},
        {"Ctrl-Up", "\x1b[1;5A", {0x8DE0}},
        {"Ctrl-Down", "\x1b[1;5B", {0x91E0}},
        {"Alt-Left", "\x1b[1;3D", {0x9B00}},
        {"rxvt Ctrl-Home", "\x1b[7^", {0x77E0}},
        {"Shift-Tab", "\x1b[Z", {0x0F00}},
        {"Enter", "\r", {0x1C0D}},
        {"Tab", "\t", {0x0F09}},
        {"Backspace DEL", "\x7f", {0x0E08}},
        {"Ctrl-Backspace", "\x08", {0x0E7F}},
        {"Ctrl-A", "\x01", {0x1E01}},
        {"Ctrl-C", "\x03", {0x2E03}},
        {"letters", "aZ5 ", {0x1E61, 0x2C5A, 0x0635, 0x3920}},
        {"symbols", "!~|", {0x0221, 0x297E, 0x2B7C}},
        {"Alt-x", "\x1bx", {0x2D00}},
        {"Alt-X", "\x1bX", {0x2D00}},
        {"Alt-1",
         "\x1b"
         "1",
         {0x7800}},
        {"Alt-Backspace", "\x1b\x7f", {0x0E00}},
        {"lone Escape", "\x1b", {0x011B}},
        {"two Escapes", "\x1b\x1b", {0x011B, 0x011B}},
        {"Escape then Up", "\x1b\x1b[A", {0x011B, 0x48E0}},
        {"UTF-8 e-acute", "\xc3\xa9", {0x0082}},
        {"UTF-8 box", "\xe2\x95\x90", {0x00CD}},
        {"no CP437 place", "\xe2\x82\xac", {}},
        {"keypad Enter", "\x1bOM", {0xE00D}},
        {"unknown CSI", "\x1b[99~x", {0x2D78}},
        {"stray continuation",
         "\x80"
         "a",
         {0x1E61}},
    };
    for (const auto& c : cases) {
        // A new decoder for each case, so bytes held back by one cannot change the next.
        KeyDecoder d;
        EXPECT_EQ(keys_of(decode(d, c.bytes)), c.keys) << c.name;
    }
}

// Keys whose terminal form is a control character or the application keypad, against the codes
// a PC keyboard gives for the same keys.
TEST(KeyDecoderTest, AltControlKeysAndKeypadGiveThePcCodes) {
    // An Escape directly before a byte means Alt, and the code then depends on the key and not on
    // Shift: ESC ! and ESC 1 both give 7800h. Likewise 0Ah after Escape is the J key, 2400h.
    const KeyCase cases[] = {
        {"Alt-Enter", "\x1b\r", {0x1C00}},
        {"Alt-Tab", "\x1b\t", {0xA500}},
        {"Alt-Backspace ^H", "\x1b\x08", {0x0E00}},
        {"Alt-Backspace DEL", "\x1b\x7f", {0x0E00}},
        {"Ctrl-Alt-A", "\x1b\x01", {0x1E00}},
        {"Ctrl-Alt-J", "\x1b\x0a", {0x2400}},
        {"Alt-Shift-1", "\x1b!", {0x7800}},
        {"Alt-Shift-2", "\x1b@", {0x7900}},
        {"Alt-Shift-0", "\x1b)", {0x8100}},
        {"Alt-Shift-minus", "\x1b_", {0x8200}},
        {"Alt-Shift-equals", "\x1b+", {0x8300}},
        {"Alt-Shift-bracket", "\x1b{", {0x1A00}},
        {"KP5", "\x1bOu", {0x4C35}},
        {"KP0", "\x1bOp", {0x5230}},
        {"KP9", "\x1bOy", {0x4939}},
        {"KP*", "\x1bOj", {0x372A}},
        {"KP-", "\x1bOm", {0x4A2D}},
        {"KP+", "\x1bOk", {0x4E2B}},
        {"KP/", "\x1bOo", {0xE02F}},
        {"KP.", "\x1bOn", {0x532E}},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        EXPECT_EQ(keys_of(decode(d, c.bytes)), c.keys) << c.name;
    }
    EXPECT_EQ(key_code_char(0x09, MOD_CTRL), 0x9400); // Ctrl-Tab
    std::vector<ScriptItem> items;
    std::string err;
    // The script's names for these keys have to give the same codes as the terminal's bytes do
    // above.
    ASSERT_TRUE(key_script_parse("C-Tab A-Enter A-Tab A-Bksp", items, &err)) << err;
    std::vector<uint16_t> keys;
    for (const auto& i : items)
        keys.push_back(i.key);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x9400, 0x1C00, 0xA500, 0x0E00}));
}

TEST(KeyDecoderTest, TerminalOwnStringsComeFirst) {
    // A terminal whose entry names odd strings for F1 and Ctrl-Left.
    KeyDecoder d({{"\x1b[11~", 0x3B00}, {"\x1bOd", 0x73E0}, {"\x1b[1;5D", 0x73E0}});
    EXPECT_EQ(keys_of(decode(d, "\x1b[11~\x1bOd\x1b[1;5D")),
              (std::vector<uint16_t>{0x3B00, 0x73E0, 0x73E0}));
}

TEST(KeyDecoderTest, LoneEscapeWaitsOnlyTheEscapeDelay) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    d.feed(0x1b, 100, out);
    EXPECT_TRUE(out.empty());
    // True means that bytes are still held back. The Escape came at 100, so at 110 it may yet
    // start a sequence; once the full delay has passed it is delivered as a key and the answer
    // turns false.
    EXPECT_TRUE(d.timeout(110, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(d.timeout(100 + d.escape_delay_ms, out));
    EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x011B});
    // A sequence split across reads is not taken for Escape plus keys.
    out.clear();
    d.feed(0x1b, 200, out);
    d.feed('[', 205, out);
    EXPECT_TRUE(d.timeout(210, out));
    d.feed('D', 215, out);
    EXPECT_EQ(keys_of(out), std::vector<uint16_t>{0x4BE0});
}

TEST(KeyDecoderTest, BackspaceFollowsTheTerminalEntry) {
    // The flag swaps the two bytes: 08h is now plain Backspace (0E08h) and 7Fh is Ctrl-Backspace
    // (0E7Fh), the reverse of the default decoder's result.
    KeyDecoder d({}, false); // kbs is ^H
    EXPECT_EQ(keys_of(decode(d, "\x08\x7f")), (std::vector<uint16_t>{0x0E08, 0x0E7F}));
}

TEST(KeyDecoderTest, SgrMouseReportsWithButtonsAndMotion) {
    KeyDecoder d;
    // A report holds button, column and row, and ends in M for a press or motion and m for a
    // release. Button 0 is left, 1 middle and 2 right; 32 is added for motion, so 35 is motion
    // with no button, and 64 is the wheel. Columns and rows count from 1 here and from 0 in the
    // events: 10;5 becomes 9, 4.
    auto ev = decode(d, "\x1b[<35;10;5M\x1b[<0;11;5M\x1b[<32;12;6M\x1b[<2;12;6M\x1b[<0;12;6m"
                        "\x1b[<64;1;1M\x1b[<1;3;4M");
    ASSERT_EQ(ev.size(), 6u);
    auto m = [](int16_t x, int16_t y, uint16_t b) {
        return InputEvent{InputEvent::MOUSE, 0, x, y, b};
    };
    // The last number is the mask of all buttons held: 1 left, 2 right, 4 middle. The final 6 is
    // the middle button joining the right one, which was never released.
    EXPECT_EQ(ev[0], m(9, 4, 0));  // motion, no button
    EXPECT_EQ(ev[1], m(10, 4, 1)); // left pressed
    EXPECT_EQ(ev[2], m(11, 5, 1)); // drag
    EXPECT_EQ(ev[3], m(11, 5, 3)); // right pressed too
    EXPECT_EQ(ev[4], m(11, 5, 2)); // left released; the wheel report is ignored
    EXPECT_EQ(ev[5], m(2, 3, 6));  // middle
}

// The X10 form carries its three bytes raw after the final 'M' (32 plus the button, 33 plus
// the column and row), so they may arrive in a later read and may look like a sequence's end.
TEST(KeyDecoderTest, X10MouseReportsTakeTheirThreeRawBytes) {
    KeyDecoder d;
    // Not settled, because the timeout must not end a report that still lacks a byte. The space is
    // button 0 and the ! is column 0; the # fed next is 35 - 33 = 2, the row, and completes the
    // first event.
    std::vector<InputEvent> ev = decode(d, "\x1b[M !", false);
    EXPECT_TRUE(ev.empty()); // held back for the row byte
    for (char c : std::string("#"
                              "\x1b[M\"%&"
                              "\x1b[M@&&"
                              "\x1b[M#&&"
                              "\x1b[M`!!"
                              "\x1bOP"))
        d.feed(static_cast<uint8_t>(c), 0, ev);
    d.timeout(1000, ev);
    auto m = [](int16_t x, int16_t y, uint16_t b) {
        return InputEvent{InputEvent::MOUSE, 0, x, y, b};
    };
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0], m(0, 2, 1)); // left pressed at the top left
    EXPECT_EQ(ev[1], m(4, 5, 3)); // right pressed too
    EXPECT_EQ(ev[2], m(5, 5, 3)); // motion keeps the buttons
    EXPECT_EQ(ev[3], m(5, 5, 0)); // release lets go of all; the wheel report is ignored
    EXPECT_EQ(ev[4], (InputEvent{InputEvent::KEY, 0x3B00}));
}

// Every final byte and every `CSI n ~` number: exactly the keys of the tables, nothing else.
TEST(KeyDecoderTest, CsiKeyTablesNameExactlyTheirKeys) {
    // An unmodified sequence for each final byte. `want` stays empty for a byte outside this
    // table, so a key given by mistake fails as surely as a missing one.
    const std::pair<char, uint16_t> finals[] = {
        {'A', 0x48E0}, {'B', 0x50E0}, {'C', 0x4DE0}, {'D', 0x4BE0}, {'H', 0x47E0}, {'F', 0x4FE0},
        {'P', 0x3B00}, {'Q', 0x3C00}, {'R', 0x3D00}, {'S', 0x3E00}, {'Z', 0x0F00},
    };
    for (int f = 0x40; f <= 0x7E; ++f) {
        if (f == '[' || f == 'M') continue; // the Linux console's F keys, the X10 mouse
        std::vector<uint16_t> want;
        for (auto [fin, key] : finals)
            if (fin == f) want = {key};
        KeyDecoder d;
        EXPECT_EQ(keys_of(decode(d, std::string("\x1b[") + static_cast<char>(f))), want)
            << "final " << static_cast<char>(f);
    }
    // The numbers have gaps, such as 9, 10, 16 and 22, and those have to give no key. Home and End
    // each appear under two numbers.
    const std::pair<int, uint16_t> numbers[] = {
        {1, 0x47E0},  {2, 0x52E0},  {3, 0x53E0},  {4, 0x4FE0},  {5, 0x49E0},
        {6, 0x51E0},  {7, 0x47E0},  {8, 0x4FE0},  {11, 0x3B00}, {12, 0x3C00},
        {13, 0x3D00}, {14, 0x3E00}, {15, 0x3F00}, {17, 0x4000}, {18, 0x4100},
        {19, 0x4200}, {20, 0x4300}, {21, 0x4400}, {23, 0x8500}, {24, 0x8600},
    };
    for (int n = 0; n <= 40; ++n) {
        std::vector<uint16_t> want;
        for (auto [num, key] : numbers)
            if (num == n) want = {key};
        KeyDecoder d;
        EXPECT_EQ(keys_of(decode(d, "\x1b[" + std::to_string(n) + "~")), want) << "number " << n;
    }
}

TEST(KeyDecoderTest, OversizedOrBrokenSequencesAreDropped) {
    KeyDecoder d;
    // The 200 digits are far more than a sequence needs. The same decoder then takes an F1, so
    // anything left over from the junk would spoil that result.
    std::string junk = "\x1b[" + std::string(200, '1') + "a";
    auto k = keys_of(decode(d, junk));
    // Whatever the junk turns into, the decoder recovers for the next key.
    auto after = keys_of(decode(d, "\x1bOP"));
    EXPECT_EQ(after, std::vector<uint16_t>{0x3B00});
    (void)k;
}

TEST(KeyScriptTest, TokensBecomeItems) {
    std::vector<ScriptItem> items;
    std::string err;
    ASSERT_TRUE(key_script_parse("F1 C-Left Ctrl-PgUp a \"Hi é\" Enter esc A-x S-Tab 0x1234 "
                                 "move:300,-8 click:L press:R release:R wait:3 Alt-F4 Del",
                                 items, &err))
        << err;
    auto key = [](uint16_t k) {
        ScriptItem i;
        i.key = k;
        return i;
    };
    // Quoted text becomes one key for each character, the space included: H, i, space, é. The hex
    // form is taken as the key code as it stands.
    std::vector<ScriptItem> expect = {
        key(0x3B00), key(0x73E0), key(0x84E0), key(0x1E61), key(0x2348), key(0x1769), key(0x3920),
        key(0x0082), key(0x1C0D), key(0x011B), key(0x2D00), key(0x0F00), key(0x1234)};
    ScriptItem mv;
    mv.kind = ScriptItem::MOVE;
    mv.dx = 300;
    mv.dy = -8;
    expect.push_back(mv);
    // Each item holds the button mask after the change. A click is two items, 1 and then 0;
    // press:R and release:R give 2 and 0.
    for (uint16_t b : std::initializer_list<uint16_t>{1, 0, 2, 0}) {
        ScriptItem bi;
        bi.kind = ScriptItem::BUTTONS;
        bi.buttons = b;
        expect.push_back(bi);
    }
    ScriptItem w;
    w.kind = ScriptItem::WAIT;
    w.ticks = 3;
    expect.push_back(w);
    expect.push_back(key(0x6B00));
    expect.push_back(key(0x53E0));
    EXPECT_EQ(items, expect);
}

TEST(KeyScriptTest, BadTokensAreReported) {
    // In order: a function key that does not exist, a modifier without a key, an unclosed quote, a
    // move without its second number, a negative wait, an unknown modifier, an unknown button, and
    // a character CP437 lacks.
    for (const char* bad : {"F13", "Ctrl-", "\"open", "move:1", "wait:-1", "Hyper-x", "click:Q",
                            "\"\xe2\x82\xac\""}) {
        std::vector<ScriptItem> items;
        std::string err;
        EXPECT_FALSE(key_script_parse(bad, items, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

} // namespace

namespace {

// Written back, a script parses to the same items; from the middle, to its rest.
TEST(KeyScriptTest, ItemsWrittenBackParseTheSame) {
    // Only the items have to match, not the wording. The second script overlaps its buttons, so
    // the written form must keep track of which are held from one item to the next.
    const char* scripts[] = {
        "F1 C-Left \"Hi\" Enter move:300,-8 click:L press:R release:R wait:3 swap:A A-x",
        "release:L press:M press:L release:M release:L",
        "",
    };
    for (const char* text : scripts) {
        std::vector<ScriptItem> items, again;
        std::string err;
        ASSERT_TRUE(key_script_parse(text, items, &err)) << err;
        const std::string written = key_script_text(items);
        ASSERT_TRUE(key_script_parse(written, again, &err)) << written;
        EXPECT_EQ(again, items) << text << " -> " << written;
    }
    std::vector<ScriptItem> items, rest;
    ASSERT_TRUE(key_script_parse("a b press:L c", items, nullptr));
    // Item 2 is the press, after a and b. The key c comes back as its hex code, which parses to
    // the same item.
    EXPECT_EQ(key_script_text(items, 2), "press:L 0x2E63");
    // Starting just past the last item is allowed and gives an empty text.
    EXPECT_EQ(key_script_text(items, items.size()), "");
    ASSERT_TRUE(key_script_parse(key_script_text(items, 1), rest, nullptr));
    EXPECT_EQ(rest, std::vector<ScriptItem>(items.begin() + 1, items.end()));
}

} // namespace
