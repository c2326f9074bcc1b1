// Bytes and time the terminal presenter needs for one changed cell, one changed row and a whole
// screen of changing colours, on a fixed terminal type (xterm-256color).
#include "platform/host/presenter.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const TermCaps& caps() {
    static TermCaps c = [] {
        TermCaps t;
        int fd = open("/dev/null", O_WRONLY);
        term_caps_load("xterm-256color", fd, &t);
        close(fd);
        return t;
    }();
    return c;
}

struct Screen {
    std::vector<uint8_t> cells = std::vector<uint8_t>(4000);
    Screen() {
        for (int i = 0; i < 2000; ++i) {
            cells[i * 2] = ' ';
            cells[i * 2 + 1] = 0x17;
        }
    }
    Frame frame() const {
        Frame f;
        f.cells = cells.data();
        f.cursor_lines = 0x2020;
        return f;
    }
};

// Each iteration changes `cells` cells starting at row 12, column 0 (one cell, one row, or all
// 2000), alternating glyphs and colours so every pass really changes them.
void run(benchmark::State& state, int count) {
    Screen s;
    Presenter p(caps());
    std::string out;
    p.render(s.frame(), 80, 25, out);
    std::size_t bytes = 0;
    long frames = 0;
    int flip = 0;
    const int start = count == 2000 ? 0 : 12 * 80;
    for (auto _ : state) {
        ++flip;
        for (int i = 0; i < count; ++i) {
            uint8_t* c = &s.cells[(start + i) * 2];
            c[0] = static_cast<uint8_t>(flip % 2 ? 0xCD : 0xB0);
            c[1] = static_cast<uint8_t>(count == 2000 ? ((i + flip) % 127 + 1)
                                                      : (flip % 2 ? 0x1E : 0x4F));
        }
        out.clear();
        p.render(s.frame(), 80, 25, out);
        bytes += out.size();
        ++frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = frames ? static_cast<double>(bytes) / frames : 0;
}

void BM_OneCell(benchmark::State& s) {
    run(s, 1);
}
void BM_OneRow(benchmark::State& s) {
    run(s, 80);
}
void BM_FullScreen(benchmark::State& s) {
    run(s, 2000);
}

BENCHMARK(BM_OneCell);
BENCHMARK(BM_OneRow);
BENCHMARK(BM_FullScreen);

} // namespace

BENCHMARK_MAIN();
