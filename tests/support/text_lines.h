// A text cut into its lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of `text`, each without its end (`end`: "\n", or "\r\n" for a DOS text file); a last
// line without an end counts, nothing after a final end does.
inline std::vector<std::string> text_lines(const std::string& text, std::string_view end = "\n") {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.find(end, at);
        if (stop == std::string::npos) stop = text.size();
        out.push_back(text.substr(at, stop - at));
        at = stop + end.size();
    }
    return out;
}
