/*
 * Holds the quiet flag and the list directory of a run, and formats what the search tool prints.
 * The two output routines differ only in their stream: both pass their arguments to vprint, which
 * returns at once while the flag is set. A machine reset puts both values back, so a later run in
 * the same process does not inherit them.
 */
#include "search/search_run.h"

#include "platform/cp437.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool quiet_flag = false;
std::string list_dir;

[[maybe_unused]] const bool g_registered = (machine_reset_register([] {
                                                quiet_flag = false;
                                                list_dir.clear();
                                            }),
                                            true);

// Arguments come from the command line, the files and the drives: what is printed is made safe
// for the terminal as a whole.
void vprint(std::FILE* stream, const char* fmt, va_list ap) {
    if (quiet_flag) return;
    // Measuring uses up an argument list, so it works on a copy and ap stays whole for the second
    // pass. "%d" with 12 gives n = 2 and a buffer of 3 bytes; the last takes the terminator, which
    // the second resize drops.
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
    return quiet_flag;
}
void search_set_quiet(bool quiet) {
    quiet_flag = quiet;
}

const char* search_list_dir() {
    return list_dir.c_str();
}
void search_set_list_dir(const char* dir) {
    list_dir = dir ? dir : "";
}

std::string list_path(const char* file_name) {
    return list_dir + file_name;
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
