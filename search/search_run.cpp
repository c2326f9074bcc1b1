#include "search/search_run.h"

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

void vprint(std::FILE* stream, const char* fmt, va_list ap) {
    if (quiet_flag) return;
    std::vfprintf(stream, fmt, ap);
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
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(result & 0xFF);
}
