// Runs a built program from a test: its own folder, the environment it is given, a key script and a
// screen dump, its output and its exit status. The program is started directly (no shell), so no
// argument, path or key script is ever reinterpreted on the way.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One word for a POSIX shell, for the tests that build a pipeline on purpose.
inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A built program in the build's bin folder.
inline std::string built_program(const std::string& name) {
    return std::string(TVFC_BIN_DIR) + "/" + name;
}

struct ProgramRun {
    int status = -1; // the exit status; -1 when the program did not exit (a signal)
    std::string out, err;
};

struct ProgramCall {
    std::string program;           // the file to run
    std::string name;              // argv[0]; the program's path when empty
    std::vector<std::string> args; // after argv[0]
    fs::path cwd;                  // empty: the test's own folder
    // true: only PATH=/usr/bin:/bin and `env`; false: the test's environment, less `unset`,
    // with `env` on top.
    bool clean_env = true;
    std::vector<std::string> env; // "NAME=value"
    std::vector<std::string> unset;
    std::string keys; // TVFC_KEYS, when not empty
    fs::path dump;    // TVFC_SCREEN_DUMP, when not empty
    fs::path stdin_path = "/dev/null";
    fs::path scratch; // where standard output and error are caught; the system's temp when empty
    bool keep_out = true;         // false: standard output goes to /dev/null
    bool merge_err = false;       // standard error where standard output goes, in the order written
    unsigned timeout_seconds = 0; // a program still running then is ended by SIGALRM (status -1)
};

namespace detail {

inline std::string env_name(const std::string& item) {
    return item.substr(0, item.find('='));
}

inline void env_set(std::vector<std::string>& env, const std::string& item) {
    const std::string name = env_name(item);
    for (std::string& e : env)
        if (env_name(e) == name) {
            e = item;
            return;
        }
    env.push_back(item);
}

} // namespace detail

// A program started and not yet waited for.
struct StartedProgram {
    pid_t pid = -1;
    std::string out_path, err_path;
    std::string failure; // why it could not be started
};

inline StartedProgram program_start(const ProgramCall& call) {
    std::vector<std::string> env;
    if (call.clean_env) {
        env.push_back("PATH=/usr/bin:/bin");
    } else {
        for (char** e = environ; *e; ++e) {
            std::string item(*e);
            bool drop = false;
            for (const std::string& u : call.unset)
                drop = drop || detail::env_name(item) == u;
            if (!drop) env.push_back(item);
        }
    }
    for (const std::string& e : call.env)
        detail::env_set(env, e);
    if (!call.keys.empty()) detail::env_set(env, "TVFC_KEYS=" + call.keys);
    if (!call.dump.empty()) detail::env_set(env, "TVFC_SCREEN_DUMP=" + call.dump.string());

    std::vector<std::string> argv_s;
    argv_s.push_back(call.name.empty() ? call.program : call.name);
    argv_s.insert(argv_s.end(), call.args.begin(), call.args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path dir = call.scratch.empty() ? fs::temp_directory_path() : call.scratch;
    std::string tmpl = (dir / "run-out.XXXXXX").string();
    const int out_fd = mkstemp(tmpl.data());
    const std::string out_path = tmpl;
    tmpl = (dir / "run-err.XXXXXX").string();
    const int err_fd = mkstemp(tmpl.data());
    const std::string err_path = tmpl;
    StartedProgram started;
    if (out_fd < 0 || err_fd < 0) {
        if (out_fd >= 0) ::close(out_fd), fs::remove(out_path);
        if (err_fd >= 0) ::close(err_fd), fs::remove(err_path);
        started.failure = "program_run: no scratch file in " + dir.string();
        return started;
    }
    const std::string cwd = call.cwd.string(), in_path = call.stdin_path.string();

    // Only async-signal-safe calls between fork and exec: the test binary may hold threads.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        const int in_fd = open(in_path.c_str(), O_RDONLY);
        if (in_fd < 0) _exit(126);
        const int out_to = call.keep_out ? out_fd : open("/dev/null", O_WRONLY);
        if (out_to < 0) _exit(126);
        if (dup2(in_fd, 0) < 0 || dup2(out_to, 1) < 0) _exit(126);
        if (dup2(call.merge_err ? out_to : err_fd, 2) < 0) _exit(126);
        if (call.timeout_seconds) alarm(call.timeout_seconds);
        execve(call.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out_fd);
    ::close(err_fd);
    started.pid = pid;
    started.out_path = out_path;
    started.err_path = err_path;
    if (pid < 0) started.failure = "program_run: fork failed";
    return started;
}

// Waits for a started program; its output, error text and exit status.
inline ProgramRun program_finish(StartedProgram& started) {
    ProgramRun r;
    if (started.pid > 0) {
        int st = 0;
        pid_t got;
        while ((got = waitpid(started.pid, &st, 0)) < 0 && errno == EINTR) {}
        if (got == started.pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        started.pid = -1;
    }
    if (!started.out_path.empty()) {
        r.out = read_bytes(started.out_path);
        r.err = read_bytes(started.err_path);
        fs::remove(started.out_path);
        fs::remove(started.err_path);
        started.out_path.clear();
        started.err_path.clear();
    }
    if (!started.failure.empty()) r.err += started.failure;
    return r;
}

inline ProgramRun program_run(const ProgramCall& call) {
    StartedProgram started = program_start(call);
    return program_finish(started);
}

// A temporary folder that goes away with the test.
class Scratch {
  public:
    Scratch() {
        std::string t = (fs::temp_directory_path() / "tvfc-run.XXXXXX").string();
        if (mkdtemp(t.data())) root_ = t;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& root() const { return root_; }
    fs::path operator/(const std::string& rel) const { return root_ / rel; }
    void put(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) const { return read_bytes(root_ / rel); }

    // A built program with only `env` ("NAME=value" items) from `cwd`; stdin is /dev/null, so no
    // program has a terminal.
    ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const fs::path& cwd) const {
        ProgramCall c;
        c.program = built_program(program);
        c.args = args;
        c.env = env;
        c.cwd = cwd;
        c.scratch = root_;
        return program_run(c);
    }

  private:
    fs::path root_;
};

} // namespace test_support
