// The terminal presenter: shows text video memory on a terminal through its terminfo
// capabilities, sending only the cells that changed since the last frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/keydecoder.h"

// The capabilities the presenter uses, fetched once from terminfo. Every string but `cup` has
// already been through the terminfo output routine, so its padding ($<5> and the like) is
// honoured; `cup` goes through `term_cup` for the same reason.
struct TermCaps {
    std::string cup; // parameterised cursor address, as terminfo holds it
    std::string sgr0, bold, smul, rev;
    std::string setaf[16], setab[16]; // colours by terminal number (empty when not available)
    int colors = 8;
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
// Why $TERM cannot be used (unset, no terminfo entry, no cursor addressing), naming the type
// and what to do instead.
std::string term_type_problem();
// The cursor-address string for (row, col), padding honoured.
std::string term_cup(const TermCaps& caps, int row, int col);
// Backspace from the terminal's erase character (termios VERASE) when it is 08h or 7Fh, else
// from terminfo's kbs: true when Backspace sends DEL.
bool term_backspace_is_del(int erase_char, const TermCaps& caps);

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

// The terminal the console runs on. Opening switches it to raw input, the alternate screen and
// mouse reports; closing (also from exit, a signal or a crash) puts everything back. A stop
// (SIGTSTP) gives the terminal back first, and the continue takes it again and repaints.
// Fails when there is no terminal or its type is unknown or unusable; term_open_error then says
// why, naming the terminal type.
bool term_open(int mouse_buttons);
const std::string& term_open_error();
void term_close();
bool term_is_open();
bool term_reports_mouse(); // the terminal's entry knows mouse reports
// Shows the frame now.
void term_present(const Frame& f);
// Reads what the terminal sent; waits up to `wait_ms` for the first byte. Decoded keys and mouse
// reports are appended to `out`.
void term_read_input(int wait_ms, std::vector<InputEvent>& out);
// Leaves the terminal to a child program and takes it back afterwards (repainting all).
void term_suspend();
void term_resume();
// While the terminal is lent out: writes the prompt below what the child left and waits for a key.
void term_pause(const char* prompt);
