// The check every layer's reset test makes: each module with state is fresh, is moved away from
// that, and one machine_reset must bring every one of them back.
#pragma once

#include "platform/reset.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

struct ResetModule {
    const char* name;
    std::function<void()> disturb;
    std::function<bool()> fresh; // as a freshly started program finds it (may put it there)
    // Looking would disturb it again: its own test checks that the disturbance took.
    bool checked_apart = false;
};

// What looking at a layer's modules does to them.
enum class ResetLook {
    keeps,  // nothing: a module stays disturbed
    undoes, // it may put a module back, so each is disturbed again after
};

inline void expect_one_reset_puts_back(std::span<const ResetModule> modules, ResetLook look) {
    for (const ResetModule& m : modules)
        ASSERT_TRUE(m.fresh()) << m.name << " is not fresh after the fixture's reset";
    for (const ResetModule& m : modules) {
        m.disturb();
        if (m.checked_apart) continue;
        EXPECT_FALSE(m.fresh()) << m.name << " was not disturbed, so the check proves nothing";
        if (look == ResetLook::undoes) m.disturb();
    }
    machine_reset();
    for (const ResetModule& m : modules)
        EXPECT_TRUE(m.fresh()) << m.name << " keeps state across machine_reset";
}
