// The built-in machine's BIOS: interrupt 10h text video, 16h keyboard, 1Ah clock, 33h mouse
// driver and the small services programs ask for on the way (11h, 12h, 15h, 28h, 2Ah, 2Fh), all
// served by the platform's emulated PC.
#include "platform/vm/vm_internal.h"

#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "platform/pc/video.h"

#include <cstdio>

namespace vm {

namespace {

x86emu_regs_t& regs() {
    return machine().emu->x86;
}

uint8_t bcd(unsigned v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

std::string mode_name(uint8_t mode) {
    char b[48];
    std::snprintf(b, sizeof b, "video mode %02Xh (graphics)", mode);
    return b;
}

bool text_mode(uint8_t mode) {
    return mode <= 3 || mode == 7;
}

// Function 0Ah / 09h without the attribute: characters only, the cells' attributes kept.
void write_chars(uint8_t ch, uint16_t count) {
    uint16_t pos = 0, lines = 0;
    bios_get_cursor(&pos, &lines);
    const int cols = video_columns();
    int at = (pos >> 8) * cols + (pos & 0xFF);
    uint8_t* v = video_memory();
    for (uint16_t i = 0; i < count && at < cols * VIDEO_ROWS; ++i, ++at)
        v[at * 2] = ch;
}

// Function 11h, the character generator: the terminal keeps its own 8 x 16 glyphs, so a font
// is taken as loaded; a smaller one, which would make more than 25 rows, is refused.
void character_generator(x86emu_regs_t& r) {
    switch (r.R_AL) {
    case 0x30: // font information: 8 x 16 characters, 25 rows
        r.R_CX = 16, r.R_DL = VIDEO_ROWS - 1;
        return;
    case 0x00: // a font of the program's own, or the 8 x 16 one: the terminal's glyphs
    case 0x04:
    case 0x10:
    case 0x14:
        return;
    default: { // the 8 x 8 and 8 x 14 fonts make 28, 43 or 50 rows
        char b[64];
        std::snprintf(b, sizeof b, "more than 25 text rows (interrupt 10h function 11%02Xh)",
                      r.R_AL);
        refuse(b);
        return;
    }
    }
}

// Function 13h, write string: AL bit 0 moves the cursor, bit 1 has attributes inline.
void write_string(x86emu_regs_t& r) {
    uint16_t pos = 0, lines = 0;
    bios_get_cursor(&pos, &lines);
    bios_set_cursor_pos(r.R_DH, r.R_DL);
    uint32_t a = lin(r.R_ES, r.R_BP);
    const bool inline_attr = r.R_AL & 2;
    for (uint16_t i = 0; i < r.R_CX; ++i) {
        const uint8_t c = peek(a++);
        uint8_t attr = r.R_BL;
        if (inline_attr) attr = peek(a++);
        if (c == '\r' || c == '\n' || c == 7 || c == 8) {
            con_out(c);
            continue;
        }
        bios_write_char_attr(c, attr, 1);
        con_out(c);
    }
    if (!(r.R_AL & 1))
        bios_set_cursor_pos(static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos));
}

} // namespace

bool serve_video() {
    x86emu_regs_t& r = regs();
    switch (r.R_AH) {
    case 0x00: {
        const uint8_t mode = r.R_AL & 0x7F;
        if (!text_mode(mode)) {
            refuse(mode_name(mode));
            return true;
        }
        bios_set_video_mode(mode);
        video_map_for_mode();
        return true;
    }
    case 0x01:
        bios_set_cursor_lines(r.R_CX);
        return true;
    case 0x02:
        if (r.R_BH == 0) bios_set_cursor_pos(r.R_DH, r.R_DL);
        return true;
    case 0x03: {
        uint16_t pos = 0, lines = 0;
        bios_get_cursor(&pos, &lines);
        if (r.R_BH != 0) pos = 0;
        r.R_DX = pos, r.R_CX = lines;
        return true;
    }
    case 0x05: // display page: only page 0 is shown
        if (r.R_AL != 0) {
            refuse("display page " + std::to_string(r.R_AL) + " (interrupt 10h function 05h)");
        }
        return true;
    case 0x06:
        bios_scroll_up(r.R_AL, r.R_BH, r.R_CH, r.R_CL, r.R_DH, r.R_DL);
        return true;
    case 0x07:
        bios_scroll_down(r.R_AL, r.R_BH, r.R_CH, r.R_CL, r.R_DH, r.R_DL);
        return true;
    case 0x08:
        r.R_AX = bios_read_char_attr();
        return true;
    case 0x09:
        bios_write_char_attr(r.R_AL, r.R_BL, r.R_CX);
        return true;
    case 0x0A:
        write_chars(r.R_AL, r.R_CX);
        return true;
    case 0x0B: // CGA border and palette: the terminal keeps its own
        return true;
    case 0x0E:
        con_out(r.R_AL);
        return true;
    case 0x0F:
        r.R_AX = bios_get_video_mode();
        r.R_BH = 0;
        return true;
    case 0x10: // palette and colour registers: the terminal keeps its own colours
        return true;
    case 0x11:
        character_generator(r);
        return true;
    case 0x12:
        if (r.R_BL == 0x10) { // EGA information: colour, 256 KB
            r.R_BH = video_segment() == 0xB000 ? 1 : 0;
            r.R_BL = 3, r.R_CX = 0;
            return true;
        }
        return false;
    case 0x13:
        write_string(r);
        return true;
    case 0x1A: // display combination
        if (r.R_AL != 0) return false;
        r.R_AL = 0x1A;
        r.R_BX = video_segment() == 0xB000 ? 0x0007 : 0x0008;
        return true;
    case 0x0C: // pixels: graphics only
    case 0x0D:
        refuse(std::string("drawing pixels (interrupt 10h function ") +
               (r.R_AH == 0x0C ? "0Ch" : "0Dh") + ")");
        return true;
    case 0x4F: // VESA: not there, so the program keeps to text
        r.R_AX = 0x0100;
        return true;
    default:
        // What an older video BIOS does not have it leaves alone: the registers unchanged
        // tell the program so (state information 1Bh, the later EGA and VGA calls).
        return r.R_AH >= 0x14;
    }
}

bool serve_keyboard() {
    x86emu_regs_t& r = regs();
    const uint8_t f = r.R_AH;
    switch (f) {
    case 0x00:
    case 0x10:
        before_key_wait();
        r.R_AX = bios_keyboard(f);
        machine().flush_soon = true;
        return true;
    case 0x01:
    case 0x11: {
        bool zero = true;
        r.R_AX = bios_keyboard(f, &zero);
        set_zero(zero);
        if (zero) machine().flush_soon = true; // polling: the program waits, show its screen
        return true;
    }
    case 0x02:
    case 0x12:
        r.R_AX = bios_keyboard(f);
        return true;
    case 0x03: // typematic rate: the terminal's own
        return true;
    case 0x05:
        r.R_AL = bios_keyboard_store(r.R_CX) ? 0 : 1;
        return true;
    default:
        // Functions the BIOS does not have return AX unchanged, as an old BIOS does.
        r.R_AX = bios_keyboard(f);
        return true;
    }
}

bool serve_clock() {
    x86emu_regs_t& r = regs();
    const PcDateTime now = pc_clock_now();
    switch (r.R_AH) {
    case 0x00: {
        bool midnight = false;
        const uint32_t t = bios_get_ticks(&midnight);
        r.R_CX = static_cast<uint16_t>(t >> 16), r.R_DX = static_cast<uint16_t>(t);
        r.R_AL = midnight ? 1 : 0;
        return true;
    }
    case 0x02:
        r.R_CH = bcd(now.hour), r.R_CL = bcd(now.minute), r.R_DH = bcd(now.second), r.R_DL = 0;
        set_carry(false);
        return true;
    case 0x04:
        r.R_CH = bcd(now.year / 100), r.R_CL = bcd(now.year % 100);
        r.R_DH = bcd(now.month), r.R_DL = bcd(now.day);
        set_carry(false);
        return true;
    case 0x01: // setting the clock: the host's clock is not the program's to set
    case 0x03:
    case 0x05:
        set_carry(true);
        return true;
    default:
        return false;
    }
}

bool serve_mouse() {
    x86emu_regs_t& r = regs();
    switch (r.R_AX) {
    case 0x00: {
        uint16_t status = 0, buttons = 0;
        msd_reset(&status, &buttons);
        r.R_AX = status, r.R_BX = buttons;
        return true;
    }
    case 0x01:
        msd_show_pointer();
        return true;
    case 0x02:
        msd_hide_pointer();
        return true;
    case 0x03: {
        uint16_t b = 0;
        int16_t x = 0, y = 0;
        msd_get_state(&b, &x, &y);
        r.R_BX = b, r.R_CX = static_cast<uint16_t>(x), r.R_DX = static_cast<uint16_t>(y);
        return true;
    }
    case 0x04:
        msd_set_position(static_cast<int16_t>(r.R_CX), static_cast<int16_t>(r.R_DX));
        return true;
    case 0x07:
        msd_set_x_range(static_cast<int16_t>(r.R_CX), static_cast<int16_t>(r.R_DX));
        return true;
    case 0x08:
        msd_set_y_range(static_cast<int16_t>(r.R_CX), static_cast<int16_t>(r.R_DX));
        return true;
    case 0x0A: // text pointer shape: the terminal shows its own
    case 0x10: // hide in a region: the terminal's pointer stays
    case 0x1A: // sensitivity, display page: accepted
    case 0x1D:
        return true;
    case 0x1B:
        r.R_BX = 50, r.R_CX = 50, r.R_DX = 50;
        return true;
    case 0x1E:
        r.R_BX = 0;
        return true;
    case 0x21: { // software reset
        uint16_t status = 0, buttons = 0;
        msd_reset(&status, &buttons);
        r.R_AX = mouse_buttons_configured() ? 0xFFFF : 0x0021;
        r.R_BX = buttons;
        return true;
    }
    case 0x24: // driver version 6.26, a PS/2 mouse
        if (!mouse_buttons_configured()) return true;
        r.R_BX = 0x0626, r.R_CX = 0x0400;
        return true;
    default:
        if (mouse_buttons_configured() == 0) return true; // no driver: the call does nothing
        {
            char b[48];
            std::snprintf(b, sizeof b, "interrupt 33h function %02Xh (mouse driver)", r.R_AX);
            refuse(b);
        }
        return true;
    }
}

bool serve_misc(uint8_t num) {
    x86emu_regs_t& r = regs();
    switch (num) {
    case 0x11:
        r.R_AX = bios_equipment();
        return true;
    case 0x12:
        r.R_AX = 640;
        return true;
    case 0x15:
        if (r.R_AH == 0x86) { // wait CX:DX microseconds
            const uint32_t us = (uint32_t(r.R_CX) << 16) | r.R_DX;
            pc_wait_ticks(static_cast<uint32_t>(us / (TICK_MS * 1000.0)));
            set_carry(false);
            return true;
        }
        // Anything else an old PC's BIOS does not have either.
        r.R_AH = 0x86;
        set_carry(true);
        return true;
    case 0x28:
        dos_idle();
        return true;
    case 0x2A:
        r.R_AH = 0;
        return true;
    case 0x2F: // multiplex: nothing installed
        if (r.R_AL == 0) return true;
        return r.R_AX == 0x1680 || r.R_AH == 0x16 || r.R_AH == 0x43;
    default:
        return false;
    }
}

} // namespace vm
