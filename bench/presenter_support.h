// What the benchmarks that measure the terminal presenter share: the xterm-256color entry and
// a frame of the screen's cells.
#pragma once

#include "platform/host/terminal.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

// The terminal description of xterm-256color, loaded once.
inline const TermCaps& caps() {
    static TermCaps c = [] {
        TermCaps t;
        int fd = open("/dev/null", O_WRONLY);
        term_caps_load("xterm-256color", fd, &t);
        close(fd);
        return t;
    }();
    return c;
}

// The frame of `cells` (80 x 25, two bytes a cell) with the cursor hidden.
inline Frame frame_of(const uint8_t* cells) {
    Frame f;
    f.cells = cells;
    f.cursor_lines = 0x2020;
    return f;
}
