// libFuzzer target: any text read as any value type is refused or stored, and a stored value
// shown as text reads back as the same value.
#include "widgets/edit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int16_t type = static_cast<int16_t>(static_cast<int8_t>(data[0]) % 20);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A TEXT value is copied whole, so its cell must hold the text.
    std::string cell(text.size() + 16, '\0');
    const int16_t r = text_to_value(type, text.c_str(), cell.data());
    if (r != 1 && r != -2 && r != -3) std::abort();
    if (r != 1) return 0;
    if (type == TEXT) {
        if (std::strcmp(cell.c_str(), text.c_str()) != 0) std::abort();
        return 0;
    }
    char shown[VALUE_TEXT_SIZE];
    if (value_to_text(type, cell.data(), shown, sizeof shown) != 1) std::abort();
    std::string again(16, '\0');
    if (text_to_value(type, shown, again.data()) != 1) std::abort();
    // Integers come back exactly; a float shown with six digits reads back as the same text.
    char shown_again[VALUE_TEXT_SIZE];
    value_to_text(type, again.data(), shown_again, sizeof shown_again);
    if (std::strcmp(shown, shown_again) != 0) std::abort();
    if (type != FLOAT && std::memcmp(cell.data(), again.data(), value_size(type)) != 0)
        std::abort();
    return 0;
}
