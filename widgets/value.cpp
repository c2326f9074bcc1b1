// Typed values as text and back, and their bounds.
#include "widgets/edit.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool known(int16_t type) {
    return type >= 1 && type <= 16 && type != 2;
}

bool integer_type(int16_t type) {
    return type == BYTE || type == SHORT || type == WORD || type == INT16 || type == LONG ||
           type == DWORD;
}

// A decimal number as the C library reads one: optional leading blanks (when allowed), an
// optional sign, then at least one digit; what follows the digits is not looked at. Saturates
// instead of overflowing, so any range test that follows refuses it.
bool read_decimal(const char* s, bool blanks_and_sign, long long* out) {
    if (blanks_and_sign) {
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
    }
    bool negative = false;
    if (blanks_and_sign && (*s == '-' || *s == '+')) negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v < 10000000000LL) v = v * 10 + (*s - '0');
    }
    *out = negative ? -v : v;
    return true;
}

template <typename T> void store(void* data, T v) {
    std::memcpy(data, &v, sizeof v);
}
template <typename T> T load(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The value widened for comparison, as each type is compared.
long long widened(int16_t type, const void* p) {
    switch (type) {
    case BYTE:
        return load<uint8_t>(p);
    case SHORT:
    case WORD:
    case INT16:
        return load<int16_t>(p);
    case LONG:
        return load<int32_t>(p);
    case DWORD:
        return load<uint32_t>(p);
    default:
        return 0;
    }
}

} // namespace

std::size_t value_size(int16_t type) {
    switch (type) {
    case BYTE:
        return 1;
    case SHORT:
    case WORD:
    case INT16:
        return 2;
    case LONG:
    case DWORD:
    case FLOAT:
        return 4;
    default:
        return 0;
    }
}

int16_t value_to_text(int16_t type, const void* data, char* text, std::size_t size) {
    if (!known(type)) return -3;
    if (!data || !text || size == 0) return -1;
    switch (type) {
    case TEXT:
        std::snprintf(text, size, "%s", static_cast<const char*>(data));
        break;
    case BYTE:
    case DWORD:
        std::snprintf(text, size, "%llu", static_cast<unsigned long long>(widened(type, data)));
        break;
    case SHORT:
    case WORD:
    case INT16:
    case LONG:
        std::snprintf(text, size, "%lld", widened(type, data));
        break;
    case FLOAT:
        std::snprintf(text, size, "%g", static_cast<double>(load<float>(data)));
        break;
    default: // passed through: nothing to show
        text[0] = '\0';
        break;
    }
    return 1;
}

int16_t text_to_value(int16_t type, const char* text, void* data) {
    if (!known(type)) return -3;
    if (!text || !data) return -1;
    long long v = 0;
    switch (type) {
    case TEXT:
        std::memcpy(data, text, std::strlen(text) + 1);
        return 1;
    case BYTE:
        if (!read_decimal(text, false, &v) || v > 255) return -2;
        store<uint8_t>(data, static_cast<uint8_t>(v));
        return 1;
    case SHORT:
    case WORD:
    case INT16:
        if (!read_decimal(text, true, &v) || v < -32768 || v > 32767) return -2;
        store<int16_t>(data, static_cast<int16_t>(v));
        return 1;
    case LONG:
        if (!read_decimal(text, true, &v) || v < INT32_MIN || v > INT32_MAX) return -2;
        store<int32_t>(data, static_cast<int32_t>(v));
        return 1;
    case DWORD:
        if (!read_decimal(text, true, &v) || v < 0 || v > UINT32_MAX) return -2;
        store<uint32_t>(data, static_cast<uint32_t>(v));
        return 1;
    case FLOAT: {
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(text, &end);
        if (end == text || !std::isfinite(d)) return -2;
        const double m = std::fabs(d);
        // The magnitudes a float holds at full precision; zero is a value like any other.
        if (m != 0.0 && (m < 3.4e-38 || m > 3.4e38)) return -2;
        store<float>(data, static_cast<float>(d));
        return 1;
    }
    default: // passed through
        return 1;
    }
}

bool value_in_bounds(int16_t type, const void* value, const void* min, const void* max) {
    if (!integer_type(type) || !value) return true;
    const long long v = widened(type, value);
    if (min && v < widened(type, min)) return false;
    if (max && v > widened(type, max)) return false;
    return true;
}
