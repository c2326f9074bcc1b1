// Error reports, routed to the handler the program registers at start-up.
#pragma once

#include <cstdint>
#include <string>

// Reports an error. The format's first %s is the argument, the second the system's text for the
// last error (rt_last_error_text); %% is one percent sign; nothing else is a conversion. Callers
// format numbers themselves and escape texts they embed (report_escape). Returns the handler's
// result (0 from the default, which writes the text and a newline on the error stream).
int16_t error_report(const char* format, const char* argument);

// Doubles every '%' so that a text can be embedded in a report format.
std::string report_escape(const char* text);

// Each program registers its own at start-up (the menu shell and the demos: message boxes; the
// installer: its error box; the search tool: the error stream unless quiet). Null puts the
// default back. Returns the handler replaced. A program setting, not machine state:
// machine_reset leaves it alone.
using ErrorReportHandler = int16_t (*)(const char* format, const char* argument);
ErrorReportHandler error_report_set_handler(ErrorReportHandler handler);

// The text error_report shows: the format with its %s slots filled (null arguments as "").
std::string error_report_text(const char* format, const char* argument, const char* system_text);
