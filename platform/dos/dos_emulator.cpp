// DOS programs in the user's emulator: which emulator it is, the names it gives long host names,
// the configuration file a run hands it, and the run itself.
//
// Nothing the user or the machine names reaches the emulator's command language as it is: every
// drive is mounted through a symbolic link with a plain name in a scratch folder (so a drive
// folder may hold quotes, a percent sign, a newline or 250 characters), names are those the
// emulator gives itself, checked to be plain DOS names, and a percent sign is doubled, since the
// [autoexec] section is read as a batch file.
#include "platform/ascii.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/emulator.h"
#include "platform/dos/hostpath.h"
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

EmulatorSettings g_settings;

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

// The host folder drive d holds now: for a floppy drive the disk in it.
std::string drive_folder(int d) {
    std::vector<std::string> disks = fs_floppy_disks_from_current(static_cast<uint16_t>(d));
    std::string root = disks.empty() ? plat_profile().drive_root[d] : disks.front();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A host name for messages: bytes outside printable ASCII as '?'.
std::string shown(std::string_view host_name) {
    std::string s;
    for (unsigned char c : ascii_bytes(host_name))
        s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return s;
}

// ---- The emulator's names ---------------------------------------------------------------------

struct EmulatedName {
    std::string host, dos;
};

// The names the emulator gives the entries of a host folder, in the order it reads them: a name
// that is not a DOS name (longer than 8.3, blanks, leading dots before a long extension, or one
// upper-casing like a name given before) becomes the first letters, a tilde and a number one
// above the highest of the names given before that begin alike.
std::vector<EmulatedName> emulated_names(const std::string& dir) {
    std::vector<EmulatedName> out;
    struct Alias {
        std::string name;
        int number;
    };
    std::vector<Alias> aliases;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string up;
        bool alias = false;
        for (char c : name) {
            if (c == ' ') {
                alias = true;
                continue;
            }
            up += ascii_upper(c);
        }
        std::size_t dot = up.find('.');
        if (dot != std::string::npos && up.size() - dot > 4) {
            std::size_t lead = up.find_first_not_of('.');
            up.erase(0, lead == std::string::npos ? up.size() : lead);
            alias = true;
            dot = up.find('.');
        }
        const std::size_t len = dot == std::string::npos ? up.size() : dot;
        alias = alias || len > 8;
        if (!alias)
            for (const EmulatedName& given : out)
                if (given.dos == up) alias = true;
        std::string dos = up;
        if (alias) {
            const std::size_t alike = std::min<std::size_t>(len, 6);
            int number = 1;
            for (const Alias& a : aliases)
                if (a.name.compare(0, alike, up, 0, alike) == 0)
                    number = std::max(number, a.number + 1);
            const std::string digits = std::to_string(number);
            const std::size_t keep = len + digits.size() + 1 > 8 ? 8 - digits.size() - 1 : len;
            dos = up.substr(0, keep) + "~" + digits;
            if (dot != std::string::npos) dos += up.substr(up.rfind('.'), 4);
            if (dos.size() > 12) dos.resize(12);
            aliases.push_back({dos, number});
        }
        out.push_back({name, dos});
    }
    closedir(d);
    return out;
}

// A DOS name the emulator's command line reads as one plain name: 1 to 8 characters, a dot and
// at most 3 more, of the letters, digits and signs DOS allows in names.
bool plain_dos_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
        if (!ok || c == '\0') return false;
    }
    return true;
}

// A batch line's text: the percent sign doubled, since the emulator expands it.
std::string batch_text(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

} // namespace

// ---- Settings and the emulator's command ------------------------------------------------------

void dos_emulator_configure(const EmulatorSettings& settings) {
    g_settings = settings;
}

const EmulatorSettings& dos_emulator_settings() {
    return g_settings;
}

std::string dos_emulator_command_problem(std::string_view command) {
    if (command.size() > 126) return "it is longer than a DOS command line (126 characters)";
    for (unsigned char c : ascii_bytes(command)) {
        if (c < 0x20 || c == 0x7F) return "it holds a control character";
        if (c >= 0x80) return "it holds a character outside ASCII";
    }
    return "";
}

std::string dos_emulator_host_command(const std::string& name) {
    return host_command(name);
}

std::string dos_emulator_command() {
    if (!g_settings.command.empty()) return host_command(g_settings.command);
    if (const char* v = std::getenv("TVFC_DOS_EMULATOR"); v && *v) return host_command(v);
    return host_command("dosbox");
}

