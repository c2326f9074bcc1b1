// Ending the program (function 4Ch), with the seam that lets a test see the end instead.
#include "platform/dos/dosapi.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<void (*)(uint8_t)> g_handler{nullptr};
}

void dos_set_terminate_handler(void (*handler)(uint8_t status)) {
    g_handler.store(handler);
}

void dos_terminate(uint8_t status) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (auto handler = g_handler.load()) handler(status);
    std::exit(status); // also when a handler returned after all
}
