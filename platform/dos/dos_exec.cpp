// The environment, running a program and waiting for it (function 4B00h), replacing the running
// program, and the program's own path.
#include "platform/ascii.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/emulator.h"
#include "platform/dos/handover.h"
#include "platform/dos/hostpath.h"
#include "platform/profile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<const DosChildHandover*> g_handover{nullptr};

void hand_over(void (*DosChildHandover::*step)()) {
    const DosChildHandover* h = g_handover.load();
    if (h && h->*step) (h->*step)();
}
} // namespace

void dos_set_child_handover(const DosChildHandover* handover) {
    g_handover.store(handover);
}

extern char** environ;

namespace {

int16_t exec_error(int err) {
    switch (err) {
    case ENOENT:
        return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
        return DOSERR_PATH_NOT_FOUND;
    case ENOMEM:
    case E2BIG:
        return DOSERR_NO_MEMORY;
    case ENOEXEC:
        return DOSERR_INVALID_DATA; // not a program DOS could load
    default:
        return DOSERR_ACCESS_DENIED;
    }
}

// The host file of a program path, or a DOS error code.
int16_t program_host(const char* path, std::string* host) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    Resolved r;
    if (int16_t rc = fs_resolve(path, false, &r)) return rc;
    if (r.is_dir) return DOSERR_ACCESS_DENIED;
    *host = r.host;
    return DOSERR_OK;
}

// Host argument vector: argv as given, or just the program path when there is none.
std::vector<char*> host_args(const char* path, const char* const argv[]) {
    std::vector<char*> args;
    if (argv && argv[0]) {
        for (const char* const* a = argv; *a; ++a)
            args.push_back(const_cast<char*>(*a));
    } else {
        args.push_back(const_cast<char*>(path));
    }
    args.push_back(nullptr);
    return args;
}

// The caller's environment, with the drive folders and the screen dump as absolute host paths: a
// child starts in another host directory (the DOS current one) and must see the same drives,
// also when C: was only implied by the directory this program started in.
struct ChildEnv {
    std::vector<std::string> vars;
    std::vector<char*> ptrs;
};

// `replacing`: the child takes this program's place, and with it the rest of the key script.
void child_environment(ChildEnv* env, bool replacing = false) {
    const MachineProfile& p = plat_profile();
    const DosChildHandover* h = g_handover.load();
    const bool hand_on_keys = replacing && p.keys && h && h->script_rest;
    auto replaced = [&](const char* v) {
        if (!p.screen_dump.empty() && std::strncmp(v, "TVFC_SCREEN_DUMP=", 17) == 0) return true;
        if (!p.screen_png.empty() && std::strncmp(v, "TVFC_SCREEN_PNG=", 16) == 0) return true;
        if (hand_on_keys && std::strncmp(v, "TVFC_KEYS=", 10) == 0) return true;
        if (std::strncmp(v, "TVFC_DRIVE_", 11) != 0 || v[11] < 'A' || v[11] > 'Z' || v[12] != '=')
            return false;
        return !p.drive_root[v[11] - 'A' + 1].empty();
    };
    for (char** v = environ; v && *v; ++v)
        if (!replaced(*v)) env->vars.emplace_back(*v);
    for (int d = 1; d <= 26; ++d) {
        if (p.drive_root[d].empty()) continue;
        std::string value = p.drive_root[d];
        // A floppy drive's disks, the one in the drive first, so the child finds it inserted.
        std::vector<std::string> disks = fs_floppy_disks_from_current(static_cast<uint16_t>(d));
        if (!disks.empty()) {
            value.clear();
            for (const std::string& disk : disks)
                value += (value.empty() ? "" : ":") + disk;
        }
        env->vars.push_back(std::string("TVFC_DRIVE_") + static_cast<char>('A' + d - 1) + "=" +
                            value);
    }
    if (!p.screen_dump.empty()) env->vars.push_back("TVFC_SCREEN_DUMP=" + p.screen_dump);
    if (!p.screen_png.empty()) env->vars.push_back("TVFC_SCREEN_PNG=" + p.screen_png);
    // A child inherits the PATH this machine booted with, not what AUTOEXEC.BAT says by now.
    if (p.dos_path_from_autoexec) env->vars.push_back("TVFC_DOS_PATH=" + *p.dos_path);
    if (hand_on_keys) env->vars.push_back("TVFC_KEYS=" + h->script_rest());
    for (std::string& v : env->vars)
        env->ptrs.push_back(v.data());
    env->ptrs.push_back(nullptr);
}

void flush_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
}

// Starts a host program with the terminal lent to it and waits: its exit status (low 8 bits; a
// program killed by a signal ends as a shell reports it), or -1 with the DOS error recorded.
// `ended` runs once the child has ended, before the terminal is taken back.
std::atomic<int> g_last_child_signal{0};
std::atomic<int> g_last_child_status{0};

