// Keyboard layer against the emulated BIOS keyboard and mouse driver.
#include "support/machine_fixture.h"

#include "platform/host/keydecoder.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "screen/kbd.h"
#include "screen/mkey.h"

#include <atomic>
#include <vector>

namespace {

using KbdTest = MachineTest;

void type(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys)
        kbd_host_push(k);
}

// The decoder's code for one key: from its key tables, or from the bytes a terminal sends.
uint16_t decoded(std::string_view bytes) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    for (char c : bytes)
        d.feed(static_cast<uint8_t>(c), 0, out);
    d.timeout(1000, out);
    return out.size() == 1 && out[0].kind == InputEvent::KEY ? out[0].key : 0;
}

TEST_F(KbdTest, EveryNamedKeyIsTheDecodersCodeForThatKey) {
    struct Case {
        const char* name;
        KeyCode constant;
        uint16_t decoder; // the terminal's key as the decoder gives it to the BIOS
        bool enhanced_only;
    };
    const Case cases[] = {
        {"Enter", KEY_ENTER, key_code_char(0x0D, 0), false},
        {"Escape", KEY_ESCAPE, decoded("\x1b"), false},
        {"Space", KEY_SPACE, key_code_char(' ', 0), false},
        {"Tab", KEY_TAB, decoded("\t"), false},
        {"Shift-Tab", KEY_SHIFT_TAB, decoded("\x1b[Z"), false},
        {"Backspace", KEY_BACKSPACE, key_code_char(0x08, 0), false},
        {"Ctrl-Backspace", KEY_CTRL_BACKSPACE, key_code_char(0x7F, 0), false},
        {"Ctrl-C", KEY_CTRL_C, key_code_char('c', MOD_CTRL), false},
        {"F1", KEY_F1, key_code_named(NK_F1, 0), false},
        {"F2", KEY_F2, key_code_named(NK_F2, 0), false},
        {"F3", KEY_F3, key_code_named(NK_F3, 0), false},
        {"F4", KEY_F4, key_code_named(NK_F4, 0), false},
        {"F5", KEY_F5, key_code_named(NK_F5, 0), false},
        {"F6", KEY_F6, key_code_named(NK_F6, 0), false},
        {"F7", KEY_F7, key_code_named(NK_F7, 0), false},
        {"F8", KEY_F8, key_code_named(NK_F8, 0), false},
        {"F9", KEY_F9, key_code_named(NK_F9, 0), false},
        {"F10", KEY_F10, key_code_named(NK_F10, 0), false},
        {"F11", KEY_F11, key_code_named(NK_F11, 0), true},
        {"F12", KEY_F12, key_code_named(NK_F12, 0), true},
        {"Home", KEY_HOME, key_code_named(NK_HOME, 0), false},
        {"Up", KEY_UP, key_code_named(NK_UP, 0), false},
        {"PgUp", KEY_PGUP, key_code_named(NK_PGUP, 0), false},
        {"Left", KEY_LEFT, key_code_named(NK_LEFT, 0), false},
        {"Right", KEY_RIGHT, key_code_named(NK_RIGHT, 0), false},
        {"End", KEY_END, key_code_named(NK_END, 0), false},
        {"Down", KEY_DOWN, key_code_named(NK_DOWN, 0), false},
        {"PgDn", KEY_PGDN, key_code_named(NK_PGDN, 0), false},
        {"Ins", KEY_INS, key_code_named(NK_INS, 0), false},
        {"Del", KEY_DEL, key_code_named(NK_DEL, 0), false},
        {"Ctrl-Left", KEY_CTRL_LEFT, key_code_named(NK_LEFT, MOD_CTRL), false},
        {"Ctrl-Right", KEY_CTRL_RIGHT, key_code_named(NK_RIGHT, MOD_CTRL), false},
        {"Ctrl-End", KEY_CTRL_END, key_code_named(NK_END, MOD_CTRL), false},
        {"Ctrl-PgDn", KEY_CTRL_PGDN, key_code_named(NK_PGDN, MOD_CTRL), false},
        {"Ctrl-Home", KEY_CTRL_HOME, key_code_named(NK_HOME, MOD_CTRL), false},
        {"Ctrl-PgUp", KEY_CTRL_PGUP, key_code_named(NK_PGUP, MOD_CTRL), false},
        {"Ctrl-F9", KEY_CTRL_F9, key_code_named(NK_F9, MOD_CTRL), false},
        {"Ctrl-Up", KEY_CTRL_UP, key_code_named(NK_UP, MOD_CTRL), true},
        {"Ctrl-Down", KEY_CTRL_DOWN, key_code_named(NK_DOWN, MOD_CTRL), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.decoder, 0);
        // The separate cursor keys carry E0h where the program side has 00h.
        const uint16_t folded = (c.decoder & 0xFF) == 0xE0 ? c.decoder & 0xFF00 : c.decoder;
        EXPECT_EQ(folded, c.constant);
        // And through the BIOS: the standard services give the constant itself.
        kbd_host_push(c.decoder);
        const uint16_t got = bios_keyboard(c.enhanced_only ? 0x10 : 0x00);
        EXPECT_EQ((got & 0xFF) == 0xE0 ? got & 0xFF00 : got, c.constant);
        if (c.enhanced_only) {
            kbd_host_push(c.decoder);
            bool none = false;
            bios_keyboard(0x01, &none);
            EXPECT_TRUE(none) << "the standard services do not report it";
        }
    }
}

