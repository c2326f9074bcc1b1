// Keyboard layer over the BIOS services and the mouse translator.
#include "screen/kbd.h"

#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "screen/cursor.h"
#include "screen/mkey.h"

#include <cstring>

namespace {

// What this module writes (the clock's hooks, installed once, outlive a reset). The wait flag is
// read by the clock's timer thread, so it is an atomic of its own beside the record.
struct KbdState {
    bool enhanced = false;
    bool busy = false; // guarded by the interrupt lock
    KeyCode stop_key = 0;
    void (*stop_handler)() = nullptr;
    bool in_stop = false;
};
constinit KbdState g_kbd;
std::atomic<bool> g_in_key_wait{false};
std::atomic<bool> g_screen_blanked{false};
std::atomic<uint32_t> g_idle_ticks{0};

KbdClockHooks g_hooks;

void reset_kbd() {
    g_kbd = KbdState{};
    g_in_key_wait = false;
    g_screen_blanked = false;
    g_idle_ticks = 0;
}

// Runs the stop handler once at a time; an exception thrown through it (a test's exit) clears
// the mark too.
void run_stop_handler() {
    struct Mark {
        Mark() { g_kbd.in_stop = true; }
        ~Mark() { g_kbd.in_stop = false; }
    } mark;
    g_kbd.stop_handler();
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_kbd), true);

// The busy flag. Taking the interrupt lock first makes the main program wait while a timer
// handler is inside this layer, so only a handler that interrupts the main program is refused.
bool enter() {
    InterruptsOff off;
    if (g_kbd.busy) return false;
    g_kbd.busy = true;
    return true;
}

void leave() {
    InterruptsOff off;
    g_kbd.busy = false;
}

// Holds the busy flag for a scope. Only a successful enter is undone; otherwise a refused caller
// would release the flag of the one it interrupted. Scopes must not be nested, since the inner one
// would be refused.
struct Busy {
    bool ok = enter();
    ~Busy() {
        if (ok) leave();
    }
};

uint8_t service(uint8_t function) {
    return (g_kbd.enhanced && function <= 2) ? static_cast<uint8_t>(function + 0x10) : function;
}

// BIOS key check (01h or 11h) without the busy flag: 0 or the waiting key.
uint16_t bios_check(uint8_t function) {
    bool zf = true;
    uint16_t k = bios_keyboard(function, &zf);
    // The zero flag tells whether a key waits, so the returned register counts only when it is
    // clear.
    return zf ? 0 : k;
}

uint16_t bios_check() {
    return bios_check(service(1));
}

int32_t mouse_peek() {
    Busy b;
    return b.ok ? mkey_peek() : 0;
}

} // namespace

const bool& enhanced_kbd = g_kbd.enhanced;
const std::atomic<bool>& in_key_wait = g_in_key_wait;

bool kbd_screen_blanked() {
    return g_screen_blanked;
}
void kbd_set_screen_blanked(bool blanked) {
    g_screen_blanked = blanked;
}
uint32_t kbd_idle_ticks() {
    return g_idle_ticks;
}
void kbd_set_idle_ticks(uint32_t ticks) {
    g_idle_ticks = ticks;
}
void kbd_count_idle_tick() {
    ++g_idle_ticks;
}

void kbd_set_clock_hooks(KbdClockHooks hooks) {
    g_hooks = hooks;
}

int16_t kbd_detect_enhanced() {
    uint8_t al = static_cast<uint8_t>(bios_keyboard(0x12));
    if (al != mem_peek(0x40, BDA_KBD_FLAGS)) return 0;
    const uint8_t flags = mem_peek(0x40, BDA_KBD_FLAGS);
    mem_poke(0x40, BDA_KBD_FLAGS, static_cast<uint8_t>(flags ^ 0x80));
    al = static_cast<uint8_t>(bios_keyboard(0x12));
    const bool same = al == mem_peek(0x40, BDA_KBD_FLAGS);
    mem_poke(0x40, BDA_KBD_FLAGS, flags);
    if (!same) return 0;
    g_kbd.enhanced = true;
    return 1;
}