EmulatorFlavour dos_emulator_flavour_of(std::string_view version_output) {
    std::string low;
    for (char c : version_output)
        low += ascii_lower(c);
    if (low.find("dosbox-x") != std::string::npos) return EMULATOR_DOSBOX_X;
    if (low.find("dosbox staging") != std::string::npos ||
        low.find("dosbox-staging") != std::string::npos)
        return EMULATOR_STAGING;
    if (low.find("dosbox") != std::string::npos) return EMULATOR_DOSBOX;
    return EMULATOR_OTHER;
}

const char* dos_emulator_flavour_name(EmulatorFlavour flavour) {
    switch (flavour) {
    case EMULATOR_DOSBOX:
        return "DOSBox";
    case EMULATOR_DOSBOX_X:
        return "DOSBox-X";
    case EMULATOR_STAGING:
        return "DOSBox Staging";
    default:
        return "an emulator taking DOSBox's configuration file";
    }
}

namespace {

// What `command -version` prints (standard output and error), waiting at most a few seconds;
// the emulator gets no display and no sound for it.
std::string version_output(const std::string& command) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    std::vector<std::string> vars = exec_child_environment();
    vars.push_back("SDL_VIDEODRIVER=dummy");
    vars.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = command, arg1 = "-version";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execve(command.c_str(), argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    if (pid > 0) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long spent =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (spent >= 5000 || text.size() > 8192) break;
            pollfd p{out[0], POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(5000 - spent));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            char buf[512];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        kill(pid, SIGKILL); // it has ended by now, or it never will by itself
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    close(out[0]);
    return text;
}

std::mutex g_flavour_mutex;
std::map<std::string, EmulatorFlavour> g_flavours;

} // namespace

EmulatorFlavour dos_emulator_flavour() {
    const std::string command = dos_emulator_command();
    if (command.empty()) return EMULATOR_OTHER;
    std::lock_guard<std::mutex> lock(g_flavour_mutex);
    auto it = g_flavours.find(command);
    if (it != g_flavours.end()) return it->second;
    EmulatorFlavour f = dos_emulator_flavour_of(version_output(command));
    g_flavours[command] = f;
    return f;
}

// ---- The program's path and the run's files ---------------------------------------------------

std::string dos_emulator_path(const char* program, std::string* problem) {
    problem->clear();
    HostPath hp;
    if (!program || plat_resolve(program, false, &hp) != 0 || hp.drive == 0 || !hp.exists) {
        *problem = std::string(program ? program : "") + " is not on a drive of this machine.";
        return "";
    }
    if (hp.drive == 26) {
        *problem = hp.dos + " is on drive Z:, which the DOS emulator keeps for its own programs.";
        return "";
    }
    const std::string root = drive_folder(hp.drive);
    const bool inside =
        hp.host.compare(0, root.size(), root) == 0 &&
        (hp.host.size() == root.size() || hp.host[root.size()] == '/' || root == "/");
    if (!inside) {
        *problem = hp.dos +
                   " cannot be handed to the DOS emulator: it is not inside its drive's "
                   "folder " +
                   shown(root) + ".";
        return "";
    }
    std::string dos(1, static_cast<char>('A' + hp.drive - 1));
    dos += ':';
    std::string dir = root;
    const std::string rel = hp.host.substr(root == "/" ? 0 : root.size());
    for (std::size_t start = 0; start < rel.size();) {
        std::size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        const std::string comp = rel.substr(start, slash - start);
        start = slash + 1;
        if (comp.empty()) continue;
        std::string name;
        for (const EmulatedName& n : emulated_names(dir))
            if (n.host == comp) name = n.dos;
        if (name.empty() || !plain_dos_name(name)) {
            *problem = hp.dos +
                       " cannot be handed to the DOS emulator: it has no plain DOS name "
                       "for \"" +
                       shown(comp) +
                       "\" (DOS names are ASCII letters, digits and the signs "
                       "! # $ % & ' ( ) - @ ^ _ ` { } ~). Rename it on the host.";
            return "";
        }
        dos += '\\';
        dos += name;
        dir += "/" + comp;
    }
    return dos;
}

namespace {
// The [autoexec] section the emulator is given, at most (with CR LF line ends).
constexpr std::size_t AUTOEXEC_MAX = 3584;
} // namespace

