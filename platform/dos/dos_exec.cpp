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
int spawn_and_wait(const std::string& host, char* const argv[], char* const envp[]) {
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
    hand_over(&DosChildHandover::after_child);
    if (err != 0) {
        dos_fail(exec_error(err));
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
    if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
    return 0xFF;
}

} // namespace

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

// ---- DOS programs in the user's emulator ----------------------------------------------------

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

namespace {

// A command name found on the host PATH (or a name with a slash, as it is), "" when none.
std::string host_command(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t colon = dirs.find(':', start);
        std::string candidate(dirs, start, colon == std::string::npos ? colon : colon - start);
        if (candidate.empty()) candidate.push_back('.');
        candidate += '/';
        candidate += name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

} // namespace

std::string dos_emulator_command() {
    if (dos_emulator_is_builtin()) return dos_builtin_command();
    if (const char* v = std::getenv("TVFC_DOS_EMULATOR"); v && *v) return host_command(v);
    return host_command("dosbox");
}

bool dos_emulator_is_builtin() {
    const char* v = std::getenv("TVFC_DOS_EMULATOR");
    return v && std::strcmp(v, "builtin") == 0;
}

std::string dos_builtin_command() {
    // Beside the running program (build/bin, PREFIX/bin), else on the host PATH.
    std::string self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0 && static_cast<std::size_t>(n) < self.size()) {
        self.resize(static_cast<std::size_t>(n));
        std::string beside = self.substr(0, self.rfind('/') + 1) + "dosvm";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return host_command("dosvm");
}

std::string dos_fallback_emulator() {
    const char* v = std::getenv("TVFC_DOS_EMULATOR");
    if (v && *v && std::strcmp(v, "builtin") != 0) return host_command(v);
    return host_command("dosbox");
}

std::vector<std::string> dos_emulator_args(const char* program) {
    std::vector<std::string> args;
    HostPath hp;
    if (!program || plat_resolve(program, false, &hp) != 0 || hp.drive == 0) return args;
    const MachineProfile& p = plat_profile();
    for (int d = 1; d <= 26; ++d) {
        const std::string& root = p.drive_root[d];
        if (root.empty()) continue;
        struct stat st {};
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue; // no disk
        // The emulator's own command language quotes a path in double quotes; none may be in it.
        if (root.find('"') != std::string::npos) {
            if (d == hp.drive) return {};
            continue;
        }
        std::string mount =
            std::string("mount ") + static_cast<char>('a' + d - 1) + " \"" + root + "\"";
        if (static_cast<std::size_t>(d) <= p.floppies.size()) mount += " -t floppy";
        args.push_back("-c");
        args.push_back(mount);
    }
    // hp.dos is the canonical "X:\DIR\NAME.EXT": the drive, the folder and the program's name.
    const std::string& dos = hp.dos;
    std::size_t slash = dos.rfind('\\');
    if (dos.size() < 3 || slash == std::string::npos) return {};
    args.push_back("-c");
    args.push_back(dos.substr(0, 2));
    args.push_back("-c");
    std::string cd = "cd ";
    cd.append(dos, 2, slash <= 2 ? 1 : slash - 2); // the root is the backslash after the colon
    args.push_back(cd);
    args.push_back("-c");
    args.push_back(dos.substr(slash + 1));
    args.push_back("-c");
    args.push_back("exit");
    return args;
}

int dos_spawn_emulated(const char* program, const std::string& use) {
    std::string emulator = use.empty() ? dos_emulator_command() : use;
    if (emulator.empty()) {
        dos_fail(DOSERR_FILE_NOT_FOUND);
        return -1;
    }
    std::vector<std::string> args = dos_emulator_args(program);
    if (args.empty()) {
        dos_fail(DOSERR_PATH_NOT_FOUND);
        return -1;
    }
    args.insert(args.begin(), emulator);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildEnv env;
    child_environment(&env);
    // Without a screen of our own the emulator gets none either: its display and sound drivers
    // are told to stay quiet, unless the caller chose them.
    if (plat_profile().screen == SCREEN_NONE) {
        env.ptrs.pop_back();
        for (const char* var : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}) {
            std::string name(var, std::strchr(var, '=') - var);
            if (!std::getenv(name.c_str())) env.ptrs.push_back(const_cast<char*>(var));
        }
        env.ptrs.push_back(nullptr);
    }
    return spawn_and_wait(emulator, argv.data(), env.ptrs.data());
}

int dos_spawn_builtin(const char* program, std::string* refusal) {
    if (refusal) refusal->clear();
    const std::string dosvm = dos_builtin_command();
    if (dosvm.empty()) {
        dos_fail(DOSERR_FILE_NOT_FOUND);
        return -1;
    }
    // The reason of a refusal comes back in a file of its own: the status alone cannot tell it
    // from a program that ends with the same number.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string templ = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/tvfc-refusal.XXXXXX";
    int fd = mkstemp(templ.data());
    if (fd < 0) {
        dos_fail(DOSERR_ACCESS_DENIED);
        return -1;
    }
    close(fd);
    std::string arg0 = dosvm, opt = "--refusal", prog = program, end = "--";
    char* argv[] = {arg0.data(), opt.data(), templ.data(), end.data(), prog.data(), nullptr};
    ChildEnv env;
    child_environment(&env);
    int rc = spawn_and_wait(dosvm, argv, env.ptrs.data());
    std::string reason;
    if (std::FILE* f = std::fopen(templ.c_str(), "rb")) {
        char line[512];
        if (std::fgets(line, sizeof line, f)) reason = line;
        std::fclose(f);
    }
    unlink(templ.c_str());
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    if (!reason.empty()) {
        if (refusal) *refusal = reason;
        return DOS_BUILTIN_REFUSED;
    }
    return rc;
}
