// The one case rule of the system outside DOS names: only the letters A to Z and a to z have a
// case (what DOS programs compare with; code page 437 letters fold only in DOS names, see
// dosname_upper). Never the C library's, whose answer depends on the locale.
#pragma once

#include <span>
#include <string_view>

constexpr unsigned char ascii_upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr unsigned char ascii_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
constexpr bool ascii_is_letter(unsigned char c) {
    return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z';
}
constexpr char ascii_upper(char c) {
    return static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
}
constexpr char ascii_lower(char c) {
    return static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
}

// Equal when folded.
constexpr bool ascii_equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// True when `s` begins with `prefix`, folded.
constexpr bool ascii_starts_with_fold(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_equal_fold(s.substr(0, prefix.size()), prefix);
}

// Order of the folded texts, byte by byte (unsigned), a prefix first: negative, 0 or positive.
constexpr int ascii_compare_fold(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char p = ascii_upper(static_cast<unsigned char>(a[i]));
        const unsigned char q = ascii_upper(static_cast<unsigned char>(b[i]));
        if (p != q) return p < q ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The bytes of a text, as the unsigned values the tables and ranges above compare.
inline std::span<const unsigned char> ascii_bytes(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// A C string as a view; null is the empty text.
constexpr std::string_view ascii_view(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}
