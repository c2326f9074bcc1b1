/*
 * Gives each test a fresh machine on a temporary host folder and takes it down again. Settings
 * travel through environment variables, so the helpers that change them finish with machine_reset.
 * The two handlers turn a used-up key script or a program end into an exception, and the file-wide
 * flags tell them whether the running test asked for that; runs_out_of_keys and ends_program set
 * the flags and catch the exceptions.
 */
#include "support/machine_fixture.h"

#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/pc/console.h"
#include "platform/reset.h"
#include "support/host_files.h"
#include "support/scratch_tree.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every variable of the machine profile; the fixture starts from none of them set.
constexpr const char* PROFILE_VARS[] = {"TVFC_FLOPPIES", "TVFC_DOS_VERSION", "TVFC_MACHINE_MODEL",
                                        "TVFC_DOS_PATH", "TVFC_VIDEO_MODE",  "TVFC_MOUSE",
                                        "TVFC_KEYS",     "TVFC_SCREEN",      "TVFC_SCREEN_DUMP",
                                        "TVFC_CLOCK",    "TVFC_THREADS",     "TVFC_CDROMS"};

// A profile variable missing from the list would let the caller's own environment leak into the
// tests.
void clear_profile_env() {
    for (char d = 'A'; d <= 'Z'; ++d)
        unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
    for (const char* v : PROFILE_VARS)
        unsetenv(v);
}

bool g_expect_end = false;
bool g_expect_exit = false;

// Throws in both cases, so control never goes back to the key wait; the flag decides just whether
// a failure is recorded first.
void on_script_end() {
    if (!g_expect_end) ADD_FAILURE() << KeyScriptEnded().what();
    throw KeyScriptEnded();
}

void on_terminate(uint8_t status) {
    if (!g_expect_exit) ADD_FAILURE() << ProgramEnded(status).what();
    throw ProgramEnded(status);
}

void seams_off() {
    plat_clear_faults();
    far_fail_at(0);
    plat_call_log_enable(false);
}

} // namespace

void MachineTest::SetUp() {
    old_cwd_ = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "tvfc-machine-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    tmp = fs::canonical(templ);
    fs::create_directories(tmp / "c");
    fs::current_path(tmp / "c");
    // Clearing must come before the setenv calls below, as it would wipe them, and the reset comes
    // last so that it runs with the new profile and handlers in place.
    clear_profile_env();
    setenv("TVFC_SCREEN", "none", 1);
    setenv("TVFC_FLOPPIES", "", 1);
    setenv("TVFC_MOUSE", "off", 1);
    setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
    seams_off();
    g_expect_end = false;
    g_expect_exit = false;
    console_set_script_end_handler(on_script_end);
    dos_set_terminate_handler(on_terminate);
    machine_reset();
}

void MachineTest::TearDown() {
    seams_off();
    std::error_code ec;
    // Leaves the scratch folder before it is removed; the error code keeps a failure here from
    // throwing and skipping the rest of the cleanup.
    fs::current_path(old_cwd_, ec);
    remove_scratch_tree(tmp);
    clear_profile_env();
    setenv("TVFC_SCREEN", "none", 1);
    machine_reset();
    console_set_script_end_handler(nullptr);
    dos_set_terminate_handler(nullptr);
}

void machine_profile(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
        // Null and "" differ: null removes the variable, "" leaves it set but empty. Variables not
        // named keep their values.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    machine_reset();
}

void MachineTest::boot(const char* video_mode, const char* mouse, const char* model) {
    profile(
        {{"TVFC_VIDEO_MODE", video_mode}, {"TVFC_MOUSE", mouse}, {"TVFC_MACHINE_MODEL", model}});
}

void MachineTest::drive(char letter, const std::string& rel, bool make_it) {
    // Relative to the scratch folder, not to drive C:, so drive('D', "d") maps D: to tmp/d.
    fs::path p = tmp / rel;
    if (make_it) fs::create_directories(p);
    setenv((std::string("TVFC_DRIVE_") + letter).c_str(), p.c_str(), 1);
    machine_reset();
}

fs::path MachineTest::host(const std::string& rel) const {
    return tmp / "c" / rel;
}

void MachineTest::put(const std::string& rel, const std::string& bytes) const {
    write_host(host(rel), bytes);
}

std::string MachineTest::get(const std::string& rel) const {
    return read_host(host(rel));
}

fs::path MachineTest::make(const std::string& rel, const std::string& content) const {
    fs::path p = tmp / rel;
    if (!rel.empty() && rel.back() == '/') {
        fs::create_directories(p);
    } else {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    return p;
}

bool MachineTest::runs_out_of_keys(const std::function<void()>& work) {
    g_expect_end = true;
    bool ended = false;
    try {
        work();
    } catch (const KeyScriptEnded&) {
        ended = true;
    }
    g_expect_end = false;
    return ended;
}

int MachineTest::ends_program(const std::function<void()>& work) {
    g_expect_exit = true;
    // A real status fits in a uint8_t, so -1 cannot be mistaken for one. A key script that runs
    // out inside work still fails the test, and its exception passes through here uncaught.
    int status = -1;
    try {
        work();
    } catch (const ProgramEnded& e) {
        status = e.status;
    }
    g_expect_exit = false;
    return status;
}
