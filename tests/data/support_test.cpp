// The test program's error_report handler (recording), and the scratch-drive fixture.
#include "data/test_support.h"

#include "data/config.h"
#include "data/error_report.h"
#include "data/registry.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {
// Registered for the whole test program, before any test runs.
[[maybe_unused]] const bool g_handler_set = report_record_install();
} // namespace

std::string make_temp_dir() {
    // mkdtemp needs the six X at the end and replaces them in place, hence the writable copy; on
    // failure the result is an empty string.
    std::string t = (std::filesystem::temp_directory_path() / "tvfcdataXXXXXX").string();
    char* d = mkdtemp(t.data());
    return d ? std::string(d) : std::string();
}

void remove_tree(const std::string& path) {
    // With an error code the removal does not throw, so a failed clean-up does not end a test.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void set_profile(const std::vector<std::pair<std::string, std::string>>& vars) {
    // Names are collected first, because unsetenv changes the list that the loop walks.
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        if (kv.rfind("TVFC_", 0) == 0 && kv.rfind("TVFC_SCREEN", 0) != 0 &&
            kv.rfind("TVFC_UPDATE_GOLDEN", 0) != 0)
            names.push_back(kv.substr(0, kv.find('=')));
    }
    for (auto& n : names)
        unsetenv(n.c_str());
    for (auto& [k, v] : vars)
        setenv(k.c_str(), v.c_str(), 1);
    // Comes last, so the machine starts again with the new variables in place.
    machine_reset();
}

void DataTest::SetUp() {
    // Must run first, since tmp comes from the base fixture.
    MachineTest::SetUp();
    root = (tmp / "c").string();
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    reports().clear();
    config_set_program_path("");
}
