// DOS programs on the built-in machine: the program dosvm started as a child, like any other,
// and the reason of a refusal brought back in a file of its own.
#include "platform/dos/dos_internal.h"
#include "platform/dos/emulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::string g_refusal; // what the last run on the built-in machine was refused for
} // namespace

bool dos_emulator_is_builtin() {
    const std::string& chosen = dos_emulator_settings().command;
    if (!chosen.empty()) return chosen == "builtin";
    const char* v = std::getenv("TVFC_DOS_EMULATOR");
    return v && std::strcmp(v, "builtin") == 0;
}

std::string dos_builtin_command() {
    // Beside the running program (build/bin, PREFIX/bin), else on the host PATH.
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0 && static_cast<std::size_t>(n) < self.size()) {
        self.resize(static_cast<std::size_t>(n));
        const std::string beside = self.substr(0, self.rfind('/') + 1) + "dosvm";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return dos_emulator_host_command("dosvm");
}

std::string dos_builtin_last_refusal() {
    return g_refusal;
}

std::string dos_fallback_emulator() {
    const char* v = std::getenv("TVFC_DOS_EMULATOR");
    if (v && *v && std::strcmp(v, "builtin") != 0) return dos_emulator_host_command(v);
    return dos_emulator_host_command("dosbox");
}

int dos_spawn_builtin(const char* program, std::string* refusal) {
    if (refusal) refusal->clear();
    g_refusal.clear();
    const std::string dosvm = dos_builtin_command();
    if (dosvm.empty()) {
        dos_fail(DOSERR_FILE_NOT_FOUND);
        return -1;
    }
    // The status alone cannot tell a refusal from a program that ends with the same number.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string why = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/tvfc-refusal.XXXXXX";
    const int fd = mkstemp(why.data());
    if (fd < 0) {
        dos_fail(DOSERR_ACCESS_DENIED);
        return -1;
    }
    close(fd);
    std::string arg0 = dosvm, opt = "--refusal", end = "--", prog = program;
    char* argv[] = {arg0.data(), opt.data(), why.data(), end.data(), prog.data(), nullptr};
    std::vector<std::string> vars = exec_child_environment();
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // The refusal is read as soon as dosvm has ended, so that it is known while the terminal
    // is taken back (a refused program has no status to pause on).
    const int rc = exec_spawn_and_wait(dosvm, argv, envp.data(), [&why] {
        if (std::FILE* f = std::fopen(why.c_str(), "rb")) {
            char line[512];
            if (std::fgets(line, sizeof line, f)) g_refusal = line;
            std::fclose(f);
        }
        while (!g_refusal.empty() && (g_refusal.back() == '\n' || g_refusal.back() == '\r'))
            g_refusal.pop_back();
    });
    unlink(why.c_str());
    if (!g_refusal.empty()) {
        if (refusal) *refusal = g_refusal;
        return DOS_BUILTIN_REFUSED;
    }
    return rc;
}