EmulatorPlan dos_emulator_plan(const char* program, const std::string& scratch,
                               EmulatorFlavour flavour) {
    EmulatorPlan plan;
    const std::string dos = dos_emulator_path(program, &plan.problem);
    if (dos.empty()) return plan;
    for (const std::string& command : g_settings.commands) {
        std::string why = dos_emulator_command_problem(command);
        if (!why.empty()) {
            plan.problem = "The emulator command \"" + shown(command) +
                           "\" in the settings cannot be passed to the emulator: " + why + ".";
            return plan;
        }
    }
    const MachineProfile& p = plat_profile();
    std::string autoexec = "@echo off\n";
    bool taken[27] = {};
    for (int d = 1; d <= 26; ++d) {
        if (p.drive_root[d].empty()) continue;
        taken[d] = true;
        const std::string folder = drive_folder(d);
        // Z: is the emulator's own drive; a drive without its folder holds no disk.
        if (d == 26 || !is_folder(folder)) continue;
        const char letter = static_cast<char>('a' + d - 1);
        plan.links.emplace_back(letter, folder);
        autoexec += std::string("mount ") + letter + " " + scratch + "/" + letter;
        if (static_cast<std::size_t>(d) <= p.floppies.size())
            autoexec += " -t floppy";
        else if (p.cdroms.find(static_cast<char>('A' + d - 1)) != std::string::npos)
            autoexec += " -t cdrom";
        autoexec += "\n";
    }
    // The status drive: the last free letter before Z:.
    for (int d = 25; d >= 3 && !plan.status_drive; --d)
        if (!taken[d]) plan.status_drive = static_cast<char>('A' + d - 1);
    const std::string status = plan.status_drive ? std::string(1, plan.status_drive) + ":\\" : "";
    if (plan.status_drive)
        autoexec += std::string("mount ") + ascii_lower(plan.status_drive) + " " + scratch + "/s\n";
    for (const std::string& command : g_settings.commands)
        if (!command.empty()) autoexec += batch_text(command) + "\n";
    // dos is "X:\DIR\NAME.EXT": the drive, the folder and the program's name.
    const std::size_t slash = dos.rfind('\\');
    const std::string name = dos.substr(slash + 1);
    autoexec += dos.substr(0, 2) + "\n";
    autoexec +=
        "cd " + batch_text(slash <= 2 ? std::string("\\") : dos.substr(2, slash - 2)) + "\n";
    const bool batch = name.size() > 4 && name.compare(name.size() - 4, 4, ".BAT") == 0;
    // The emulator opens a line's redirection before it reads the line's IF: only GOTO lines
    // may be conditional.
    if (plan.status_drive)
        autoexec += "IF EXIST " + batch_text(name) + " GOTO RUN\nECHO missing>" + status +
                    "MISSING.TXT\nGOTO END\n:RUN\n";
    autoexec += (batch ? "CALL " : "") + batch_text(name) + "\n";
    if (plan.status_drive) {
        autoexec += "CALL " + status + "ENDED.BAT\n:END\n";
        // The highest ERRORLEVEL the program's status reaches is the status.
        plan.status_bat = "@echo off\r\n";
        for (int n = 255; n >= 1; --n)
            plan.status_bat +=
                "IF ERRORLEVEL " + std::to_string(n) + " GOTO S" + std::to_string(n) + "\r\n";
        for (int n = 0; n <= 255; ++n) {
            if (n > 0) plan.status_bat += ":S" + std::to_string(n) + "\r\n";
            plan.status_bat +=
                "ECHO " + std::to_string(n) + ">" + status + "STATUS.TXT\r\n" + "GOTO END\r\n";
        }
        plan.status_bat += ":END\r\n";
    }
    if (!g_settings.stay_open) autoexec += "exit\n";
    // DOSBox 0.74 keeps the section as a 4 KB batch file and aborts beyond it.
    const std::size_t bytes =
        autoexec.size() +
        static_cast<std::size_t>(std::count(autoexec.begin(), autoexec.end(), '\n'));
    if (bytes > AUTOEXEC_MAX) {
        plan.problem = "The emulator's start-up lines are too long together (" +
                       std::to_string(bytes) + " bytes; the emulator takes " +
                       std::to_string(AUTOEXEC_MAX) +
                       "): take some of the commands out of the settings.";
        return plan;
    }
    plan.conf = std::string("[sdl]\nfullscreen=") + (g_settings.full_screen ? "true" : "false") +
                "\n\n[autoexec]\n" + autoexec;
    plan.conf_path = scratch + "/run.conf";
    switch (flavour) {
    case EMULATOR_STAGING:
        // Neither the user's primary configuration nor a dosbox.conf in the program's folder.
        plan.args = {"--noprimaryconf", "--nolocalconf", "--conf", plan.conf_path};
        break;
    case EMULATOR_DOSBOX_X:
        plan.args = {"-conf", plan.conf_path, "-nopromptfolder"};
        break;
    default:
        plan.args = {"-conf", plan.conf_path};
        break;
    }
    return plan;
}