int spawn_and_wait(const std::string& host, char* const argv[], char* const envp[],
                   const std::function<void()>& ended = {}) {
    g_last_child_signal = 0;
    g_last_child_status = 0;
    flush_standard_streams();
    hand_over(&DosChildHandover::before_child);
    pid_t pid = -1;
    int err = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, envp);
    int status = 0;
    if (err == 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    // How the child ended is known before the terminal comes back (its pause line tells it).
    int result = 0xFF;
    if (err == 0 && WIFEXITED(status)) result = WEXITSTATUS(status) & 0xFF;
    if (err == 0 && WIFSIGNALED(status)) {
        g_last_child_signal = WTERMSIG(status);
        result = (128 + WTERMSIG(status)) & 0xFF;
    }
    g_last_child_status = err == 0 ? result : -1;
    if (err == 0 && ended) ended();
    hand_over(&DosChildHandover::after_child);
    if (err != 0) {
        dos_fail(exec_error(err));
        return -1;
    }
    return result;
}

} // namespace

std::vector<std::string> exec_child_environment() {
    ChildEnv env;
    child_environment(&env);
    return std::move(env.vars);
}

void exec_lend_terminal() {
    flush_standard_streams();
    hand_over(&DosChildHandover::before_child);
}

void exec_take_back_terminal() {
    hand_over(&DosChildHandover::after_child);
}

int exec_spawn_and_wait(const std::string& host, char* const argv[], char* const envp[],
                        const std::function<void()>& ended) {
    return spawn_and_wait(host, argv, envp, ended);
}

int dos_last_child_signal() {
    return g_last_child_signal;
}

int dos_last_child_status() {
    return g_last_child_status;
}

const char* dos_getenv(const char* name) {
    dos_enter(0);
    if (!name || !*name) return nullptr;
    if (ascii_equal_fold(name, "PATH")) {
        const MachineProfile& p = plat_profile();
        return p.dos_path ? p.dos_path->c_str() : nullptr;
    }
    if (const char* v = std::getenv(name)) return v;
    // DOS keeps names in capitals; a program asking in lower case still finds them.
    std::string upper(name);
    for (char& c : upper)
        c = ascii_upper(c);
    return std::getenv(upper.c_str());
}

// The DOS call's entry for a program to start: the drive's state, then the program's host file.
// False (with the DOS error recorded) when it cannot be started.
static bool program_to_start(const char* path, std::string* host) {
    int16_t e = dos_enter(fs_path_drive(path));
    if (!e) e = program_host(path, host);
    if (e) dos_fail(e);
    return !e;
}

int dos_spawn_wait(const char* path, const char* const argv[]) {
    std::string host;
    if (!program_to_start(path, &host)) return -1;
    std::vector<char*> args = host_args(path, argv);
    ChildEnv env;
    child_environment(&env);
    return spawn_and_wait(host, args.data(), env.ptrs.data());
}

int dos_exec_replace(const char* path, const char* const argv[]) {
    std::string host;
    if (!program_to_start(path, &host)) return -1;
    if (access(host.c_str(), X_OK) != 0) {
        dos_fail(exec_error(errno));
        return -1;
    }
    std::vector<char*> args = host_args(path, argv);
    ChildEnv env;
    child_environment(&env, true);
    flush_standard_streams();
    // The new program gets the terminal as it was; the screen dump is written now, since exit
    // handlers do not run across execve.
    hand_over(&DosChildHandover::before_replace);
    execve(host.c_str(), args.data(), env.ptrs.data());
    const int err = errno;
    // Still this program: its screen goes on, and the dump is written again at the real exit.
    hand_over(&DosChildHandover::replace_failed);
    dos_fail(exec_error(err));
    return -1;
}

std::string dos_program_path() {
    dos_enter(0);
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    buf.resize(static_cast<size_t>(n));
    return plat_dos_path_of_host(buf);
}

// A program the emulator runs, or one the host runs itself.
ProgramKind dos_program_kind(const char* path) {
    std::string host;
    if (!program_to_start(path, &host)) return PROGRAM_MISSING;
    if (access(host.c_str(), X_OK) != 0) return PROGRAM_DOS;
    char magic[4] = {};
    std::FILE* f = std::fopen(host.c_str(), "rb");
    if (!f) return PROGRAM_DOS;
    std::size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    if (n >= 4 && std::memcmp(magic,
                              "\x7f"
                              "ELF",
                              4) == 0)
        return PROGRAM_HOST;
    if (n >= 2 && magic[0] == '#' && magic[1] == '!') return PROGRAM_HOST;
    return PROGRAM_DOS;
}
