// The console's calls for the devices.
#include "platform/pc/startup.h"

#include <atomic>

namespace {
// Set once from a static initializer and read from any thread: plain atomics, constant-initialized.
std::atomic<bool (*)()> g_attach{nullptr};
std::atomic<void (*)()> g_flush{nullptr};
std::atomic<void (*)(int)> g_wait_slice{nullptr};
} // namespace

void pc_set_console_calls(const PcConsoleCalls& calls) {
    g_attach = calls.attach;
    g_flush = calls.flush;
    g_wait_slice = calls.wait_slice;
}

bool pc_console_attach() {
    auto* attach = g_attach.load();
    return attach && attach();
}

void pc_console_flush() {
    if (auto* flush = g_flush.load()) flush();
}

void pc_console_wait_slice(int ms) {
    if (auto* wait = g_wait_slice.load()) wait(ms);
}
