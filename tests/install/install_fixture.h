// A scratch machine for the installer: a distribution floppy in A:, a hard disk C:, the
// dialogs scripted and recorded, and the process exit turned into an exception.
#pragma once

#include "data/config.h"
#include "data/error_report.h"
#include "doslib/dosserv.h"
#include "install/installer.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/dos/hostpath.h"
#include "platform/heap.h"
#include "platform/pc/interrupts.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "support/host_files.h"
#include "support/machine_fixture.h"
#include "support/scratch_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Gives installer tests a throwaway machine: host folders play drives A: and C:, and environment
// variables describe the DOS profile. SetUp makes the folders and variables first, then resets
// machine and configuration, then hooks in the dialogs and the exit. The dialogs are lambdas
// without captures that reach the current test's script through one global pointer, logging there
// and taking their answers from it. The exit hook throws this struct, and run catches it and hands
// back the status, so an installer exit ends the sequence but not the test process.
struct InstallerExit {
    int status;
};

// What the dialogs were asked, in order, and how they answer.
struct ScriptedUi {
    std::vector<std::string> log;
    std::function<void()> on_message; // run when a message box waits for its key
    std::function<void()> on_error;   // run when an error box waits for its key
    int16_t confirm_answer = 1;
    // Null plays a user who leaves the form without choosing a directory.
    const char* install_dir = nullptr; // what the drive and path form returns
    std::string user_name = "Pat Example";

    // Keeps the order of showing, so back() is the last error shown; check for empty before using
    // it. The tag "error: " is 7 characters, so "error: Floppy removed" comes back as "Floppy
    // removed".
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind("error: ", 0) == 0) out.push_back(l.substr(7));
        return out;
    }
    // Compares whole entries, tag included: "name dialog" stands alone, but a notice must be asked
    // for as "notice: " plus its full text.
    bool saw(const std::string& entry) const {
        for (const std::string& l : log)
            if (l == entry) return true;
        return false;
    }
};

// Set by SetUp and null again after TearDown, so the scripted dialogs may run only between the
// two.
inline ScriptedUi* g_script_ui = nullptr;

inline InstallerUi scripted_ui() {
    InstallerUi ui{};
    ui.error = [](const char* f, const char* a) -> int16_t {
        // The last-error text is read before on_error runs, so nothing the hook does can change
        // the message logged.
        g_script_ui->log.push_back("error: " + error_report_text(f, a, rt_last_error_text()));
        if (g_script_ui->on_error) g_script_ui->on_error();
        return 0;
    };
    ui.message = [](const char* t) -> int16_t {
        g_script_ui->log.push_back(std::string("message: ") + t);
        if (g_script_ui->on_message) g_script_ui->on_message();
        return 0;
    };
    ui.notice = [](const char* t) -> int16_t {
        g_script_ui->log.push_back(std::string("notice: ") + t);
        return 0;
    };
    ui.confirm = [](const char* q) -> int16_t {
        g_script_ui->log.push_back(std::string("confirm: ") + q);
        return g_script_ui->confirm_answer;
    };
    ui.wait_show = [](const char* t) -> int16_t {
        g_script_ui->log.push_back(std::string("wait: ") + t);
        return 0;
    };
    ui.wait_close = []() -> int16_t {
        g_script_ui->log.push_back("wait closed");
        return 0;
    };
    ui.banner = [](int16_t which, const char* a, const char* b) {
        g_script_ui->log.push_back("banner " + std::to_string(which) + ": " + a + " / " + b);
    };
    ui.apply_scheme = [](int16_t n) { g_script_ui->log.push_back("scheme " + std::to_string(n)); };
    ui.choose_color = []() -> int16_t {
        g_script_ui->log.push_back("colour choice");
        return 0;
    };
    ui.choose_install_dir = []() -> const char* {
        g_script_ui->log.push_back("install form");
        return g_script_ui->install_dir;
    };
    ui.ask_user_name = []() -> int16_t {
        g_script_ui->log.push_back("name dialog");
        // The old name is released before its pointer is overwritten, as the field is the only
        // hold on it here.
        release_block(settings.FC_USER);
        settings.FC_USER = dup_string(g_script_ui->user_name.c_str());
        return 0;
    };
    return ui;
}

