// libFuzzer target: any key script parses without fault; a bad one is named, a good one gives
// items the console can deliver, and its items written back in their plain forms (0xHHHH,
// move:DX,DY, wait:N, swap:X, press and release) parse to the same items.
#include "platform/pc/keyscript.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    std::string error;
    const bool ok = key_script_parse(text, items, &error);
    if (!ok && error.rfind("bad item \"", 0) != 0) std::abort();
    if (ok && !error.empty()) std::abort();
    for (const ScriptItem& it : items) {
        if (it.kind == ScriptItem::MOVE &&
            (it.dx < -32000 || it.dx > 32000 || it.dy < -32000 || it.dy > 32000))
            std::abort();
        if (it.kind == ScriptItem::BUTTONS && (it.buttons & ~7u)) std::abort(); // L, R, M only
        if (it.kind == ScriptItem::SWAP && (it.drive < 1 || it.drive > 26)) std::abort();
    }
    const std::string plain = key_script_text(items);
    const std::vector<ScriptItem>& expected = items;
    std::vector<ScriptItem> again;
    if (!key_script_parse(plain, again, nullptr) || again != expected) std::abort();
    return 0;
}
