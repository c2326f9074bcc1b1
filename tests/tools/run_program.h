// Runs a built program with only the given environment, from a given host folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tools_test {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so tests can compare line ends exactly. A file that
// cannot be opened reads as empty.
inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes one shell word of s. Within single quotes the shell changes nothing, so only the quote
// itself needs care: it's becomes 'it'\''s'.
inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The result of one run; status stays -1 when there is no normal exit.
struct Ran {
    int status = -1;
    std::string out, err;
};

// A temporary folder that goes away with the test.
class Scratch {
  public:
    Scratch() {
        std::string t = (fs::temp_directory_path() / "tvfc-tools.XXXXXX").string();
        root_ = mkdtemp(t.data());
    }
    ~Scratch() {
        // With an error code the removal does not throw, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Two copies would both remove the same folder, the first while the other still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& root() const { return root_; }
    fs::path operator/(const std::string& rel) const { return root_ / rel; }
    void put(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << bytes;
    }

    // `env` holds "NAME=value" items; stdin is /dev/null, so no program has a terminal.
    Ran run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const fs::path& cwd) const {
        // env -i drops the inherited environment, so the items of env and this PATH are all that
        // is passed on. The && keeps the program from starting in the wrong folder.
        std::string cmd = "cd " + quote(cwd.string()) + " && env -i PATH=/usr/bin:/bin";
        for (const std::string& e : env) {
            cmd += ' ';
            cmd += quote(e);
        }
        cmd += ' ';
        cmd += quote(std::string(TVFC_BIN_DIR) + "/" + program);
        for (const std::string& a : args) {
            cmd += ' ';
            cmd += quote(a);
        }
        cmd += " </dev/null >";
        cmd += quote((root_ / "stdout").string());
        cmd += " 2>";
        cmd += quote((root_ / "stderr").string());
        int rc = std::system(cmd.c_str());
        Ran r;
        // system returns a wait status, not the exit code, so it has to be unpacked.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = read_bytes(root_ / "stdout");
        r.err = read_bytes(root_ / "stderr");
        // Leaves nothing of the run behind in the scratch folder.
        fs::remove(root_ / "stdout");
        fs::remove(root_ / "stderr");
        return r;
    }

  private:
    fs::path root_;
};

} // namespace tools_test