class InstallTest : public ::testing::Test {
  public:
    fs::path tmp;
    fs::path old_cwd;
    ScriptedUi ui;

    static constexpr const char* kProfileVars[] = {"TVFC_FLOPPIES",      "TVFC_DOS_VERSION",
                                                   "TVFC_MACHINE_MODEL", "TVFC_DOS_PATH",
                                                   "TVFC_VIDEO_MODE",    "TVFC_KEYS"};

    void SetUp() override {
        old_cwd = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "tvfc-inst-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        tmp = fs::canonical(templ);
        // Must come before the setenv calls below, since it unsets every drive letter as well as
        // the profile variables. It also keeps settings of the calling shell out of the test.
        clear_env();
        fs::create_directories(tmp / "c");
        fs::create_directories(tmp / "disk1");
        setenv("TVFC_DRIVE_C", (tmp / "c").c_str(), 1);
        setenv("TVFC_DRIVE_A", (tmp / "disk1").c_str(), 1);
        setenv("TVFC_FLOPPIES", "1440", 1);
        fs::current_path(tmp / "c");
        plat_clear_faults();
        far_fail_at(0);
        machine_reset();
        config_reset();
        g_script_ui = &ui;
        installer_set_ui(scripted_ui());
        // The throw leaves the installer at the point of exit, so code after the exit call does
        // not run, as with a real exit.
        installer_set_exit([](int status) { throw InstallerExit{status}; });
    }

    // Tests with many cases call TearDown and SetUp by hand between cases. Keep them paired,
    // because SetUp overwrites tmp and old_cwd. The ui member is not reset here, so its log and
    // answers carry over.
    void TearDown() override {
        // Step out first: the current directory was inside the tree that is removed below.
        fs::current_path(old_cwd);
        plat_clear_faults();
        far_fail_at(0);
        crit_restore();
        config_reset();
        installer_set_exit(nullptr);
        g_script_ui = nullptr;
        remove_scratch_tree(tmp);
        clear_env();
        machine_reset();
    }

    static void clear_env() {
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("TVFC_DRIVE_") + d).c_str());
        for (const char* v : kProfileVars)
            unsetenv(v);
    }

    static void profile(std::initializer_list<std::pair<const char*, const char*>> vars) {
        machine_profile(vars);
    }

    // Files of the scratch tree (relative to tmp).
    void put(const std::string& rel, const std::string& bytes) const {
        write_host(tmp / rel, bytes);
    }
    std::string get(const std::string& rel) const { return read_host(tmp / rel); }
    bool exists(const std::string& rel) const { return fs::exists(tmp / rel); }
    void read_only(const std::string& rel, bool on = true) const {
        // Only the write bits change, so a protected folder can still be listed and its files
        // read.
        fs::permissions(tmp / rel,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        on ? fs::perm_options::remove : fs::perm_options::add);
    }

    // A distribution disk with the three product files (the search tool a copy of the real one
    // when `real_search_tool`, else a few bytes).
    void make_disk(const std::string& rel, bool shell = true, bool real_search_tool = false) {
        if (real_search_tool) {
            fs::create_directories(tmp / rel);
            fs::copy_file(TVFC_BIN_DIR "/Tvfcsrch", tmp / rel / "TVFCSRCH.EXE",
                          fs::copy_options::overwrite_existing);
        } else {
            put(rel + "/TVFCSRCH.EXE", "search tool bytes");
        }
        put(rel + "/TVFCHELP.MSG", "help text\r\n");
        // 70,000 bytes is more than a 16-bit count can hold (65,535), so copying this file takes
        // more than one DOS read.
        if (shell) put(rel + "/TOVANEL.EXE", std::string(70000, 'S'));
    }

    // Runs the sequence; the exit status (0 when it returned).
    int run(int argc = 1) {
        // An exit from either call ends up in the catch; any other exception passes through to the
        // test.
        try {
            installer_start();
            run_installation(argc);
            return 0;
        } catch (const InstallerExit& e) {
            return e.status;
        }
    }
};
