// libFuzzer target: any bytes from a terminal, with any timing, decode without fault, and every
// key the decoder gives is one the BIOS can hold.
#include "platform/host/keydecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    KeyDecoder d({{"\x1b[11~", 0x3B00}, {"\x1bOd", 0x73E0}}, size % 2 == 0);
    std::vector<InputEvent> out;
    long now = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes 0xFE mean "time passes" so that the lone-Escape path is explored too.
        if (data[i] == 0xFE) {
            now += 30;
            d.timeout(now, out);
            continue;
        }
        d.feed(data[i], now, out);
    }
    d.timeout(now + 1000, out);
    if (d.pending()) std::abort(); // everything is resolved once the delay has passed
    for (const auto& e : out)
        if (e.kind == InputEvent::KEY && e.key == 0) std::abort();
    return 0;
}
