// Streams and block transfers: reading a 1 MB text file line by line (CR LF and the Ctrl-Z
// check on every character), writing it back in text mode, and copying 256 KB with one
// read_huge and one write_huge, as the installer copies its files.
#include "doslib/dosserv.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Empty until setup() has run; the three benchmarks share this folder and its files.
fs::path g_dir;

// Does its work once per process: the first benchmark to call it makes the files, and later calls
// return at once because g_dir is set.
void setup() {
    if (!g_dir.empty()) return;
    const char* t = std::getenv("TMPDIR");
    g_dir = fs::path(t ? t : "/tmp") / "tvfc-files-bench";
    fs::create_directories(g_dir);
    setenv("TVFC_DRIVE_C", g_dir.c_str(), 1);
    setenv("TVFC_FLOPPIES", "", 1);
    machine_reset();
    std::ofstream out(g_dir / "LINES.TXT", std::ios::binary);
    // The size is tested before each line, so the file ends on a whole line, at 1,048,576 bytes or
    // less than one line past it.
    for (int i = 0; out.tellp() < (1 << 20); ++i)
        out << "Application " << i << " \"C:\\APPS\\PROG" << i % 97 << ".EXE\" 640 1\r\n";
    std::ofstream big(g_dir / "BIG.DAT", std::ios::binary);
    big << std::string(256 * 1024, 'z');
}

void BM_FgetsTextMegabyte(benchmark::State& state) {
    setup();
    char line[256];
    for (auto _ : state) {
        DosStreamPtr s(dos_fopen("C:\\LINES.TXT", "r"));
        long n = 0;
        while (dos_fgets(line, sizeof line, s.get()))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_FgetsTextMegabyte)->Unit(benchmark::kMillisecond);

void BM_FprintfTextMegabyte(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        DosStreamPtr s(dos_fopen("C:\\OUT.TXT", "w"));
        for (int i = 0; i < 20000; ++i)
            dos_fprintf(s.get(), "Application %d \"C:\\APPS\\PROG%d.EXE\" 640 1\n", i, i % 97);
    }
    // A line averages about 45 bytes with its CR LF, so a pass writes roughly 0.9 MB; the rate
    // counts lines, not bytes.
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_FprintfTextMegabyte)->Unit(benchmark::kMillisecond);

void BM_HugeCopy256K(benchmark::State& state) {
    setup();
    std::vector<uint8_t> buf(256 * 1024);
    for (auto _ : state) {
        int16_t in = -1, out = -1;
        dos_open("C:\\BIG.DAT", DOS_OPEN_READ, &in);
        // SkipWithError does not leave the loop by itself, hence the break.
        if (dos_create("C:\\COPY.DAT", 0, &out) != 0) {
            (void)dos_close(in);
            state.SkipWithError("the copy cannot be created");
            break;
        }
        // write_huge gets the count read_huge returned, not the buffer size, so a short read does
        // not write leftover bytes.
        int32_t n = read_huge(in, buf.data(), static_cast<int32_t>(buf.size()));
        benchmark::DoNotOptimize(write_huge(out, buf.data(), n));
        (void)dos_close(in); // only read
        // This result matters, unlike that of the source: a failed close means the copy cannot be
        // counted as written.
        if (dos_close(out) != 0) {
            state.SkipWithError("the copy was not written");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 256 * 1024);
}
BENCHMARK(BM_HugeCopy256K)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
