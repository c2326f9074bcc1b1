// A scratch machine per test: drive C: (and others on request) in a temporary host folder, the
// profile read afresh, no faults, no failing allocations.
#pragma once

#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "scratch_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    fs::path tmp;
    fs::path old_cwd;

    static constexpr const char* kProfileVars[] = {"TVFC_FLOPPIES", "TVFC_DOS_VERSION",
                                                   "TVFC_MACHINE_MODEL", "TVFC_DOS_PATH",
                                                   "TVFC_VIDEO_MODE"};

    void SetUp() override {
        old_cwd = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "tvfc-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        tmp = fs::canonical(templ);
        clear_env();
        setenv("TVFC_FLOPPIES", "", 1);
        fs::create_directories(tmp / "c");
        setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
        fs::current_path(tmp / "c");
        plat_clear_faults();
        far_fail_at(0);
        plat_call_log_enable(false);
        plat_profile_reload();
    }

    void TearDown() override {
        fs::current_path(old_cwd);
        plat_clear_faults();
        far_fail_at(0);
        plat_call_log_enable(false);
        remove_scratch_tree(tmp);
        clear_env();
        plat_profile_reload();
    }

    static void clear_env() {
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
        for (const char* v : kProfileVars)
            unsetenv(v);
    }

    // Sets profile variables (a null value unsets one) and reads the profile again.
    static void profile(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        plat_profile_reload();
    }

    // Points drive `letter` at the scratch folder `rel` (made when `make_it`).
    void drive(char letter, const std::string& rel, bool make_it = true) {
        fs::path p = tmp / rel;
        if (make_it) fs::create_directories(p);
        setenv((std::string("TVFC_DRIVE_") + letter).c_str(), p.c_str(), 1);
        plat_profile_reload();
    }

    // Host file under drive C:'s folder.
    fs::path host(const std::string& rel) const { return tmp / "c" / rel; }

    void put(const std::string& rel, const std::string& bytes) const {
        fs::path p = host(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::string get(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};
