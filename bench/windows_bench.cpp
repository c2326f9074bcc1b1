// Twenty overlapping windows: moving the front window by one cell and hiding and showing a
// middle one. Reports the time per operation and, from a second pass of the same operations,
// the cells the window drawing wrote, the cells that really changed and the bytes the terminal
// presenter sends (xterm-256color), against the presenter's cost of one changed cell.
#include "platform/host/terminal.h"
#include "platform/pc/memory.h"
#include "platform/reset.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include "presenter_support.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The presenter's bytes for one changed cell in the middle of a quiet screen.
double one_cell_bytes() {
    std::vector<uint8_t> cells(4000);
    for (std::size_t i = 0; i < 2000; ++i) {
        cells[i * 2] = 0xB1;
        cells[i * 2 + 1] = 0x17;
    }
    Presenter p(caps());
    std::string out;
    p.render(frame_of(cells.data()), 80, 25, out);
    std::size_t bytes = 0;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        cells[(12 * 80 + 40) * 2] = static_cast<uint8_t>(i % 2 ? 0xCD : 0xB0);
        cells[(12 * 80 + 40) * 2 + 1] = static_cast<uint8_t>(i % 2 ? 0x1E : 0x4F);
        out.clear();
        p.render(frame_of(cells.data()), 80, 25, out);
        bytes += out.size();
    }
    return static_cast<double>(bytes) / n;
}

// A headless machine with the desktop and 20 overlapping windows of text; [0] is in front.
std::vector<Window*> twenty_windows() {
    setenv("TVFC_SCREEN", "none", 1);
    machine_reset();
    screen_open(0);
    win_repaint_all();
    std::vector<Window*> ws;
    for (int i = 0; i < 20; ++i) {
        // A cascade: each window shows a strip of two columns and a row beside the one in
        // front of it.
        const int back = 19 - i;
        Window* w = win_create("Window", static_cast<int16_t>(2 + back / 2),
                               static_cast<int16_t>(2 + back * 2), 36, 12, 0, 0,
                               static_cast<int16_t>(8 + i % 7), WIN_BEHIND);
        for (int r = 0; r < 8; ++r)
            win_puts(w, static_cast<int16_t>(r), static_cast<int16_t>(r % 5),
                     static_cast<int16_t>(r % 4), "overlapping window text");
        ws.push_back(w);
    }
    win_show(ws[0], WIN_FRONT);
    return ws;
}

// Runs `op(i)` 10,000 times again with the presenter watching and sets the counters.
void measure(benchmark::State& state, const std::function<void(long)>& op) {
    std::vector<uint8_t> last(video_memory(), video_memory() + 4000);
    Presenter p(caps());
    std::string out;
    p.render(frame_of(last.data()), 80, 25, out);
    std::size_t bytes = 0, changed = 0;
    const uint32_t drawn_before = win_cells_drawn();
    const long n = 10000;
    for (long i = 0; i < n; ++i) {
        op(i);
        const uint8_t* now = video_memory();
        for (std::size_t c = 0; c < 2000; ++c)
            changed += now[c * 2] != last[c * 2] || now[c * 2 + 1] != last[c * 2 + 1];
        std::memcpy(last.data(), now, 4000);
        out.clear();
        p.render(frame_of(last.data()), 80, 25, out);
        bytes += out.size();
    }
    const double cell = one_cell_bytes();
    state.counters["cells_written"] = static_cast<double>(win_cells_drawn() - drawn_before) / n;
    state.counters["cells_changed"] = static_cast<double>(changed) / n;
    state.counters["bytes"] = static_cast<double>(bytes) / n;
    state.counters["one_cell_bytes"] = cell;
    state.counters["bytes_vs_cells"] =
        changed ? static_cast<double>(bytes) / (static_cast<double>(changed) * cell) : 0;
}

void BM_MoveFrontWindow(benchmark::State& state) {
    auto ws = twenty_windows();
    auto op = [&](long i) { win_move(ws[0], i % 2 ? WIN_MOVE_LEFT : WIN_MOVE_RIGHT, 1); };
    long i = 0;
    for (auto _ : state)
        op(i++);
    measure(state, op);
}

void BM_ShowHideMiddleWindow(benchmark::State& state) {
    auto ws = twenty_windows();
    Window* middle = ws[10];
    const int16_t depth = static_cast<int16_t>(middle->depth);
    auto op = [&](long i) { win_show(middle, i % 2 ? depth : static_cast<int16_t>(WIN_HIDE)); };
    long i = 0;
    for (auto _ : state)
        op(i++);
    measure(state, op);
}

BENCHMARK(BM_MoveFrontWindow)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowHideMiddleWindow)->Iterations(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