bool dos_emulator_has_display() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

// ---- The run ----------------------------------------------------------------------------------

namespace {

// The scratch folder of a run, in TMPDIR when that is a short plain path (the emulator reads it in
// its own command language, in a section of limited size), else in /tmp; removed with everything
// in it.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
        const bool plain = base.size() < 200 && std::all_of(base.begin(), base.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
                                      c == '-';
                           });
        if (!plain || !is_folder(base)) base = "/tmp";
        std::string templ = base + "/tovanel-emu.XXXXXX";
        if (mkdtemp(templ.data())) path = templ;
    }
    ~ScratchFolder() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec); // the drive links go, not what they point to
    }
};

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    return static_cast<bool>(f);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return s;
}

// The emulator while it runs, and the scratch files to remove when a signal ends this program:
// the handler does only what a signal handler may (kill, wait, unlink, rmdir, sigaction).
std::atomic<pid_t> g_emulator{0};
std::vector<std::string> g_leftovers; // files first, then the folders holding them
std::atomic<bool> g_leftovers_set{false};
// The signals that end this program while the emulator runs: SIGTERM and SIGHUP always, SIGINT
// and SIGQUIT where nothing else holds them (with a terminal they are the child's business).
constexpr int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_old_end[sizeof END_SIGNALS / sizeof END_SIGNALS[0]];
bool g_end_caught[sizeof END_SIGNALS / sizeof END_SIGNALS[0]];
// The write end of the watch's pipe: a byte says the emulator is dealt with.
std::atomic<int> g_watch_fd{-1};

void watch_done() {
    const int fd = g_watch_fd.exchange(-1);
    if (fd < 0) return;
    const char done = 1;
    ssize_t w = write(fd, &done, 1);
    (void)w;
    close(fd);
}

void remove_leftovers() {
    for (const std::string& path : g_leftovers)
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
}

