// Golden screens for the screen tests: the current screen in the dump's text form, compared with
// tests/screen/golden/<name>.txt; TVFC_UPDATE_GOLDEN=1 rewrites the files instead.
#pragma once

#include "platform/console.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

inline std::string golden_screen() {
    return console_screen_dump();
}

inline void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(TVFC_SOURCE_DIR) + "/tests/screen/golden/" + name + ".txt";
    const char* update = std::getenv("TVFC_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << path << " (TVFC_UPDATE_GOLDEN=1 writes it)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "screen differs from " << path;
}
