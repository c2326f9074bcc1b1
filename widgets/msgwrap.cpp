// The word-wrapping line maker of the message boxes, and the time of day they measure with.
#include "platform/pc/clock.h"
#include "widgets/msgbox.h"

#include <algorithm>

namespace {
constexpr int LINE_BUFFER = 120;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

std::vector<std::string> msg_wrap_lines(std::string_view text, int wrap_width, int max_rows) {
    std::vector<std::string> lines;
    if (max_rows <= 0) return lines;
    // The line buffer holds wrap width + 1 characters at the most.
    const std::size_t full =
        static_cast<std::size_t>(std::clamp(wrap_width, 1, LINE_BUFFER - 1)) + 1;
    std::string line;
    std::size_t i = 0;
    auto emit = [&](std::string s) {
        lines.push_back(std::move(s));
        return static_cast<int>(lines.size()) < max_rows;
    };
    while (i < text.size()) {
        char c = text[i++];
        if (c == '\n') {
            if (!emit(std::move(line))) return lines;
            line.clear();
            continue;
        }
        line += c;
        if (line.size() < full) continue;
        // Back from the end to a place where the next character or the one before is blank.
        std::size_t cut = line.size();
        auto blank_at = [&](std::size_t k) { return k < line.size() && is_blank(line[k]); };
        while (cut > 0 && !blank_at(cut) && !is_blank(line[cut - 1]))
            --cut;
        if (cut == 0) cut = line.size(); // one word longer than the line: cut hard
        std::string rest = line.substr(cut);
        line.resize(cut);
        if (!emit(std::move(line))) return lines;
        // Blanks after the cut go, and so does one newline right after them.
        std::size_t k = 0;
        while (k < rest.size() && is_blank(rest[k]))
            ++k;
        rest.erase(0, k);
        if (rest.empty()) {
            while (i < text.size() && is_blank(text[i]))
                ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        }
        line = std::move(rest);
    }
    if (!line.empty()) emit(std::move(line));
    return lines;
}

TimeOfDay msg_time_of_day() {
    TimeOfDay t{};
    dos_get_time(&t.hour, &t.minute, &t.second, &t.hundredths);
    return t;
}

long msg_hundredths_between(const TimeOfDay& a, const TimeOfDay& b) {
    auto total = [](const TimeOfDay& t) {
        return ((long(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    long d = total(b) - total(a);
    if (d < 0) d += 24L * 60 * 60 * 100;
    return d;
}