void on_end_signal(int sig) {
    const int saved_errno = errno;
    const pid_t pid = g_emulator.exchange(0);
    if (pid > 0) {
        kill(pid, SIGTERM);
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!gone) {
                timespec pause{0, 10'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        if (!gone) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    watch_done();
    if (g_leftovers_set.exchange(false)) remove_leftovers();
    for (std::size_t i = 0; i < sizeof END_SIGNALS / sizeof END_SIGNALS[0]; ++i)
        if (END_SIGNALS[i] == sig) sigaction(sig, &g_old_end[i], nullptr);
    raise(sig); // delivered once this handler returns: the end this program was asked for
    errno = saved_errno;
}

// Catches the end signals while the emulator runs.
struct EndSignals {
    EndSignals() {
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        for (int sig : END_SIGNALS)
            sigaddset(&sa.sa_mask, sig);
        for (std::size_t i = 0; i < sizeof END_SIGNALS / sizeof END_SIGNALS[0]; ++i) {
            const int sig = END_SIGNALS[i];
            g_end_caught[i] = false;
            if (sigaction(sig, nullptr, &g_old_end[i]) != 0) continue;
            if (sig != SIGTERM && sig != SIGHUP && g_old_end[i].sa_handler != SIG_DFL) continue;
            g_end_caught[i] = sigaction(sig, &sa, nullptr) == 0;
        }
    }
    ~EndSignals() {
        for (std::size_t i = 0; i < sizeof END_SIGNALS / sizeof END_SIGNALS[0]; ++i)
            if (g_end_caught[i]) sigaction(END_SIGNALS[i], &g_old_end[i], nullptr);
    }
};

// A process of its own that outlives this one: when this program ends without saying the
// emulator is dealt with (kill -9), it ends the emulator (SIGTERM, then SIGKILL after three
// seconds: DOSBox busy in a program takes no notice of SIGTERM) and removes the run's files.
// Only what a forked child of a threaded program may do: read, kill, nanosleep, unlink, _exit.
// `go`: the write end of the emulator's go-ahead, which the watch must not hold.
pid_t start_watch(pid_t emulator, int go) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t watch = fork();
    if (watch == 0) {
        close(fds[1]);
        close(go);
        for (int sig : END_SIGNALS)
            signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char done = 0;
        ssize_t n;
        while ((n = read(fds[0], &done, 1)) < 0 && errno == EINTR) {}
        if (n == 1) _exit(0);
        kill(emulator, SIGTERM);
        for (int i = 0; i < 300 && kill(emulator, 0) == 0; ++i) {
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        kill(emulator, SIGKILL);
        for (int i = 0; i < 100 && kill(emulator, 0) == 0; ++i) {
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        remove_leftovers();
        _exit(0);
    }
    close(fds[0]);
    if (watch < 0) {
        close(fds[1]);
        return -1;
    }
    g_watch_fd = fds[1];
    return watch;
}

void judge_end(int wait_status, int exec_error, const std::string& emulator,
               const EmulatorPlan& plan, const std::string& status_dir, const char* program,
               EmulatorEnd* end) {
    if (exec_error != 0) {
        end->outcome = EMULATOR_NOT_STARTED;
        end->problem = emulator + ": " + std::strerror(exec_error);
        return;
    }
    if (WIFSIGNALED(wait_status)) {
        end->outcome = EMULATOR_KILLED;
        end->status = WTERMSIG(wait_status);
        return;
    }
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0) {
        end->outcome = EMULATOR_FAILED;
        end->status = WEXITSTATUS(wait_status);
        return;
    }
    if (!plan.status_drive) return;
    if (access((status_dir + "/MISSING.TXT").c_str(), F_OK) == 0) {
        std::string problem;
        end->outcome = EMULATOR_NOT_RUN;
        end->problem = dos_emulator_path(program, &problem);
        return;
    }
    const std::string text = read_file(status_dir + "/STATUS.TXT");
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') end->status = std::atoi(text.c_str());
}

EmulatorEnd g_last_end;

// The run's files in its scratch folder: the configuration, a link for each drive, and the
// status drive with its batch file. False, errno set, when one cannot be written.
bool write_run_files(const EmulatorPlan& plan, const std::string& scratch,
                     const std::string& status_dir) {
    bool made = write_file(plan.conf_path, plan.conf);
    for (const auto& [letter, folder] : plan.links)
        made = made && symlink(folder.c_str(), (scratch + "/" + letter).c_str()) == 0;
    if (plan.status_drive)
        made = made && mkdir(status_dir.c_str(), 0700) == 0 &&
               write_file(status_dir + "/ENDED.BAT", plan.status_bat);
    return made;
}

// What the end signals' handler and the watch remove when this program ends during the run.
void note_leftovers(const EmulatorPlan& plan, const std::string& scratch,
                    const std::string& status_dir) {
    g_leftovers.clear();
    for (const char* f : {"/s/ENDED.BAT", "/s/STATUS.TXT", "/s/MISSING.TXT", "/run.conf"})
        g_leftovers.push_back(scratch + f);
    for (const auto& link : plan.links)
        g_leftovers.push_back(scratch + "/" + link.first);
    g_leftovers.push_back(status_dir);
    g_leftovers.push_back(scratch);
}

// The emulator's environment: the one every child gets. Without a screen of our own the
// emulator gets none either: its display and sound drivers are told to stay quiet, unless the
// caller chose them.
std::vector<std::string> emulator_environment() {
    std::vector<std::string> vars = exec_child_environment();
    if (plat_profile().screen == SCREEN_NONE)
        for (const char* var : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}) {
            std::string name(var, static_cast<std::size_t>(std::strchr(var, '=') - var));
            if (!std::getenv(name.c_str())) vars.emplace_back(var);
        }
    return vars;
}

// The words as execve takes them, ended by a null pointer; they point into `words`.
std::vector<char*> exec_words(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& w : words)
        out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

struct EmulatorExit {
    int wait_status = 0;
    int exec_error = 0; // errno of an execve that failed in the child
};

// Starts the emulator and waits for its end, the end signals caught and the watch running
// meanwhile. `quiet`, when not -1, takes the emulator's output; `report` is the pipe on which
// the child tells of a failed execve (both ends closed here).
EmulatorExit run_emulator(const std::string& emulator, std::vector<char*>& argv,
                          std::vector<char*>& envp, int quiet, const int report[2]) {
    EmulatorExit how;
    EndSignals catching;
    // The emulator starts only once the watch runs: this program killed in between (kill -9
    // just after the start) would otherwise leave an emulator that takes no notice of SIGTERM.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) {
        how.exec_error = errno;
        close(report[0]);
        close(report[1]);
        return how;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The emulator ends with this program, however this program ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(go[1]);
        char ahead = 0;
        ssize_t got;
        while ((got = read(go[0], &ahead, 1)) < 0 && errno == EINTR) {}
        if (got != 1) _exit(127); // this program ended before the watch began
        close(go[0]);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execve(emulator.c_str(), argv.data(), envp.data());
        const int e = errno;
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(report[1]);
    close(go[0]);
    if (pid < 0) {
        how.exec_error = errno;
        close(go[1]);
    } else {
        g_leftovers_set = true;
        g_emulator = pid;
        const pid_t watch = start_watch(pid, go[1]);
        const char ahead = 1;
        ssize_t w = write(go[1], &ahead, 1);
        (void)w; // a child already gone is reaped below
        close(go[1]);
        ssize_t n;
        while ((n = read(report[0], &how.exec_error, sizeof how.exec_error)) < 0 &&
               errno == EINTR) {}
        if (n != sizeof how.exec_error) how.exec_error = 0;
        pid_t got;
        while ((got = waitpid(pid, &how.wait_status, 0)) < 0 && errno == EINTR) {}
        g_emulator = 0;
        g_leftovers_set = false;
        watch_done();
        if (watch > 0)
            while (waitpid(watch, nullptr, 0) < 0 && errno == EINTR) {}
        if (got != pid) how.wait_status = SIGKILL; // reaped by the signal handler: it was ended
    }
    close(report[0]);
    return how;
}

} // namespace

