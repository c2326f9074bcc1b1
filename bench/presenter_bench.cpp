// Bytes and time the terminal presenter needs, on a fixed terminal type (xterm-256color), in each
// palette: the terminal's own colours (ansi), the 256-colour cube and the VGA colours by value
// (24-bit). The cases: one changed cell, one changed row and a whole screen whose colours all
// change (each cell's colours differ from its neighbour's: the worst case); a typed character
// (one changed cell in the colours of its row); and the full repaint of a real screen (the
// shell's Tovanel menu). After the timings a table gives the bytes per frame of each case and
// palette, and the goal for the 24-bit palette: at most 1.5 times the bytes of the terminal's
// own colours for the real screen's repaint and for the typed character. A missed goal says
// "GOAL MISSED" and ends with status 3.
#include "platform/host/presenter.h"
#include "platform/pc/console.h"

#include "presenter_support.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TVFC_SOURCE_DIR
#error "TVFC_SOURCE_DIR names the source tree (the real screen's dump)"
#endif

namespace {

constexpr TermPalette PALETTES[] = {PALETTE_ANSI, PALETTE_CUBE, PALETTE_VGA};
constexpr const char* PALETTE_NAMES[] = {"ansi", "256", "vga"};

const TermCaps& caps(TermPalette p) {
    static TermCaps c[3];
    static bool loaded = false;
    if (!loaded) {
        for (TermPalette q : PALETTES) {
            int fd = open("/dev/null", O_WRONLY);
            term_caps_load("xterm-256color", fd, &c[q]);
            close(fd);
            c[q].palette = q;
        }
        loaded = true;
    }
    return c[p];
}

struct Screen {
    std::vector<uint8_t> cells = std::vector<uint8_t>(4000);
    Screen() {
        for (std::size_t i = 0; i < 2000; ++i) {
            cells[i * 2] = ' ';
            cells[i * 2 + 1] = 0x17;
        }
    }
    Frame frame() const { return frame_of(cells.data()); }
};

const std::vector<uint8_t>& real_screen() {
    static std::vector<uint8_t> cells = [] {
        std::ifstream in(TVFC_SOURCE_DIR "/tests/shell/golden/tovanel_menu.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        DumpScreen d;
        std::string why;
        if (!console_dump_parse(ss.str(), &d, &why) || d.cols != 80 || d.rows != 25) {
            std::fprintf(stderr, "presenter_bench: the real screen: %s\n", why.c_str());
            std::exit(2);
        }
        return d.cells;
    }();
    return cells;
}

enum Case { ONE_CELL, ONE_ROW, ALL_COLOURS, TYPED, REAL_SCREEN, CASES };
constexpr const char* CASE_NAMES[] = {"one changed cell (colours alternate)", "one changed row",
                                      "full screen, every colour changing", "one typed character",
                                      "full repaint of a real screen"};

// One frame of case `k` (pass `flip`): changes the screen, renders, returns the bytes sent.
std::size_t frame_bytes(Case k, Presenter& p, Screen& s, int flip, std::string& out) {
    switch (k) {
    case REAL_SCREEN:
        s.cells = real_screen();
        p.invalidate();
        break;
    case TYPED: {
        uint8_t* c = &s.cells[static_cast<std::size_t>(12 * 80 + flip % 40) * 2];
        c[0] = static_cast<uint8_t>('a' + flip % 26);
        break;
    }
    default: {
        const int count = k == ONE_CELL ? 1 : k == ONE_ROW ? 80 : 2000;
        const int start = count == 2000 ? 0 : 12 * 80;
        for (int i = 0; i < count; ++i) {
            uint8_t* c = &s.cells[static_cast<std::size_t>(start + i) * 2];
            c[0] = static_cast<uint8_t>(flip % 2 ? 0xCD : 0xB0);
            c[1] = static_cast<uint8_t>(count == 2000 ? ((i + flip) % 127 + 1)
                                                      : (flip % 2 ? 0x1E : 0x4F));
        }
    }
    }
    out.clear();
    p.render(s.frame(), 80, 25, out);
    return out.size();
}

double bytes_per_frame(Case k, TermPalette pal) {
    Screen s;
    Presenter p(caps(pal));
    std::string out;
    p.render(s.frame(), 80, 25, out);
    std::size_t bytes = 0;
    constexpr int FRAMES = 200;
    for (int flip = 1; flip <= FRAMES; ++flip)
        bytes += frame_bytes(k, p, s, flip, out);
    return static_cast<double>(bytes) / FRAMES;
}

void run(benchmark::State& state, Case k, TermPalette pal) {
    Screen s;
    Presenter p(caps(pal));
    std::string out;
    p.render(s.frame(), 80, 25, out);
    std::size_t bytes = 0;
    long frames = 0;
    int flip = 0;
    for (auto _ : state) {
        bytes += frame_bytes(k, p, s, ++flip, out);
        ++frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] =
        frames ? static_cast<double>(bytes) / static_cast<double>(frames) : 0;
}

void register_all() {
    static constexpr const char* NAMES[] = {"OneCell", "OneRow", "FullScreen", "TypedChar",
                                            "RealScreen"};
    for (int k = 0; k < CASES; ++k)
        for (TermPalette pal : PALETTES) {
            const std::string name = std::string("BM_") + NAMES[k] + "/" + PALETTE_NAMES[pal];
            benchmark::RegisterBenchmark(name.c_str(), [k, pal](benchmark::State& st) {
                run(st, static_cast<Case>(k), pal);
            });
        }
}

} // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nbytes per frame on xterm-256color   %8s %8s %8s   vga/ansi\n", "ansi", "256",
                "vga");
    bool missed = false;
    for (int k = 0; k < CASES; ++k) {
        double b[3];
        for (TermPalette pal : PALETTES)
            b[pal] = bytes_per_frame(static_cast<Case>(k), pal);
        const double ratio = b[PALETTE_VGA] / b[PALETTE_ANSI];
        const bool goal = k == TYPED || k == REAL_SCREEN;
        std::printf("%-36s %8.1f %8.1f %8.1f   %.2f%s\n", CASE_NAMES[k], b[0], b[1], b[2], ratio,
                    goal ? (ratio <= 1.5 ? "  (goal 1.5: met)" : "  GOAL MISSED (goal 1.5)") : "");
        if (goal && ratio > 1.5) missed = true;
    }
    return missed ? 3 : 0;
}
