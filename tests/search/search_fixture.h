// Small DOS drives in temporary folders, and runs of the built search tool on them.
#pragma once

#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace search_test {

namespace fs = std::filesystem;

// DOS text: every "\n" becomes CR LF.
inline std::string dos_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

using test_support::read_bytes;
using test_support::shell_quote;
using RunResult = test_support::ProgramRun;

inline const char* app_header = "Ferncast DOS Tovanel Application File, Version 1\n";
inline const char* menu_header = "Ferncast DOS Tovanel Menu File, Version 1\n";
inline const char* learned_header = "Ferncast DOS Tovanel Learned Application File, Version 1\n";

// A scratch machine: drive C: (and D: on request) in a temporary folder. The configuration in
// C:\ puts the list files in C:\TVFC\.
class Drives {
  public:
    Drives() {
        std::string tmpl = (fs::temp_directory_path() / "tvfcsrch.XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        root_ = mkdtemp(buf.data());
        fs::create_directories(root_ / "c" / "TVFC");
        text("tvfc.cfg", "FC_ETC = \"C:\\TVFC\\\"\nFC_BIN = \"C:\\TVFC\\\"\nFC_USER = \"\"\n"
                         "FC_COLOR = 1\nFC_USE_DRAWER = 0\nFC_DELETE_MASK = 0\n"
                         "FC_USE_FOLDER = 1\n");
    }
    ~Drives() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Drives(const Drives&) = delete;
    Drives& operator=(const Drives&) = delete;

    // Host path of a DOS path on drive c (or d), written with slashes: "WP51/WP.EXE".
    fs::path host(const std::string& rel, char drive = 'c') const {
        return root_ / std::string(1, drive) / rel;
    }
    // A program file of `bytes` bytes.
    void file(const std::string& rel, long bytes, char drive = 'c') const {
        fs::path p = host(rel, drive);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(static_cast<std::size_t>(bytes), 'x');
    }
    void text(const std::string& rel, const std::string& content) const {
        fs::path p = host(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << dos_text(content);
    }
    void use_drive_d() {
        has_d_ = true;
        fs::create_directories(root_ / "d");
    }
    // One more variable for the runs, "NAME=value".
    void env(const std::string& assignment) { env_.push_back(assignment); }
    fs::path root() const { return root_; }
    std::string list(const std::string& name) const { return read_bytes(host("TVFC/" + name)); }
    bool exists(const std::string& rel) const { return fs::exists(host(rel)); }

    // Runs the program as "Tvfcsrch" from C:\ with only this machine in its environment.
    RunResult run(const std::vector<std::string>& args) const {
        test_support::ProgramCall c;
        c.program = test_support::built_program("Tvfcsrch");
        c.name = "Tvfcsrch";
        c.args = args;
        c.cwd = host("");
        c.env = {"TVFC_DRIVE_C=" + host("").string()};
        if (has_d_) c.env.push_back("TVFC_DRIVE_D=" + (root_ / "d").string());
        c.env.push_back("TVFC_FLOPPIES=1440,1440");
        c.env.push_back("TVFC_SCREEN=none");
        c.env.insert(c.env.end(), env_.begin(), env_.end());
        c.scratch = root_;
        return test_support::program_run(c);
    }

  private:
    fs::path root_;
    bool has_d_ = false;
    std::vector<std::string> env_;
};

} // namespace search_test
