// Error reports: the registered handler, and the formatting whose %s slots take the argument
// and the system's text.
#include "data/error_report.h"
#include "platform/dos/dosapi.h"

#include <cstdio>

namespace {

int16_t default_error_report(const char* format, const char* argument) {
    std::string text = error_report_text(format, argument, rt_last_error_text());
    std::fprintf(stderr, "%s\n", text.c_str());
    return 0;
}

ErrorReportHandler g_error_handler = default_error_report;

} // namespace

int16_t error_report(const char* format, const char* argument) {
    return g_error_handler(format, argument);
}

ErrorReportHandler error_report_set_handler(ErrorReportHandler handler) {
    ErrorReportHandler old = g_error_handler;
    g_error_handler = handler ? handler : default_error_report;
    return old;
}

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
