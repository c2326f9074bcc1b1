#include "search/search_run.h"

#include "platform/cp437.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What this module writes: whether the run is quiet, and the list directory.
struct RunState {
    bool quiet = false;
    std::string list_dir;
};
RunState g_run;

[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_run = RunState{}; }), true);

// Arguments come from the command line, the files and the drives: what is printed is made safe
// for the terminal as a whole.
void vprint(std::FILE* stream, const char* fmt, va_list ap) {
    if (g_run.quiet) return;
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(static_cast<std::size_t>(n));
    std::string shown = cp437_printable(text);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fflush(stream);
}

} // namespace

bool search_quiet() {
    return g_run.quiet;
}
void search_set_quiet(bool quiet) {
    g_run.quiet = quiet;
}

const char* search_list_dir() {
    return g_run.list_dir.c_str();
}
void search_set_list_dir(const char* dir) {
    g_run.list_dir = dir ? dir : "";
}

std::string list_path(const char* file_name) {
    return g_run.list_dir + file_name;
}

void search_out(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(stdout, fmt, ap);
    va_end(ap);
}

void search_err(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(stderr, fmt, ap);
    va_end(ap);
}

void search_exit(int result) {
    dos_terminate(static_cast<uint8_t>(result & 0xFF));
}