void kbd_set_stop_key(KeyCode key, void (*handler)()) {
    g_kbd.stop_key = key;
    g_kbd.stop_handler = handler;
}

uint16_t kbd_bios(uint8_t function) {
    Busy b;
    // A refused call looks like "no key" or "no shift flags" to the caller.
    if (!b.ok) return 0;
    const uint8_t f = service(function);
    if (f == 0x01 || f == 0x11) return bios_check(f);
    return bios_keyboard(f);
}

int16_t kbd_key_waiting() {
    for (;;) {
        if (mouse_peek() > 0) return 1;
        Busy b;
        if (!b.ok) return 0;
        const uint16_t k = bios_check();
        if (k == 0) return 0;
        if (key_char(k) != CH_CTRL_C) return 1;
        bios_keyboard(service(0)); // a Ctrl-C is never delivered
    }
}

KeyCode kbd_get() {
    for (;;) {
        g_in_key_wait = true;
        while (!kbd_key_waiting())
            dos_idle();
        KeyCode key = 0;
        {
            Busy b;
            int32_t m = b.ok ? mkey_get() : 0;
            if (m > 0)
                key = static_cast<KeyCode>(m);
            else if (b.ok)
                key = bios_keyboard(service(0));
        }
        if (key == 0) { // refused (only a timer handler can be): try again
            g_in_key_wait = false;
            continue;
        }
        g_idle_ticks = 0;
        if (g_hooks.refresh) g_hooks.refresh();
        if (g_screen_blanked && g_hooks.blanking_active && g_hooks.blanking_active()) {
            // The key that wakes the screen is not delivered.
            g_screen_blanked = false;
            if (g_hooks.repaint_all) g_hooks.repaint_all();
            cursor_restore();
            g_in_key_wait = false;
            continue;
        }
        g_in_key_wait = false;
        if (key_char(key) == CH_CTRL_C) continue;
        if (g_kbd.stop_handler && key == g_kbd.stop_key && !g_kbd.in_stop) {
            run_stop_handler();
            continue;
        }
        return key;
    }
}

int16_t kbd_read(uint8_t* out) {
    const KeyCode k = kbd_get();
    const uint8_t ch = key_char(k);
    const bool has_char = ch != CH_NONE && !(g_kbd.enhanced && ch == CH_ENHANCED);
    if (out) *out = has_char ? ch : key_scan(k);
    return has_char ? 1 : 0;
}

int16_t kbd_ready() {
    if (g_screen_blanked) return 0;
    return kbd_key_waiting();
}

void kbd_flush() {
    while (kbd_ready() == 1)
        kbd_get();
}

KeyCode kbd_flush_get() {
    kbd_flush();
    return kbd_get();
}

// The wider return type keeps -1 apart from every 16-bit key code.
int32_t kbd_get_if_ready() {
    return kbd_ready() == 1 ? kbd_get() : -1;
}

int16_t kbd_poll(uint8_t* ch, uint8_t* scan) {
    uint16_t k = 0;
    {
        Busy b;
        if (!b.ok) return 0;
        int32_t m = mkey_peek();
        if (m > 0)
            k = static_cast<uint16_t>(m);
        else
            k = bios_check();
    }
    if (k == 0) return 0;
    uint8_t c = key_char(k);
    if (g_kbd.enhanced && c == CH_ENHANCED) c = CH_NONE;
    if (ch) *ch = c;
    if (scan) *scan = key_scan(k);
    return 1;
}

uint8_t kbd_read_in(const char* set) {
    uint8_t c = 0;
    // The key is used up even when it is a scan code or not in the set; both cases give 0.
    if (kbd_read(&c) != 1) return 0;
    return kbd_char_in(c, set);
}

uint8_t kbd_char_in(uint8_t ch, const char* set) {
    // strchr would find the closing NUL for character 0, so that is ruled out first.
    if (ch == 0 || !set) return 0;
    return std::strchr(set, ch) ? ch : 0;
}

uint16_t kbd_shift_state(uint8_t function, uint16_t mask) {
    return kbd_bios(function) & mask;
}
