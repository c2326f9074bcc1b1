// A second, independent way to say what the screen must show: paint the desktop, the shadows
// of every shadow-casting window, then every shown window from the back to the front, each
// over its whole rectangle. The drawing module must always agree with it, cell for cell.
#pragma once

#include "platform/pc/memory.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// Computes the expected screen from the window list alone and compares it with video memory and
// owner_map. model_screen() finds the active window, paints from the deepest to the nearest so
// that nearer ones overwrite, and adds shadows last on cells no window owns. Colours are kept as
// indexes and go through color_attr only in model_mismatch(), so the model follows a change of
// scheme. Painting reads the live Window fields and stacking, so a field changed without a redraw
// is reported as a mismatch.
struct ModelScreen {
    uint8_t ch[25][80];
    uint8_t color[25][80]; // colour index
    uint8_t owner[25][80]; // slot, 0xFF desktop, 0xFE shadow
};

namespace model {

// Positions 0 and 1 are the title colour, inactive and active, and 2 and 3 the frame colour. The
// active frame of role 8 is place 8 * 8 + 3 = 67. Places from 200 up have no palette entry and
// give colour 0.
inline uint8_t pal(const Window* w, int pos) {
    const int i = 8 * w->color_role + pos;
    return i < 200 ? color_palette[i] : 0;
}

// Clips to the screen, so callers may pass the coordinates of windows that hang over an edge. The
// owner is set separately in paint().
inline void put(ModelScreen& s, int r, int c, uint8_t ch, uint8_t color) {
    if (r < 0 || r > 24 || c < 0 || c > 79) return;
    s.ch[r][c] = ch;
    s.color[r][c] = color;
}

// The frame line as a string of the cells that are on the screen, with their colours.
inline void frame_line(const Window* w, bool top, bool dbl, std::string& chars,
                       std::string& colors) {
    // A window at column -14 with width 40 covers columns 0 to 25 of the screen, so L is 26.
    const int first = std::max<int>(w->col, 0), last = std::min(w->col + w->width, 80) - 1;
    const int L = last - first + 1;
    chars.clear();
    colors.clear();
    // Nothing of the window lies between the side edges; the strings stay empty and paint() draws
    // no line.
    if (L <= 0) return;
    const char h = static_cast<char>(dbl ? 0xCD : 0xC4);
    const char fcol = static_cast<char>(pal(w, dbl ? 3 : 2));
    const char tcol = static_cast<char>(pal(w, dbl ? 1 : 0));
    chars.assign(static_cast<std::size_t>(L), h);
    colors.assign(static_cast<std::size_t>(L), fcol);
    // A corner is set only if its edge is on the screen; a line that is cut off runs straight to
    // the screen edge.
    if (w->col >= 0)
        chars.front() = static_cast<char>(top ? (dbl ? 0xC9 : 0xDA) : (dbl ? 0xC8 : 0xC0));
    if (w->col + w->width <= 80)
        chars.back() = static_cast<char>(top ? (dbl ? 0xBB : 0xBF) : (dbl ? 0xBC : 0xD9));
    // Positions count from the first visible cell. Overlaid cells take the title colour, and a
    // later overlay wins over an earlier one.
    auto overlay = [&](int at, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int k = at + static_cast<int>(i);
            if (k < 0 || k >= L) continue;
            chars[static_cast<std::size_t>(k)] = text[i];
            colors[static_cast<std::size_t>(k)] = tcol;
        }
    };
    // The text gets a blank on both sides, hence the - 1. With L = 26 and 21 characters it starts
    // at (26 - 21) / 2 - 1 = 1: blank at 1, text at 2 to 22, blank at 23. A limit of L - 4 keeps
    // the corners free.
    auto centred = [&](const char* text, int limit) {
        if (!text || limit <= 0) return;
        std::string t(text);
        if (static_cast<int>(t.size()) > limit) t.resize(static_cast<std::size_t>(limit));
        if (t.empty()) return;
        overlay((L - static_cast<int>(t.size())) / 2 - 1, " " + t + " ");
    };
    if (top) {
        centred(w->title, L - 4);
        return;
    }
    // Both markers are 8 cells long and leave the corner free, covering 1 to 8 and L - 9 to L - 2.
    // The footer limit of L - 18 keeps its text between them, even if just one is present.
    if (w->markers & 1) overlay(1, " \x11 More ");
    if (w->markers & 2) overlay(L - 9, " More \x10 ");
    centred(w->footer, (w->markers & 3) ? L - 18 : L - 4);
}

