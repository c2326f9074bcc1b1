// The scratch machine every in-process test runs on: drive C: in a temporary host folder (the
// current directory), headless, no floppy, no mouse, no key script, the machine reset, the
// far-heap and drive-fault seams off, the host clock. A headless wait for a key whose script is
// used up, or the end of the program (dos_terminate), fails the test instead of ending the test
// program, unless the test asked for it (runs_out_of_keys, ends_program).
#pragma once

#include "platform/reset.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

// Thrown out of the key wait when the key script is used up (see MachineTest).
struct KeyScriptEnded : std::runtime_error {
    KeyScriptEnded()
        : std::runtime_error("the key script ran out while the program waited for a key") {}
};

// Thrown out of the program when it ends through dos_terminate (see MachineTest).
struct ProgramEnded : std::runtime_error {
    int status;
    explicit ProgramEnded(int s)
        : std::runtime_error("the program ended with status " + std::to_string(s)), status(s) {}
};

// Sets profile variables (a null value unsets one), then resets the machine.
void machine_profile(std::initializer_list<std::pair<const char*, const char*>> vars);

class MachineTest : public ::testing::Test {
  protected:
    std::filesystem::path tmp; // the scratch folder; drive C: is tmp/c

    void SetUp() override;
    void TearDown() override;

    static void profile(std::initializer_list<std::pair<const char*, const char*>> vars) {
        machine_profile(vars);
    }
    // The video mode, mouse (off, 2, 3) and model byte, then a machine reset.
    static void boot(const char* video_mode = "3", const char* mouse = "off",
                     const char* model = "FC");
    // Points drive `letter` at the scratch folder `rel` (made when `make_it`), then resets.
    void drive(char letter, const std::string& rel, bool make_it = true);

    // Host path of `rel` under drive C:'s folder, and files there.
    std::filesystem::path host(const std::string& rel) const;
    void put(const std::string& rel, const std::string& bytes) const;
    std::string get(const std::string& rel) const;
    // Makes `rel` under the scratch folder (a folder when it ends in '/'); returns its path.
    std::filesystem::path make(const std::string& rel, const std::string& content = "") const;

    // Runs `work`, which is expected to use up the key script: true when it did (the wait was
    // left without a test failure), false when `work` returned by itself.
    static bool runs_out_of_keys(const std::function<void()>& work);

    // Runs `work`, which is expected to end the program (dos_terminate): its exit status, or -1
    // when `work` returned by itself. An end outside this fails the test.
    static int ends_program(const std::function<void()>& work);

  private:
    std::filesystem::path old_cwd_;
};
