// Shared fixture of the widget tests: the scratch machine, recorded reports and help requests.
#pragma once

#include "support/host_files.h"
#include "support/machine_fixture.h"
#include "support/report_record.h"

#include <cstdint>
#include <string>
#include <vector>

// reports(): every report error_report received (recorded for the whole test program).

// Every topic the program's help function was asked for.
std::vector<int16_t>& help_requests();

class WidgetTest : public MachineTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Host path of `rel` on drive C:.
    std::string host(const std::string& rel) const { return MachineTest::host(rel).string(); }
};
