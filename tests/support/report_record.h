// Reports recorded instead of shown: a test program that checks what error_report said puts
// the recording handler in place once (report_record_install, at start-up) and reads reports().
#pragma once

#include "data/error_report.h"

#include <cstdint>
#include <string>
#include <vector>

// Every report error_report received, formatted as the programs show it (without the trailing
// newline), with the system text given as "<sys>".
inline std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
}

inline int16_t report_record(const char* format, const char* argument) {
    reports().push_back(error_report_text(format, argument, "<sys>"));
    return 0;
}

// Registers report_record; returns true, so that it can set a namespace-scope constant.
inline bool report_record_install() {
    error_report_set_handler(report_record);
    return true;
}
