// The two routines each program supplies to the shared library.
#pragma once

#include <cstdint>
#include <string>

// Reports an error. The format's first %s is the argument, the second the system's text for the
// last error (rt_last_error_text); %% is one percent sign; nothing else is a conversion. Callers
// format numbers themselves and escape texts they embed (report_escape). Returns 0.
// The search tool prints on the error stream unless quiet; the installer shows a message box.
int16_t error_report(const char* format, const char* argument);

// The help function called for F1 with a help topic. The search tool's shows the help text; the
// installer's does nothing and returns 0.
int16_t program_help(int16_t topic);

// The text error_report shows: the format with its %s slots filled (null arguments as "").
std::string error_report_text(const char* format, const char* argument, const char* system_text);

// The search tool's quiet flag (-s): its error_report prints nothing while it is on.
void error_report_set_quiet(bool quiet);
