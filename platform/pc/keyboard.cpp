// BIOS keyboard buffer and services.
#include "platform/pc/keyboard.h"

#include "platform/pc/bios.h"
#include "platform/pc/memory.h"
#include "platform/pc/startup.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

std::mutex g_mutex;
std::deque<uint16_t> g_buffer;
std::atomic<void (*)()> g_pump{nullptr};
std::atomic<void (*)()> g_wait{nullptr};

void reset_keyboard() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_buffer.clear();
    bios_data_area()[BDA_KBD_FLAGS] = 0;
    bios_data_area()[BDA_KBD_FLAGS2] = 0;
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_keyboard), true);

void pump() {
    if (auto p = g_pump.load()) p();
}

// The standard services: E0h becomes 00h; keys beyond the 84-key set (scan above 84h, and
// F0h fillers) are thrown away, as the BIOS does.
bool standard_form(uint16_t key, uint16_t* out) {
    uint8_t ch = static_cast<uint8_t>(key & 0xFF), scan = static_cast<uint8_t>(key >> 8);
    if (scan == 0xE0) { // keypad Enter and slash of the 101-key keyboard
        scan = ch == 0x0D || ch == 0x0A ? 0x1C : 0x35;
        *out = static_cast<uint16_t>((scan << 8) | ch);
        return true;
    }
    if (scan > 0x84) return false;
    if (ch == 0xF0 && scan != 0) return false;
    if (ch == 0xE0 && scan != 0) ch = 0;
    *out = static_cast<uint16_t>((scan << 8) | ch);
    return true;
}

uint16_t enhanced_form(uint16_t key) {
    if ((key >> 8) == 0xE0) return key; // keypad Enter E00Dh stays as it is
    if ((key & 0xFF) == 0xF0 && (key >> 8) != 0) return key & 0xFF00;
    return key;
}

// Looks at the head of the buffer in the form of the given service family; drops keys the
// standard family cannot report. Caller holds g_mutex.
bool head_locked(bool enhanced, uint16_t* out) {
    while (!g_buffer.empty()) {
        uint16_t k = g_buffer.front();
        if (enhanced) {
            *out = enhanced_form(k);
            return true;
        }
        if (standard_form(k, out)) return true;
        g_buffer.pop_front();
    }
    return false;
}

uint16_t shift_flags() {
    return bios_data_area()[BDA_KBD_FLAGS];
}

} // namespace

bool bios_has_enhanced_keyboard() {
    uint8_t m = plat_profile().model_byte;
    return !(m == 0xFF || m == 0xFE || m == 0xFD || m == 0xFB);
}

uint16_t bios_keyboard(uint8_t function, bool* zero_flag) {
    pc_console_attach(); // the first BIOS call brings up the console, as the machine starts
    const bool enhanced_fn = function >= 0x10 && function <= 0x12;
    if (enhanced_fn && !bios_has_enhanced_keyboard()) {
        if (zero_flag) *zero_flag = false;
        return static_cast<uint16_t>(function << 8);
    }
    switch (function) {
    case 0x00:
    case 0x10:
        for (;;) {
            pump();
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                uint16_t k;
                if (head_locked(enhanced_fn, &k)) {
                    g_buffer.pop_front();
                    return k;
                }
            }
            if (auto w = g_wait.load()) w();
        }
    case 0x01:
    case 0x11: {
        pump();
        std::lock_guard<std::mutex> lock(g_mutex);
        uint16_t k;
        bool have = head_locked(enhanced_fn, &k);
        if (zero_flag) *zero_flag = !have;
        return have ? k : 0;
    }
    case 0x02:
        return shift_flags();
    case 0x12: {
        const uint8_t* bda = bios_data_area();
        // AH: Sys Req, Caps, Num and Scroll held, right Alt/Ctrl, left Alt/Ctrl. The emulated
        // keyboard reports the held states it knows from the low flag byte.
        uint8_t ah =
            static_cast<uint8_t>((bda[BDA_KBD_FLAGS2] & 0x73) | ((bda[BDA_KBD_FLAGS] >> 2) & 0x03));
        return static_cast<uint16_t>((ah << 8) | bda[BDA_KBD_FLAGS]);
    }
    case 0x05:
    default:
        if (zero_flag) *zero_flag = false;
        return static_cast<uint16_t>(function << 8);
    }
}

void kbd_host_push(uint16_t key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The Insert key toggles Insert active, as the BIOS does when it stores the key.
    if ((key >> 8) == 0x52 && ((key & 0xFF) == 0 || (key & 0xFF) == 0xE0))
        bios_data_area()[BDA_KBD_FLAGS] ^= 0x80;
    g_buffer.push_back(key);
}

bool bios_keyboard_store(uint16_t key) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_buffer.size() >= 15) return false; // the BIOS buffer holds fifteen keys
    }
    kbd_host_push(key);
    return true;
}

int kbd_host_pending() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_buffer.size());
}

void kbd_host_clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_buffer.clear();
}

void kbd_set_source(KeyboardSource source) {
    g_pump.store(source.pump);
    g_wait.store(source.wait);
}
