// libFuzzer target: any key script parses without fault; a bad one is named, a good one gives
// items the console can deliver, and its keys, motions and waits written back in their plain
// forms (0xHHHH, move:DX,DY, wait:N) parse to the same items.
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
    std::string plain;
    std::vector<ScriptItem> expected;
    for (const ScriptItem& it : items) {
        char buf[40];
        switch (it.kind) {
        case ScriptItem::KEY:
            std::snprintf(buf, sizeof buf, "0x%04X ", it.key);
            break;
        case ScriptItem::MOVE:
            if (it.dx < -32000 || it.dx > 32000 || it.dy < -32000 || it.dy > 32000) std::abort();
            std::snprintf(buf, sizeof buf, "move:%d,%d ", it.dx, it.dy);
            break;
        case ScriptItem::WAIT:
            std::snprintf(buf, sizeof buf, "wait:%u ", it.ticks);
            break;
        case ScriptItem::BUTTONS:
            if (it.buttons & ~7u) std::abort(); // left, right and middle only
            continue;
        default:
            std::abort();
        }
        plain += buf;
        expected.push_back(it);
    }
    std::vector<ScriptItem> again;
    if (!key_script_parse(plain, again, nullptr) || again != expected) std::abort();
    return 0;
}
