// A menu of 2,000 items: its layout, its full drawing, and 10,000 highlight moves, with the bytes
// the terminal presenter (xterm-256color) sends per move against the bytes of the cells of the
// two items that a move changes.
#include "data/error_report.h"
#include "platform/host/terminal.h"
#include "platform/pc/memory.h"
#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "widgets/menu_select.h"

#include "presenter_support.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int16_t drop_report(const char*, const char*) {
    return 0;
}

constexpr int ITEMS = 2000;
constexpr int MOVES = 10000;

std::vector<std::string>& labels() {
    static std::vector<std::string> l = [] {
        std::vector<std::string> v;
        for (int i = 1; i <= ITEMS; ++i)
            v.push_back("Application " + std::to_string(i));
        return v;
    }();
    return l;
}

// A fresh headless machine with the key script, the screen open.
void boot(const std::string& keys) {
    setenv("TVFC_SCREEN", "none", 1);
    setenv("TVFC_MOUSE", "off", 1);
    setenv("TVFC_KEYS", keys.c_str(), 1);
    error_report_set_handler(drop_report);
    machine_reset();
    screen_open(0);
}

// The menu every benchmark here measures; the process ends when it cannot be made, as a
// smaller menu would measure something else.
Menu* big_menu() {
    Menu* m = menu_create("Big", "Two Thousand Items", 255, 255, 0, 3, 1);
    int16_t pos = 1;
    for (const std::string& l : labels()) {
        if (!m || menu_add_item(m, l.c_str(), pos++, 0, CUSTOM, nullptr, 0, 0) != 0) {
            std::fputs("menu_bench: no memory for the menu\n", stderr);
            std::exit(1);
        }
    }
    return m;
}

// Moves that stay in the first column (Down and Up in turn), or that walk the whole menu (Down
// to the end and Up to the start again), each ended by Escape.
std::string move_script(bool across) {
    std::string keys;
    int pos = 0, dir = 1;
    for (int i = 0; i < MOVES; ++i) {
        if (across) {
            if (pos + dir < 0 || pos + dir >= ITEMS) dir = -dir;
        } else {
            dir = (i % 2 == 0) ? 1 : -1;
        }
        pos += dir;
        keys += dir > 0 ? "Down " : "Up ";
    }
    return keys + "Esc";
}

void BM_Layout2000(benchmark::State& state) {
    boot("");
    Menu* m = big_menu();
    for (auto _ : state)
        benchmark::DoNotOptimize(menu_compute_layout(m));
    menu_free(m);
}
BENCHMARK(BM_Layout2000)->Unit(benchmark::kMicrosecond);

// The layout of an open menu and all 2,000 items drawn again (the window kept).
void BM_RelayoutAndDraw2000(benchmark::State& state) {
    boot("Esc");
    Menu* m = big_menu();
    menu_browse(m, nullptr, 0); // leaves the window on screen
    for (auto _ : state)
        benchmark::DoNotOptimize(menu_relayout(m));
    menu_free(m);
}
BENCHMARK(BM_RelayoutAndDraw2000)->Unit(benchmark::kMicrosecond);

