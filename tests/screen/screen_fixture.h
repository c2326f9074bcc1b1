// A fresh emulated machine for each test: headless, no key script, the given video mode.
#pragma once

#include "platform/profile.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

struct MachineFixture : ::testing::Test {
    void boot(const char* video_mode = "3", const char* mouse = "off", const char* model = "FC") {
        setenv("TVFC_SCREEN", "none", 1);
        setenv("TVFC_VIDEO_MODE", video_mode, 1);
        setenv("TVFC_MOUSE", mouse, 1);
        setenv("TVFC_MACHINE_MODEL", model, 1);
        unsetenv("TVFC_KEYS");
        unsetenv("TVFC_SCREEN_DUMP");
        plat_profile_reload();
    }
    void SetUp() override { boot(); }
    void TearDown() override {
        unsetenv("TVFC_VIDEO_MODE");
        unsetenv("TVFC_MOUSE");
        unsetenv("TVFC_MACHINE_MODEL");
        plat_profile_reload();
    }
};
