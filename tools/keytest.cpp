// keytest: a console check. Shows the 256 glyphs of the character set and the colour grid, then
// prints the KeyCode of every key (and mouse key) as kbd_get returns it. Two Escapes in a row
// end it. "-e" reads keys through the enhanced keyboard services when the BIOS has them.
#include "platform/pc/console.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "screen/cursor.h"
#include "screen/kbd.h"
#include "screen/screen.h"

#include <cstdio>
#include <cstring>

namespace {

// Colour indexes 1..255 of a private table hold the attributes the grid needs.
uint8_t g_table[256];

void put_cell(int16_t row, int16_t col, uint8_t ch, uint8_t attr) {
    g_table[255] = attr;
    screen_set_scheme(g_table);
    const uint8_t color = 255;
    const char c = static_cast<char>(ch);
    vid_write_cells(row, col, 1, &color, &c);
}

void put_text(int16_t row, int16_t col, uint8_t attr, const char* text) {
    g_table[254] = attr;
    screen_set_scheme(g_table);
    vid_write_string(row, col, 254, text);
}

void draw_frame(int16_t top, int16_t left, int16_t width, int16_t height, const char* title) {
    for (int16_t c = 1; c < width - 1; ++c) {
        put_cell(top, static_cast<int16_t>(left + c), 0xCD, 0x1F);
        put_cell(static_cast<int16_t>(top + height - 1), static_cast<int16_t>(left + c), 0xCD,
                 0x1F);
    }
    for (int16_t r = 1; r < height - 1; ++r) {
        put_cell(static_cast<int16_t>(top + r), left, 0xBA, 0x1F);
        put_cell(static_cast<int16_t>(top + r), static_cast<int16_t>(left + width - 1), 0xBA, 0x1F);
    }
    put_cell(top, left, 0xC9, 0x1F);
    put_cell(top, static_cast<int16_t>(left + width - 1), 0xBB, 0x1F);
    put_cell(static_cast<int16_t>(top + height - 1), left, 0xC8, 0x1F);
    put_cell(static_cast<int16_t>(top + height - 1), static_cast<int16_t>(left + width - 1), 0xBC,
             0x1F);
    put_text(top, static_cast<int16_t>(left + 2), 0x1E, title);
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: keytest [-e]\n"
               "Shows the 256 glyphs of code page 437 and the colour grid, then the KeyCode\n"
               "(scan code and character, hex) of every key and mouse key as the programs\n"
               "receive it. Escape twice ends it. Needs a terminal of at least 80 x 25.\n"
               "\n"
               "  -e         read keys through the enhanced keyboard services\n"
               "  --help     this text (also -h, -?, /?)\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 ended by two Escapes; 1 no terminal and no key script;\n"
               "255 headless and the key script was used up.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// It takes no other argument: the options are looked for wherever they stand.
const ProgramUsage keytest_usage{.name = "keytest", .print = print_usage};

} // namespace

int main(int argc, char** argv) {
    if (int done = usage_answer(keytest_usage, argc, argv); done != USAGE_RUN_ON) return done;
    plat_print_profile_warnings("keytest");
    // Headless without a key script there is nothing to show and no key to read.
    if (!console_attach() && !plat_profile().keys) {
        std::fputs("keytest: no terminal: run it in a terminal of at least 80 x 25 (or give "
                   "TVFC_SCREEN=none with a TVFC_KEYS script)\n",
                   stderr);
        return 1;
    }
    const bool want_enhanced = argc > 1 && std::strcmp(argv[1], "-e") == 0;
    screen_open(1);
    if (want_enhanced) kbd_detect_enhanced();
    std::memcpy(g_table, default_scheme, sizeof g_table);

    // The 256 glyphs, 32 to a row, framed.
    draw_frame(0, 0, 36, 10, " Character set ");
    for (int i = 0; i < 256; ++i)
        put_cell(static_cast<int16_t>(1 + i / 32), static_cast<int16_t>(2 + i % 32),
                 static_cast<uint8_t>(i), 0x07);
    put_text(9, 4, 0x1E, " 00h-FFh, 32 a row ");

    // The colour grid: background down, foreground across (bit 7 as bright background).
    draw_frame(0, 38, 42, 19, " Colours ");
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%X", fg);
            put_cell(static_cast<int16_t>(1 + bg), static_cast<int16_t>(40 + fg * 2),
                     static_cast<uint8_t>(hex[0]), static_cast<uint8_t>(bg << 4 | fg));
            put_cell(static_cast<int16_t>(1 + bg), static_cast<int16_t>(41 + fg * 2), 0xFE,
                     static_cast<uint8_t>(bg << 4 | fg));
        }

    put_text(11, 0, 0x0F,
             want_enhanced && enhanced_kbd ? "Keys (enhanced services):"
                                           : "Keys (standard services):");
    put_text(12, 0, 0x07, "Press keys; Escape twice ends.");
    put_text(24, 0, 0x70, " keytest: KeyCode of each key as kbd_get returns it ");

    // The codes scroll through rows 14..23 of the left half.
    char lines[10][37] = {};
    int count = 0;
    KeyCode previous = 0;
    for (;;) {
        const KeyCode k = kbd_get();
        std::snprintf(lines[count % 10], sizeof lines[0], "%04X", k);
        ++count;
        for (int i = 0; i < 10; ++i) {
            int idx = count - 10 + i;
            char row[37];
            std::snprintf(row, sizeof row, "%-36s", idx >= 0 ? lines[idx % 10] : "");
            put_text(static_cast<int16_t>(14 + i), 0, 0x0F, row);
        }
        if (k == KEY_ESCAPE && previous == KEY_ESCAPE) break;
        previous = k;
    }
    screen_close();
    return 0;
}
