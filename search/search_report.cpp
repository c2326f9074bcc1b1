// The search tool's error routine: reports go to the error stream unless -s made it quiet.
#include "search/search_run.h"

#include "data/error_report.h"
#include "platform/cp437.h"
#include "platform/dos/dosapi.h"

#include <cstdio>
#include <string>

int16_t search_error_report(const char* format, const char* argument) {
    if (search_quiet()) return 0;
    std::string text = error_report_text(format, argument, rt_last_error_text());
    // Names and titles in the report come from files and drives.
    text = cp437_printable(text) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return 0;
}