void time_moves(benchmark::State& state, bool across) {
    const std::string keys = move_script(across);
    for (auto _ : state) {
        state.PauseTiming();
        boot(keys);
        Menu* m = big_menu();
        state.ResumeTiming();
        benchmark::DoNotOptimize(menu_run(m));
        state.PauseTiming();
        menu_free(m);
        state.ResumeTiming();
    }
    state.counters["us_per_move"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * MOVES,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void BM_Moves10000InView(benchmark::State& s) {
    time_moves(s, false);
}
void BM_Moves10000Across(benchmark::State& s) {
    time_moves(s, true);
}
BENCHMARK(BM_Moves10000InView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Moves10000Across)->Unit(benchmark::kMillisecond);

// Presenter bytes, taken at every key read (the screen the previous move left).
struct Tape {
    std::unique_ptr<Presenter> presenter;
    std::vector<uint8_t> last;
    std::string out;
    double bytes = 0, cells = 0;
    long frames = 0;
    // Moves that scrolled the view (more cells changed than two items hold).
    double scroll_bytes = 0;
    long scrolls = 0;
    bool primed = false;
} g_tape;

void tape_frame() {
    const uint8_t* v = video_memory();
    g_tape.out.clear();
    g_tape.presenter->render(frame_of(v), 80, 25, g_tape.out);
    if (g_tape.primed) {
        g_tape.bytes += static_cast<double>(g_tape.out.size());
        int changed = 0;
        for (std::size_t i = 0; i < 2000; ++i)
            if (std::memcmp(&g_tape.last[i * 2], &v[i * 2], 2) != 0) ++changed;
        g_tape.cells += changed;
        if (changed > 2 * 18) {
            g_tape.scroll_bytes += static_cast<double>(g_tape.out.size());
            ++g_tape.scrolls;
        }
        ++g_tape.frames;
    }
    g_tape.primed = true;
    g_tape.last.assign(v, v + 4000);
}

// What two items' cells cost when nothing else changes: the prefix and colour of one item run
// and of another, as a move changes them, on a screen like the menu's.
double two_item_bytes(int width) {
    std::vector<uint8_t> cells(4000);
    for (std::size_t i = 0; i < 2000; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 0x17;
    }
    Presenter p(caps());
    std::string out;
    p.render(frame_of(cells.data()), 80, 25, out);
    double total = 0;
    for (int k = 0; k < 100; ++k) {
        const bool up = k % 2 == 0;
        for (int row : {6, 7}) {
            const bool lit = (row == 7) == up;
            uint8_t* c = &cells[static_cast<std::size_t>(row * 80 + 10) * 2];
            c[2] = lit ? 0x1A : ' ';
            for (int i = 0; i < width; ++i)
                c[i * 2 + 1] = lit ? 0x1F : 0x17;
        }
        out.clear();
        p.render(frame_of(cells.data()), 80, 25, out);
        total += static_cast<double>(out.size());
    }
    return total / 100;
}

void bytes_of_moves(benchmark::State& state, bool across) {
    const std::string keys = move_script(across);
    for (auto _ : state) {
        g_tape.presenter = std::make_unique<Presenter>(caps());
        g_tape.bytes = g_tape.cells = 0;
        g_tape.frames = g_tape.scrolls = 0;
        g_tape.scroll_bytes = 0;
        g_tape.primed = false;
        boot(keys);
        Menu* m = big_menu();
        KbdClockHooks hooks;
        hooks.refresh = tape_frame;
        kbd_set_clock_hooks(hooks);
        benchmark::DoNotOptimize(menu_run(m));
        kbd_set_clock_hooks(KbdClockHooks{});
        menu_free(m);
    }
    // The items are "  Application NNNN": the widest and most are 16 + 2 cells.
    const double ideal = two_item_bytes(18);
    const auto frames = static_cast<double>(g_tape.frames);
    const double per_move = g_tape.frames ? g_tape.bytes / frames : 0;
    state.counters["bytes_per_move"] = per_move;
    state.counters["cells_per_move"] = g_tape.frames ? g_tape.cells / frames : 0;
    state.counters["two_item_bytes"] = ideal;
    state.counters["ratio"] = ideal > 0 ? per_move / ideal : 0;
    const long plain = g_tape.frames - g_tape.scrolls;
    state.counters["scrolls"] = static_cast<double>(g_tape.scrolls);
    state.counters["ratio_without_scrolls"] =
        plain > 0 && ideal > 0
            ? (g_tape.bytes - g_tape.scroll_bytes) / static_cast<double>(plain) / ideal
            : 0;
}
void BM_BytesPerMoveInView(benchmark::State& s) {
    bytes_of_moves(s, false);
}
void BM_BytesPerMoveAcross(benchmark::State& s) {
    bytes_of_moves(s, true);
}
BENCHMARK(BM_BytesPerMoveInView)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerMoveAcross)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