TEST_F(KbdTest, EnhancedServicesAreDetectedByModel) {
    struct Case {
        const char* model;
        int16_t result;
    };
    for (const Case& c : {Case{"FC", 1}, Case{"F8", 1}, Case{"FE", 0}, Case{"FF", 0}}) {
        boot("3", "off", c.model);
        EXPECT_EQ(kbd_detect_enhanced(), c.result) << c.model;
        EXPECT_EQ(enhanced_kbd, c.result == 1) << c.model;
        EXPECT_EQ(mem_peek(0x40, 0x17) & 0x80, 0) << "flag byte left as it was";
    }
}

TEST_F(KbdTest, OldBiosWhoseFlagsMatchByChanceIsNotTakenForEnhanced) {
    boot("3", "off", "FE");
    // Without function 12h the BIOS leaves AX = 1200h: AL 00h equals flags 00h the first time.
    EXPECT_EQ(static_cast<uint8_t>(bios_keyboard(0x12)), mem_peek(0x40, 0x17));
    EXPECT_EQ(kbd_detect_enhanced(), 0);
}

TEST_F(KbdTest, SeparateCursorKeysByService) {
    // Up as the 101-key keyboard stores it: 48E0h.
    type({0x48E0, 0x48E0, 0x48E0});
    EXPECT_EQ(kbd_get(), KEY_UP); // standard services fold E0h
    kbd_detect_enhanced();
    EXPECT_EQ(kbd_get(), 0x48E0); // enhanced: as the BIOS gave it
    uint8_t ch = 0xAA;
    EXPECT_EQ(kbd_read(&ch), 0);
    EXPECT_EQ(ch, 0x48);
}

TEST_F(KbdTest, StandardServicesSkipKeysOfTheEnhancedKeyboardOnly) {
    type({0x8DE0, 0x1E61}); // Ctrl-Up, then 'a'
    EXPECT_EQ(kbd_get(), 0x1E61);
    kbd_detect_enhanced();
    type({0x8DE0});
    EXPECT_EQ(kbd_get(), 0x8DE0);
}

