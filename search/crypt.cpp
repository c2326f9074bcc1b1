/*
 * Flips each byte of a string with one key by exclusive or, in place, so the same call scrambles
 * and unscrambles: 41h becomes DDh, and DDh becomes 41h again.
 */
#include "search/crypt.h"

#include <cstdio>
#include <cstdlib>

namespace {

long toggles = 0;

[[noreturn]] void assertion_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    std::fputs("Abnormal program termination\r\n", stderr);
    std::fflush(stderr);
    // _Exit runs no exit handlers and need not flush streams, hence the explicit flush before it.
    std::_Exit(3);
}

} // namespace

// The run-time library's assert, reporting the module as "crypt.cpp".
#define CRYPT_ASSERT(cond)                                                                         \
    do {                                                                                           \
        if (!(cond)) assertion_failed(#cond, "crypt.cpp", __LINE__);                               \
    } while (0)

int16_t crypt_toggle(char* s) {
    if (s == nullptr) return -1;
    ++toggles;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(s); *p != 0; ++p) {
        // A byte equal to the key would turn into zero and cut the string short.
        CRYPT_ASSERT(*p != CRYPT_KEY);
        *p = static_cast<unsigned char>(*p ^ CRYPT_KEY);
    }
    return 0;
}

long crypt_toggle_count() {
    return toggles;
}
