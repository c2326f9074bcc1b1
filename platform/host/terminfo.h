// The terminal's capabilities and key strings, read from its terminfo entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/keydecoder.h"

// How cell colours reach the terminal. ANSI: the terminal's own 16 numbered colours (which a
// theme may change); CUBE: the nearest entries of the 256-colour cube and grey ramp (16-255,
// left alone by themes); VGA: the 16 VGA colours by value (24-bit SGR).
enum TermPalette : int16_t { PALETTE_ANSI = 0, PALETTE_CUBE = 1, PALETTE_VGA = 2 };

// The capabilities the presenter uses, fetched once from terminfo. Every string but `cup` has
// already been through the terminfo output routine, so its padding ($<5> and the like) is
// honoured; `cup` goes through `term_cup` for the same reason.
struct TermCaps {
    std::string cup; // parameterised cursor address, as terminfo holds it
    std::string sgr0, bold, smul, rev;
    std::string setaf[16], setab[16]; // colours by terminal number (empty when not available)
    int colors = 8;
    bool direct_colour = false;         // terminfo's RGB or Tc: 24-bit colour is understood
    TermPalette palette = PALETTE_ANSI; // set by term_palette_choose
    std::string civis, cnorm, cvvis, clear;
    std::string smcup, rmcup, smkx, rmkx, rmam, smam;
    std::string cursor_style[3]; // Ss with 0 (default), 4 (steady underline), 2 (steady block)
    std::string se;              // back to the terminal's default cursor style
    bool backspace_is_del = true;
    bool has_mouse = false;
    std::vector<KeyDecoder::Entry> keys;
    bool cup_padded = false;     // cup holds padding, so each move goes through terminfo
    std::shared_ptr<void> entry; // the terminfo entry, for padding at output time
};

// Loads the entry of `term` (null: $TERM) for the terminal on `fd`; false when terminfo has none
// or the entry cannot address the cursor (dumb and the like).
bool term_caps_load(const char* term, int fd, TermCaps* caps);
// The palette for a terminal: `asked` (TVFC_PALETTE) when given (>= 0), else VGA where the
// terminal takes 24-bit colour (COLORTERM truecolor or 24bit, or terminfo's RGB/Tc), the cube
// on a 256-colour terminal, the terminal's own colours otherwise.
TermPalette term_palette_choose(const TermCaps& caps, const char* colorterm, int asked);
// The SGR parameters that set PC colour `pc` (0-15) as foreground (base 38) or background (48)
// in palette `p` (CUBE or VGA): "38;2;170;85;0", "48;5;19".
void term_colour_params(TermPalette p, int base, int pc, std::string& out);
// The cube or grey-ramp entry (16-255) nearest to PC colour `pc`.
int term_cube_index(int pc);

// Why $TERM cannot be used (unset, no terminfo entry, no cursor addressing), naming the type
// and what to do instead.
std::string term_type_problem();
// The cursor-address string for (row, col), padding honoured.
std::string term_cup(const TermCaps& caps, int row, int col);
// Backspace from the terminal's erase character (termios VERASE) when it is 08h or 7Fh, else
// from terminfo's kbs: true when Backspace sends DEL.
bool term_backspace_is_del(int erase_char, const TermCaps& caps);
