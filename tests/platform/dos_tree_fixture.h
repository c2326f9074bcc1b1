// A scratch host tree per test, with the machine profile pointing drives at its folders.
#pragma once

#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "support/machine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// The scratch machine with helpers that list what the DOS find calls return.
class DosTree : public MachineTest {
  protected:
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
