// A fresh machine with the screen opened, for the window tests, and small screen readers.
#pragma once

#include "platform/heap.h"
#include "platform/pc/memory.h"
#include "screen/screen.h"
#include "support/machine_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

struct WindowTest : MachineTest {
    // A machine in the video mode with the screen opened.
    void open(const char* mode = "3") {
        boot(mode);
        far_fail_at(0);
        screen_open(0);
    }
    void SetUp() override {
        MachineTest::SetUp();
        open();
    }
};

inline uint8_t ch_at(int row, int col) {
    return video_memory()[(row * 80 + col) * 2];
}
inline uint8_t attr_at(int row, int col) {
    return video_memory()[(row * 80 + col) * 2 + 1];
}
// The characters of n cells from (row, col).
inline std::string text_at(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(ch_at(row, col + i));
    return s;
}
inline std::vector<uint8_t> screen_bytes() {
    return {video_memory(), video_memory() + 4000};
}
// Cells (character or attribute) that differ between two screens.
inline int changed_cells(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < 2000; ++i)
        n += a[i * 2] != b[i * 2] || a[i * 2 + 1] != b[i * 2 + 1];
    return n;
}
