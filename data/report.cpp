// Formatting of error reports: the format's %s slots take the argument and the system's text.
#include "data/error_report.h"
#include "data/listfile.h"

// Expands a report format in one pass: %% becomes a single percent sign, the first %s the argument
// and the second the system's text, while a null value or a further %s adds nothing. Inserted text
// is not scanned again. report_escape doubles percent signs, so text built into a format comes out
// unchanged.
std::string error_report_text(const char* format, const char* argument, const char* system_text) {
    std::string out;
    if (!format) return out;
    int slot = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's') {
            const char* v = slot == 0 ? argument : slot == 1 ? system_text : nullptr;
            if (v) out += v;
            ++slot;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string report_escape(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
    return out;
}
