// Shared fixture of the widget tests: a scratch drive C:, a headless screen, recorded reports
// and help requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Every report error_report received, with the system text shown as "<sys>".
std::vector<std::string>& reports();
// Every topic the program's help function was asked for.
std::vector<int16_t>& help_requests();

std::string read_host(const std::string& path);
void write_host(const std::string& path, const std::string& bytes);

class WidgetTest : public ::testing::Test {
  protected:
    std::string root; // host folder of drive C:
    void SetUp() override;
    void TearDown() override;
    std::string host(const std::string& rel) const { return root + "/" + rel; }
};