inline void paint(ModelScreen& s, const Window* w, const Window* active) {
    auto text = [&](int sr, int sc, int tr, int tc) {
        // With a buffer 100 columns wide scrolled to row 7, column 25, the first text cell is 7 *
        // 100 + 25 = 725.
        const int i = (w->scroll_row + tr) * w->buf_cols + w->scroll_col + tc;
        put(s, sr, sc, static_cast<uint8_t>(w->chars[i]), w->attrs[i]);
    };
    // The whole rectangle is claimed, which later keeps shadows off it. Slots must stay below
    // 0xFE, since 0xFE and 0xFF mean shadow and desktop.
    for (int r = w->row; r < w->row + w->height; ++r)
        for (int c = w->col; c < w->col + w->width; ++c)
            if (r >= 0 && r < 25 && c >= 0 && c < 80) s.owner[r][c] = static_cast<uint8_t>(w->slot);
    if (w->kind == WIN_KIND_PLAIN) {
        // The text starts at the window's own corner, and rows beyond the height are left out.
        for (int tr = 0; tr < std::min<int>(w->view_rows, w->height); ++tr)
            for (int tc = 0; tc < w->view_cols; ++tc)
                text(w->row + tr, w->col + tc, tr, tc);
        return;
    }
    const bool dbl = w == active || w->kind == WIN_KIND_DOUBLE;
    for (int tr = 0; tr < w->view_rows; ++tr)
        for (int tc = 0; tc < w->view_cols; ++tc)
            text(w->row + 1 + tr, w->col + 1 + tc, tr, tc);
    const uint8_t v = dbl ? 0xBA : 0xB3, fcol = pal(w, dbl ? 3 : 2);
    for (int tr = 0; tr < w->view_rows; ++tr) {
        const int r = w->row + 1 + tr;
        put(s, r, w->col, v, fcol);
        uint8_t right = v;
        // With a single text row both tests hit the same cell, and the down marker replaces the up
        // marker.
        if ((w->markers & 4) && tr == 0) right = 0x1E;
        if ((w->markers & 8) && tr == w->view_rows - 1) right = 0x1F;
        put(s, r, w->col + w->width - 1, right, fcol);
    }
    std::string chars, colors;
    for (bool top : {true, false}) {
        frame_line(w, top, dbl, chars, colors);
        const int r = top ? w->row : w->row + w->height - 1;
        // The strings begin at the first visible column, which is 0 for a window that starts off
        // the left edge.
        for (std::size_t i = 0; i < chars.size(); ++i)
            put(s, r, std::max<int>(w->col, 0) + static_cast<int>(i),
                static_cast<uint8_t>(chars[i]), static_cast<uint8_t>(colors[i]));
    }
}

} // namespace model

inline ModelScreen model_screen() {
    ModelScreen s;
    std::memset(s.ch, 0xB1, sizeof s.ch);
    std::memset(s.color, 0, sizeof s.color);
    std::memset(s.owner, 0xFF, sizeof s.owner);
    // Shadows are collected apart and applied after the last window, so they fall on the desktop
    // whatever the stacking order.
    bool shadow[25][80] = {};
    const Window* active = nullptr;
    // The active window is the nearest one that is neither plain nor single, so a plain window at
    // depth 1 does not take the double frame from the one behind it.
    for (int d = 1; d < 128 && !active; ++d)
        if (stacking[d] && stacking[d]->kind != WIN_KIND_PLAIN &&
            stacking[d]->kind != WIN_KIND_SINGLE)
            active = stacking[d];
    for (int d = 127; d >= 1; --d) {
        const Window* w = stacking[d];
        if (!w) continue;
        if (w->kind == WIN_KIND_NORMAL || w->kind == WIN_KIND_SINGLE) {
            auto mark = [&](int r, int c) {
                if (r >= 0 && r < 25 && c >= 0 && c < 80) shadow[r][c] = true;
            };
            // The shadow is two columns wide and starts one row down; below, it starts two columns
            // in. A 24 x 6 window at 1,2 marks columns 26 and 27 on rows 2 to 6, and columns 4 to
            // 27 on row 7.
            for (int r = w->row + 1; r <= w->row + w->height - 1; ++r) {
                mark(r, w->col + w->width);
                mark(r, w->col + w->width + 1);
            }
            for (int c = w->col + 2; c <= w->col + w->width + 1; ++c)
                mark(w->row + w->height, c);
        }
        model::paint(s, w, active);
    }
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (s.owner[r][c] == 0xFF && shadow[r][c]) {
                // Character and owner change, while the colour stays the desktop's index 0.
                s.owner[r][c] = 0xFE;
                s.ch[r][c] = 0xB0;
            }
    return s;
}

// The first cell where video memory or the map disagrees with the model, or "".
inline std::string model_mismatch() {
    const ModelScreen m = model_screen();
    const uint8_t* v = video_memory();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const uint8_t ch = v[(r * 80 + c) * 2], attr = v[(r * 80 + c) * 2 + 1];
            const uint8_t want_attr = color_attr[m.color[r][c]];
            // The map is compared as well, so a wrong owner is reported even where the visible
            // cell happens to be right.
            if (ch != m.ch[r][c] || attr != want_attr || owner_map[r][c] != m.owner[r][c]) {
                char buf[160];
                std::snprintf(buf, sizeof buf,
                              "cell %d,%d: screen %02X/%02X map %02X, model %02X/%02X map %02X", r,
                              c, ch, attr, owner_map[r][c], m.ch[r][c], want_attr, m.owner[r][c]);
                return buf;
            }
        }
    return "";
}