bool dos_spawn_emulated(const char* program, EmulatorEnd* end) {
    *end = EmulatorEnd{};
    const std::string emulator = dos_emulator_command();
    if (emulator.empty()) {
        dos_fail(DOSERR_FILE_NOT_FOUND);
        return false;
    }
    if (!dos_emulator_has_display() && !g_settings.text_output) {
        end->outcome = EMULATOR_NO_DISPLAY;
        return true;
    }
    const EmulatorFlavour flavour = dos_emulator_flavour();
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        end->outcome = EMULATOR_NOT_STARTED;
        end->problem =
            std::string("no scratch folder for the emulator's files: ") + std::strerror(errno);
        return true;
    }
    EmulatorPlan plan = dos_emulator_plan(program, scratch.path, flavour);
    if (!plan.problem.empty()) {
        end->outcome = EMULATOR_REFUSED;
        end->problem = plan.problem;
        return true;
    }
    const std::string status_dir = scratch.path + "/s";
    if (!write_run_files(plan, scratch.path, status_dir)) {
        end->outcome = EMULATOR_NOT_STARTED;
        end->problem = std::string("the emulator's files cannot be written in ") + scratch.path +
                       ": " + std::strerror(errno);
        return true;
    }
    std::vector<std::string> vars = emulator_environment();
    std::vector<std::string> args = plan.args;
    args.insert(args.begin(), emulator);
    std::vector<char*> envp = exec_words(vars), argv = exec_words(args);
    note_leftovers(plan, scratch.path, status_dir);

    // Headless, nobody reads the emulator's log lines.
    const int quiet =
        plat_profile().screen == SCREEN_NONE ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        end->outcome = EMULATOR_NOT_STARTED;
        end->problem = std::strerror(errno);
        if (quiet >= 0) close(quiet);
        return true;
    }
    exec_lend_terminal();
    const EmulatorExit ran = run_emulator(emulator, argv, envp, quiet, report);
    if (quiet >= 0) close(quiet);
    // How it went is known before the terminal comes back, so the pause line can say it.
    judge_end(ran.wait_status, ran.exec_error, emulator, plan, status_dir, program, end);
    g_last_end = *end;
    exec_take_back_terminal();
    return true;
}

EmulatorEnd dos_emulator_last_end() {
    return g_last_end;
}
