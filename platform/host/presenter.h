// The terminal presenter: shows text video memory on a terminal through its terminfo
// capabilities, sending only the cells that changed since the last frame. It only computes the
// bytes to send; the terminal session (terminal.h) writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/terminfo.h"

// What to show: the cells of video memory and the BIOS cursor.
struct Frame {
    const uint8_t* cells = nullptr; // character, attribute pairs, row after row
    int cols = 80, rows = 25;
    bool mono = false; // mode 7: attributes as underline, bold and reverse
    int cursor_row = 0, cursor_col = 0;
    uint16_t cursor_lines = 0x0607; // start line high byte, end line low byte
    // Order of the snapshots of video memory (0: unordered). Frames are taken on more than one
    // thread; one taken before the last shown is stale and is not shown.
    uint64_t serial = 0;
};

class Presenter {
  public:
    explicit Presenter(const TermCaps& caps) : caps_(caps) {}
    // Appends to `out` what brings the terminal (term_cols x term_rows) from the last frame to
    // this one. A terminal smaller than the frame gets a notice instead.
    void render(const Frame& f, int term_cols, int term_rows, std::string& out);
    // Forget what the terminal shows: the next render repaints everything.
    void invalidate() { valid_ = false; }

  private:
    struct Look {
        int fg = -1, bg = -1;
        bool bold = false, underline = false, reverse = false, invisible = false;
        bool operator==(const Look&) const = default;
    };
    Look look_of(uint8_t attr, bool mono) const;
    void set_look(const Look& l, std::string& out);
    void move_to(int row, int col, std::string& out);

    const TermCaps& caps_;
    std::vector<uint32_t> shadow_; // what the terminal shows: character | attribute << 8
    bool valid_ = false;
    bool notice_ = false;
    int notice_cols_ = -1, notice_rows_ = -1;
    int shadow_cols_ = 0, shadow_rows_ = 0;
    bool shadow_mono_ = false;
    int cur_row_ = -1, cur_col_ = -1;
    bool look_known_ = false;
    Look look_;
    int cursor_state_ = -1; // 0 hidden, 1 underline, 2 block
    uint64_t last_serial_ = 0;
};
