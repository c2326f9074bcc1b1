// Shared fixture of the data tests: a scratch drive C:, recorded reports, clean registry.
#pragma once

#include "support/host_files.h"
#include "support/machine_fixture.h"
#include "support/report_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// reports(): every report error_report received (the recording handler is in place for the
// whole test program).

// Host folder helpers.
std::string make_temp_dir();
void remove_tree(const std::string& path);

// Sets the machine profile from name=value pairs (TVFC_ variables not named are unset).
void set_profile(const std::vector<std::pair<std::string, std::string>>& vars);

// The scratch machine, with the current directory C:\, the reports cleared and the
// configuration's program path empty.
class DataTest : public MachineTest {
  protected:
    std::string root; // host folder of drive C:
    void SetUp() override;
    std::string host(const std::string& rel) const { return root + "/" + rel; }
};
