// The test program's error_report and help handlers (recording), and the widget fixture.
#include "widgets/widgets_support.h"

#include "data/config.h"
#include "data/error_report.h"
#include "screen/program_help.h"

#include <filesystem>

std::vector<int16_t>& help_requests() {
    static std::vector<int16_t> r;
    return r;
}

namespace {
int16_t record_help(int16_t topic) {
    help_requests().push_back(topic);
    return 0;
}
// Registered for the whole test program, before any test runs.
[[maybe_unused]] const bool g_handlers_set =
    (report_record_install(), program_help_set_handler(record_help), true);
} // namespace

void WidgetTest::SetUp() {
    MachineTest::SetUp();
    // Both lists are static and would otherwise carry entries over from the test before.
    reports().clear();
    help_requests().clear();
    config_reset();
    config_set_program_path("");
}

void WidgetTest::TearDown() {
    // The configuration is reset while the machine still exists, in the reverse order of SetUp.
    config_reset();
    config_set_program_path(nullptr);
    MachineTest::TearDown();
}