// The stop key runs its handler wherever a key is read and is not delivered; inside the handler
// it is an ordinary key, and after the handler returns the wait goes on for the next key.
int g_stops = 0;
KeyCode g_inside = 0;
TEST_F(KbdTest, StopKeyRunsItsHandlerInsteadOfBeingDelivered) {
    g_stops = 0;
    g_inside = 0;
    kbd_set_stop_key(KEY_CTRL_F9, [] {
        // The first time a dialog of the handler reads a key too.
        if (++g_stops == 1) g_inside = kbd_get();
    });
    type({KEY_CTRL_F9, KEY_CTRL_F9, 0x1E61, KEY_CTRL_F9, 0x3062});
    EXPECT_EQ(kbd_get(), 0x1E61);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_inside, KEY_CTRL_F9);
    uint8_t ch = 0;
    EXPECT_EQ(kbd_read(&ch), 1);
    EXPECT_EQ(ch, 'b');
    EXPECT_EQ(g_stops, 2);
    // Without a handler it is a key as any other.
    kbd_set_stop_key(KEY_CTRL_F9, nullptr);
    type({KEY_CTRL_F9});
    EXPECT_EQ(kbd_get(), KEY_CTRL_F9);
    EXPECT_EQ(g_stops, 2);
}

TEST_F(KbdTest, CtrlCIsNeverDelivered) {
    type({KEY_CTRL_C, KEY_CTRL_C, 0x1E61});
    EXPECT_EQ(kbd_ready(), 1);        // answers for the key behind it...
    EXPECT_EQ(kbd_host_pending(), 1); // ...and the Ctrl-Cs are gone
    EXPECT_EQ(kbd_get(), 0x1E61);
    type({KEY_CTRL_C});
    EXPECT_EQ(kbd_ready(), 0);
    EXPECT_EQ(kbd_get_if_ready(), -1);
}

TEST_F(KbdTest, ReadPollAndSets) {
    type({0x1559, KEY_F1, 0x1559});
    uint8_t ch = 0, scan = 0;
    EXPECT_EQ(kbd_poll(&ch, &scan), 1);
    EXPECT_EQ(ch, 'Y');
    EXPECT_EQ(scan, 0x15);
    EXPECT_EQ(kbd_host_pending(), 3); // poll leaves the key
    EXPECT_EQ(kbd_read_in("Yy"), 'Y');
    EXPECT_EQ(kbd_read_in("Yy"), 0); // F1 is consumed and answers 0
    EXPECT_EQ(kbd_host_pending(), 1);
    EXPECT_EQ(kbd_read(&ch), 1);
    EXPECT_EQ(ch, 'Y');
    EXPECT_EQ(kbd_poll(&ch, &scan), 0);
    EXPECT_EQ(kbd_char_in('x', "abc"), 0);
    EXPECT_EQ(kbd_char_in('b', "abc"), 'b');
    EXPECT_EQ(kbd_char_in(0, "abc"), 0);
}

TEST_F(KbdTest, FlushDropsWaitingKeysAndGetReturnsTheNext) {
    type({0x1E61, 0x3062, 0x2E63});
    kbd_flush();
    EXPECT_EQ(kbd_host_pending(), 0);
    type({0x1E61});
    EXPECT_EQ(kbd_get_if_ready(), 0x1E61);
    // Scripted keys are typed only while the program waits, so flushing the type-ahead key
    // leaves the scripted one for the get.
    setenv("TVFC_KEYS", "b", 1);
    machine_reset();
    type({0x2E63});
    EXPECT_EQ(kbd_flush_get(), 0x3062);
}

TEST_F(KbdTest, BiosCallsMapTheServiceFamily) {
    type({0x48E0});
    EXPECT_EQ(kbd_bios(1), 0x4800);    // standard check: E0h folded, key left waiting
    EXPECT_EQ(kbd_bios(0x11), 0x48E0); // a number above 2 goes to the BIOS as it is
    kbd_detect_enhanced();
    EXPECT_EQ(kbd_bios(1), 0x48E0);
    EXPECT_EQ(kbd_bios(0), 0x48E0);
    EXPECT_EQ(kbd_bios(1), 0); // nothing waits
}

TEST_F(KbdTest, ShiftStateAndInsertFlag) {
    EXPECT_EQ(kbd_shift_state(2, 0x80), 0);
    type({0x5200});
    EXPECT_EQ(kbd_shift_state(2, 0x80), 0x80); // the Insert key toggles Insert active
    EXPECT_EQ(kbd_get(), KEY_INS);
}

