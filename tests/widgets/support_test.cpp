// The test program's own error_report and help function, and the scratch-drive fixture.
#include "widgets/widgets_support.h"

#include "data/config.h"
#include "data/error_report.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/dos_seams.h"
#include "platform/heap.h"
#include "platform/profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
}

std::vector<int16_t>& help_requests() {
    static std::vector<int16_t> r;
    return r;
}

int16_t error_report(const char* format, const char* argument) {
    reports().push_back(error_report_text(format, argument, "<sys>"));
    return 0;
}

int16_t program_help(int16_t topic) {
    help_requests().push_back(topic);
    return 0;
}

std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_host(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void WidgetTest::SetUp() {
    std::string t = (std::filesystem::temp_directory_path() / "tvfcwidgXXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    root = t;
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        if (kv.rfind("TVFC_", 0) == 0) names.push_back(kv.substr(0, kv.find('=')));
    }
    for (auto& n : names)
        unsetenv(n.c_str());
    setenv("TVFC_DRIVE_C", root.c_str(), 1);
    setenv("TVFC_FLOPPIES", "", 1);
    setenv("TVFC_SCREEN", "none", 1);
    setenv("TVFC_MOUSE", "off", 1);
    plat_profile_reload();
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    reports().clear();
    help_requests().clear();
    config_reset();
    config_set_program_path("");
}

void WidgetTest::TearDown() {
    far_fail_at(0);
    config_reset();
    config_set_program_path(nullptr);
    plat_clear_faults();
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(root, ec);
}
