// A scratch host tree per test, with the machine profile pointing drives at its folders.
#pragma once

#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include "scratch_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

class DosTree : public ::testing::Test {
  protected:
    fs::path tmp;
    fs::path old_cwd;

    void SetUp() override {
        old_cwd = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "tvfc-paths-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        tmp = fs::canonical(templ);
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
        setenv("TVFC_FLOPPIES", "", 1);
        plat_clear_faults();
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        remove_scratch_tree(tmp);
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
        unsetenv("TVFC_FLOPPIES");
        plat_clear_faults();
        plat_profile_reload();
    }

    // Makes `rel` (a folder when it ends in '/') under the scratch tree.
    fs::path make(const std::string& rel, const std::string& content = "") {
        fs::path p = tmp / rel;
        if (!rel.empty() && rel.back() == '/') {
            fs::create_directories(p);
        } else {
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << content;
        }
        return p;
    }
    // Points drive `letter` at `rel` (made as a folder) and reloads the profile.
    void drive(char letter, const std::string& rel) {
        fs::path p = tmp / rel;
        fs::create_directories(p);
        setenv((std::string("TVFC_DRIVE_") + letter).c_str(), p.c_str(), 1);
        plat_profile_reload();
    }

    struct Found {
        std::string name;
        uint8_t attrib;
        int32_t size;
    };
    static std::vector<Found> find_all(const std::string& pattern, uint16_t mask,
                                       int16_t* first_rc = nullptr) {
        std::vector<Found> out;
        DosFind f;
        int16_t rc = dos_find_first(pattern.c_str(), mask, &f);
        if (first_rc) *first_rc = rc;
        while (rc == DOSERR_OK) {
            out.push_back({f.name, f.attrib, f.size});
            rc = dos_find_next(&f);
        }
        if (!out.empty()) {
            EXPECT_EQ(rc, DOSERR_NO_MORE_FILES);
        }
        return out;
    }
    static std::vector<std::string> names(const std::string& pattern, uint16_t mask) {
        std::vector<std::string> out;
        for (const Found& f : find_all(pattern, mask))
            out.push_back(f.name);
        return out;
    }
};