TEST_F(KbdTest, BlankedScreenAnswersNotReadyAndDropsTheWakingKey) {
    static int repaints;
    repaints = 0;
    kbd_set_clock_hooks({nullptr, [] { return true; }, [] { ++repaints; }});
    kbd_set_screen_blanked(true);
    type({0x1E61, 0x3062});
    EXPECT_EQ(kbd_ready(), 0);
    EXPECT_EQ(kbd_get(), 0x3062);
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(kbd_screen_blanked());
    kbd_set_clock_hooks({});
}

TEST_F(KbdTest, IdleTicksResetByEveryKey) {
    kbd_set_idle_ticks(500);
    type({0x1E61});
    kbd_get();
    EXPECT_EQ(kbd_idle_ticks(), 0u);
}

using MouseKeysTest = MachineTest;

TEST_F(MouseKeysTest, NoDriverMeansMinusOneThenMinusTwo) {
    EXPECT_EQ(mkey_get(), -1);
    EXPECT_EQ(mkey_get(), -2);
    EXPECT_EQ(mkey_peek(), -2);
    type({0x1E61});
    EXPECT_EQ(kbd_get(), 0x1E61); // the keyboard works as without a mouse
}

TEST_F(MouseKeysTest, VectorAtIretOrOffsetZeroIsNoDriver) {
    boot("3", "3");
    EXPECT_EQ(msdrv_present(), 1);
    VectorAddr driver = int_get_vector(0x33);
    int_set_vector(0x33, int_bios_iret());
    EXPECT_EQ(msdrv_present(), 0);
    int_set_vector(0x33, VectorAddr{0x1234, 0});
    EXPECT_EQ(msdrv_present(), 0);
    int_set_vector(0x33, driver);
    EXPECT_EQ(msdrv_present(), 1);
}

struct MouseFixture : MachineTest {
    void SetUp() override {
        boot("3", "3");
        ASSERT_EQ(mkey_poll(), 0);
        mouse_host_buttons(0); // the driver's start counts every button as held: release
        mkey_poll();
    }
    std::vector<int32_t> drain() {
        std::vector<int32_t> keys;
        for (int32_t k; (k = mkey_get()) > 0;)
            keys.push_back(k);
        return keys;
    }
};

TEST_F(MouseFixture, FirstPollCentresThePointer) {
    uint16_t b;
    int16_t x, y;
    msdrv_state(&b, &x, &y);
    EXPECT_EQ(x, 288);
    EXPECT_EQ(y, 104);
    EXPECT_EQ(mkey_get(), 0);
}

TEST_F(MouseFixture, ThreeHundredUnitsRightGiveTwoRightsThenRecentre) {
    mouse_host_move(300, 0);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_RIGHT, KEY_RIGHT}));
    uint16_t b;
    int16_t x, y;
    msdrv_state(&b, &x, &y);
    EXPECT_EQ(x, 192 + 588 % 192);
    EXPECT_EQ(y, 104);
    mouse_host_move(-20, 0); // one cell boundary back
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_LEFT}));
}

TEST_F(MouseFixture, MovingUpPastTheTopRecentres) {
    mouse_host_move(0, -9); // y 95: one unit below 96
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_UP}));
    mouse_host_move(0, -80); // y 15: rows 4, 3, 2, 1, 0
    EXPECT_EQ(drain(), (std::vector<int32_t>(5, KEY_UP)));
    uint16_t b;
    int16_t x, y;
    msdrv_state(&b, &x, &y);
    EXPECT_EQ(y, 96 + 15);
    mouse_host_move(0, 5); // 116: row 7
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_DOWN}));
}

