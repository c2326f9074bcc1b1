// The presenter: a cell diff of video memory against what the terminal shows.
#include "platform/host/presenter.h"
#include "platform/cp437.h"

#include <algorithm>
#include <cstdio>

namespace {

// PC colour numbers have blue in bit 0 and red in bit 2; terminals the other way round.
constexpr int pc_to_ansi(int c) {
    return (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
}

// Outside the 16-bit range of a cell, so a repaint draws every cell (FFh on FFh included).
constexpr uint32_t UNKNOWN_CELL = 0x10000;

// How light each PC colour looks, for terminals without colours: a cell whose background looks
// lighter than its text is what the PC shows as inverse (70h, 30h), so it is shown in reverse.
constexpr uint8_t LIGHTNESS[16] = {0, 1, 4, 5, 2, 3, 4, 6, 3, 4, 7, 8, 5, 6, 9, 10};

} // namespace

Presenter::Look Presenter::look_of(uint8_t a, bool mono) const {
    Look l;
    if (mono) {
        // The monochrome adapter: 00h, 08h, 80h, 88h blank; x7xh reverse; 01h underline;
        // bit 3 bright.
        const int fg = a & 7, bg = (a >> 4) & 7;
        if (fg == 0 && bg == 0)
            l.invisible = true;
        else if (bg == 7 && fg == 0)
            l.reverse = true;
        else if (fg == 1 && bg == 0)
            l.underline = true;
        if ((a & 8) && !l.invisible) l.bold = true;
        return l;
    }
    if (caps_.palette != PALETTE_ANSI) {
        // The PC's own colour numbers; set_look sends them by value or as cube entries.
        l.fg = a & 0x0F;
        l.bg = ((a >> 4) & 7) | ((a & 0x80) ? 8 : 0);
        return l;
    }
    if (caps_.colors < 8) {
        const int fg = a & 0x0F, bg = ((a >> 4) & 7) | ((a & 0x80) ? 8 : 0);
        l.reverse = LIGHTNESS[bg] > LIGHTNESS[fg];
        l.bold = fg >= 8;
        return l;
    }
    int fg = pc_to_ansi(a & 0x0F);
    int bg = pc_to_ansi((a >> 4) & 7) + ((a & 0x80) ? 8 : 0); // bit 7 as bright background
    if (caps_.colors < 16) {
        if (fg >= 8) l.bold = true;
        fg &= 7;
        bg &= 7;
    }
    l.fg = fg;
    l.bg = bg;
    return l;
}

void Presenter::set_look(const Look& l, std::string& out) {
    if (look_known_ && l == look_) return;
    const bool drop = !look_known_ || (look_.bold && !l.bold) ||
                      (look_.underline && !l.underline) || (look_.reverse && !l.reverse) ||
                      (look_.fg >= 0 && l.fg < 0) || (look_.bg >= 0 && l.bg < 0);
    if (drop) {
        out += caps_.sgr0;
        look_ = Look{};
    }
    if (l.bold && !look_.bold) out += caps_.bold;
    if (l.underline && !look_.underline) out += caps_.smul;
    if (l.reverse && !look_.reverse) out += caps_.rev;
    if (caps_.palette != PALETTE_ANSI) {
        // One SGR for what changed of the two colours.
        const bool fg = l.fg >= 0 && l.fg != look_.fg, bg = l.bg >= 0 && l.bg != look_.bg;
        if (fg || bg) {
            out += "\x1b[";
            if (fg) term_colour_params(caps_.palette, 38, l.fg, out);
            if (fg && bg) out += ';';
            if (bg) term_colour_params(caps_.palette, 48, l.bg, out);
            out += 'm';
        }
    } else {
        if (l.fg >= 0 && l.fg != look_.fg) out += caps_.setaf[l.fg];
        if (l.bg >= 0 && l.bg != look_.bg) out += caps_.setab[l.bg];
    }
    look_ = l;
    look_known_ = true;
}

void Presenter::move_to(int row, int col, std::string& out) {
    if (row == cur_row_ && col == cur_col_) return;
    out += term_cup(caps_, row, col);
    cur_row_ = row;
    cur_col_ = col;
}

void Presenter::render(const Frame& f, int term_cols, int term_rows, std::string& out) {
    if (f.serial != 0) {
        if (f.serial < last_serial_) return; // a newer frame is already on the terminal
        last_serial_ = f.serial;
    }
    if (term_cols < f.cols || term_rows < f.rows) {
        if (notice_ && notice_cols_ == term_cols && notice_rows_ == term_rows) return;
        notice_ = true;
        notice_cols_ = term_cols;
        notice_rows_ = term_rows;
        valid_ = false;
        out += caps_.sgr0;
        look_known_ = false;
        out += caps_.clear;
        cur_row_ = cur_col_ = -1;
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "This program needs a terminal of %d x %d characters; this one has %d x %d. "
                      "Please enlarge it.",
                      f.cols, f.rows, term_cols, term_rows);
        std::string text = msg;
        // Word-wrap the notice into the terminal's width.
        int row = 0;
        while (!text.empty() && row < term_rows && term_cols > 0) {
            std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(term_cols));
            if (n < text.size()) {
                std::size_t sp = text.rfind(' ', n);
                if (sp != std::string::npos && sp > 0) n = sp;
            }
            move_to(row++, 0, out);
            out.append(text, 0, n);
            cur_row_ = cur_col_ = -1;
            text.erase(0, n);
            while (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
        }
        out += caps_.civis;
        cursor_state_ = 0;
        return;
    }
    notice_ = false;
    const std::size_t count = static_cast<std::size_t>(f.cols) * static_cast<std::size_t>(f.rows);
    if (!valid_ || shadow_cols_ != f.cols || shadow_rows_ != f.rows || shadow_mono_ != f.mono) {
        out += caps_.sgr0;
        look_known_ = true;
        look_ = Look{};
        out += caps_.clear;
        cur_row_ = cur_col_ = -1;
        shadow_.assign(count, UNKNOWN_CELL); // everything is drawn
        shadow_cols_ = f.cols;
        shadow_rows_ = f.rows;
        shadow_mono_ = f.mono;
        valid_ = true;
        cursor_state_ = -1;
    }
    // A short run of unchanged cells is cheaper to send again than to jump over.
    constexpr int GAP = 4;
    for (int r = 0; r < f.rows; ++r) {
        const uint8_t* row =
            f.cells + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.cols) * 2;
        uint32_t* sh =
            shadow_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.cols);
        auto cell = [&](int c) {
            return static_cast<uint16_t>(row[c * 2] | (row[c * 2 + 1] << 8));
        };
        int first = 0, last = f.cols - 1;
        while (first < f.cols && cell(first) == sh[first])
            ++first;
        if (first == f.cols) continue;
        while (cell(last) == sh[last])
            --last;
        for (int c = first; c <= last;) {
            if (cell(c) == sh[c]) {
                int e = c;
                while (e <= last && cell(e) == sh[e])
                    ++e;
                if (!(cur_row_ == r && cur_col_ == c && e - c <= GAP)) {
                    c = e;
                    continue;
                }
            }
            move_to(r, c, out);
            const uint16_t v = cell(c);
            const Look l = look_of(static_cast<uint8_t>(v >> 8), f.mono);
            set_look(l, out);
            cp437_append_utf8(out, l.invisible ? ' ' : static_cast<uint8_t>(v & 0xFF));
            sh[c] = v;
            ++c;
            cur_col_ = c < f.cols ? c : -1; // at the right margin the position is not certain
            if (cur_col_ < 0) cur_row_ = -1;
        }
    }
    // The hardware cursor: bit 5 of the start line (or a start below the end) hides it.
    const int start = f.cursor_lines >> 8, end = f.cursor_lines & 0xFF;
    int state = 0;
    if (!(start & 0x20) && (start & 0x1F) <= (end & 0x1F) && f.cursor_row < f.rows &&
        f.cursor_col < f.cols)
        state = (end - start) <= 2 ? 1 : 2;
    if (state != 0) move_to(f.cursor_row, f.cursor_col, out);
    if (state != cursor_state_) {
        if (state == 0) {
            out += caps_.civis;
        } else {
            out += caps_.cnorm;
            out += caps_.cursor_style[state];
        }
        cursor_state_ = state;
    }
}
