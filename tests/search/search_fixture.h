// Small DOS drives in temporary folders, and runs of the built search tool on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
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

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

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
    void env(const std::string& assignment) {
        env_ += ' ';
        env_ += shell_quote(assignment);
    }
    fs::path root() const { return root_; }
    std::string list(const std::string& name) const { return read_bytes(host("TVFC/" + name)); }
    bool exists(const std::string& rel) const { return fs::exists(host(rel)); }

    // Runs the program as "Tvfcsrch" from C:\ with only this machine in its environment.
    RunResult run(const std::vector<std::string>& args) const {
        fs::path out = root_ / "stdout", err = root_ / "stderr";
        std::string cmd = "cd " + shell_quote(host("").string()) + " && env -i PATH=/usr/bin:/bin" +
                          " TVFC_DRIVE_C=" + shell_quote(host("").string()) +
                          (has_d_ ? " TVFC_DRIVE_D=" + shell_quote((root_ / "d").string()) : "") +
                          " TVFC_FLOPPIES=1440,1440 TVFC_SCREEN=none" + env_ +
                          " bash -c 'exec -a Tvfcsrch \"$0\" \"$@\"' " +
                          shell_quote(std::string(TVFC_BIN_DIR) + "/Tvfcsrch");
        for (const auto& a : args) {
            cmd += ' ';
            cmd += shell_quote(a);
        }
        cmd += " >";
        cmd += shell_quote(out.string());
        cmd += " 2>";
        cmd += shell_quote(err.string());
        int rc = std::system(cmd.c_str());
        RunResult r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = read_bytes(out);
        r.err = read_bytes(err);
        return r;
    }

  private:
    fs::path root_;
    bool has_d_ = false;
    std::string env_;
};

} // namespace search_test