TEST_F(MouseFixture, HorizontalKeysComeBeforeVerticalThenButtons) {
    mouse_host_move(-100, 20);
    mouse_host_buttons(1 | 2);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_LEFT, KEY_DOWN, KEY_ENTER, KEY_ESCAPE}));
    mouse_host_buttons(0); // releases give nothing
    EXPECT_EQ(drain(), std::vector<int32_t>{});
}

TEST_F(MouseFixture, MiddleButtonIsSpaceOnlyWithThreeButtons) {
    mouse_host_buttons(4);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_SPACE}));
    mouse_host_buttons(0);
    mkey_get();
    boot("3", "2");
    ASSERT_EQ(mkey_poll(), 0);
    mouse_host_buttons(0);
    mkey_poll();
    mouse_host_buttons(4 | 2);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_ESCAPE}));
}

TEST_F(MouseFixture, QueueHoldsTwentyFourKeys) {
    for (int i = 0; i < 40; ++i) {
        mouse_host_move(0, 16);
        mkey_poll();
        mouse_host_move(0, -16);
        mkey_poll();
    }
    EXPECT_EQ(drain().size(), 24u);
    mouse_host_move(-192, 0);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_LEFT})); // room again
}

TEST_F(MouseFixture, ButtonHeldAtStartGivesNoKeyUntilPressedAgain) {
    boot("3", "3");
    mouse_host_buttons(1);
    ASSERT_EQ(mkey_poll(), 0);
    EXPECT_EQ(drain(), std::vector<int32_t>{});
    mouse_host_buttons(0);
    EXPECT_EQ(drain(), std::vector<int32_t>{});
    mouse_host_buttons(1);
    EXPECT_EQ(drain(), (std::vector<int32_t>{KEY_ENTER}));
}

TEST_F(MouseFixture, MouseKeysComeBeforeBiosKeys) {
    type({0x1E61});
    mouse_host_buttons(1);
    EXPECT_EQ(kbd_ready(), 1);
    uint8_t ch, scan;
    EXPECT_EQ(kbd_poll(&ch, &scan), 1);
    EXPECT_EQ(scan, 0x1C);
    EXPECT_EQ(kbd_get(), KEY_ENTER);
    EXPECT_EQ(kbd_get(), 0x1E61);
}

// A timer handler that comes in while the main program is inside the keyboard layer is refused
// and acts as if no key waited, although a mouse button is down.
std::atomic<int> g_probe_stage{0};
std::atomic<int> g_probe_answer{-9};

void probe_tick() {
    if (g_probe_stage != 1) return;
    uint16_t b = 0;
    int16_t x, y;
    msdrv_state(&b, &x, &y);
    if (!(b & 1)) return; // the script presses the button only while the main program waits
    g_probe_answer = kbd_ready();
    kbd_host_push(0x1E61); // lets the main program go on
    g_probe_stage = 2;
}

TEST_F(MouseFixture, TimerHandlerIsRefusedWhileTheMainProgramIsInside) {
    setenv("TVFC_KEYS", "press:L wait:60", 1);
    machine_reset();
    ASSERT_EQ(mkey_poll(), 0);
    mouse_host_buttons(0);
    mkey_poll();
    const VectorAddr old = int_get_vector(0x1C);
    g_probe_stage = 1;
    int_set_vector(0x1C, int_handler_address(probe_tick));
    EXPECT_EQ(kbd_bios(0), 0x1E61); // waits inside the layer until the handler typed
    int_set_vector(0x1C, old);
    int_stop_timer();
    EXPECT_EQ(g_probe_stage, 2);
    EXPECT_EQ(g_probe_answer, 0);
    EXPECT_EQ(kbd_ready(), 1); // outside, the held button is seen
    EXPECT_EQ(kbd_get(), KEY_ENTER);
}

TEST_F(MouseFixture, ReinitStartsTheDecisionAgain) {
    mouse_host_move(300, 0);
    EXPECT_EQ(mkey_reinit(), 0);
    EXPECT_EQ(mkey_get(), 0); // queue emptied, pointer centred again
    boot("3", "3");
    EXPECT_EQ(mkey_reinit(), -1); // never polled
}

} // namespace
