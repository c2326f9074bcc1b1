// dosvm: runs one DOS program on the built-in machine, in the console like every other program
// (the terminal, or headless the key script and the screen dump). Its exit status is the
// program's; when the machine cannot run the program, the reason goes to standard error and to
// the file named by --refusal, and the status is DOSVM_REFUSED.
#include "platform/dos/dosapi.h"
#include "platform/pc/console.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "platform/vm/vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The status that says "refused"; the message file tells it from a program's own 248.
constexpr int DOSVM_REFUSED = 248;

void print_usage(std::FILE* out) {
    std::fputs(
        "Usage: dosvm [--refusal FILE] PROGRAM [ARGUMENT...]\n"
        "Runs the DOS program PROGRAM (a DOS path such as C:\\GAMES\\DIGGER.COM, a .COM or\n"
        "an .EXE) on the built-in machine: its screen is the console's, its files are the\n"
        "machine's drives. The program's folder becomes the current directory; the\n"
        "arguments make its command tail.\n"
        "\n"
        "  --refusal FILE  when the machine cannot run the program (a graphics mode, an\n"
        "                  interrupt or port it does not serve, an x87 instruction), write\n"
        "                  what the program asked for to FILE, one line\n"
        "  --help, -h      this text\n"
        "  --version       the version\n"
        "\n"
        "Exit status: the program's own; 248 the machine cannot run it (the reason on\n"
        "standard error and in the --refusal file); 254 no usable terminal; 255 headless and\n"
        "the key script was used up.\n"
        "\n",
        out);
    std::fputs(plat_profile_usage(), out);
}

// The options come before the program; what follows it is the program's own command tail.
int option_arguments(const char* arg) {
    if (std::strcmp(arg, "--refusal") == 0) return 1;
    return -1; // "--", an unknown option or the program
}

const ProgramUsage dosvm_usage{
    .name = "dosvm", .print = print_usage, .option_arguments = option_arguments};

// The folder part of a DOS path ("C:\GAMES\DIGGER.COM" -> "C:\GAMES"), or "" when none.
std::string folder_of(const std::string& path) {
    const std::size_t at = path.find_last_of('\\');
    if (at == std::string::npos) return "";
    if (at == 2 && path[1] == ':') return path.substr(0, 3);
    if (at == 0) return "\\";
    return path.substr(0, at);
}

} // namespace

int main(int argc, char** argv) {
    if (int done = usage_answer(dosvm_usage, argc, argv); done != USAGE_RUN_ON) return done;
    int i = 1;
    const char* refusal_file = nullptr;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refusal") == 0 && i + 1 < argc) {
            refusal_file = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "dosvm: unknown option %s (dosvm --help lists them)\n", argv[i]);
            return 2;
        }
        break;
    }
    if (i >= argc) {
        std::fputs("dosvm: no program named (dosvm --help)\n", stderr);
        return 2;
    }
    plat_print_profile_warnings("dosvm");
    const std::string program = argv[i++];
    std::string tail;
    for (; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    const std::string folder = folder_of(program);
    if (program.size() >= 2 && program[1] == ':')
        dos_set_drive(static_cast<uint16_t>((program[0] | 0x20) - 'a' + 1));
    if (!folder.empty() && dos_chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "dosvm: %s: %s\n", folder.c_str(), rt_last_error_text());
        return 2;
    }
    const VmOutcome out = vm_run(program.c_str(), tail.c_str());
    if (out.ran) dos_terminate(out.status);
    console_shutdown();
    std::fprintf(stderr, "dosvm: %s: the built-in machine cannot run it: %s\n", program.c_str(),
                 out.refusal.c_str());
    if (refusal_file) {
        std::ofstream f(refusal_file, std::ios::trunc);
        f << out.refusal << '\n';
        f.close();
        if (!f) std::fprintf(stderr, "dosvm: %s: cannot be written\n", refusal_file);
    }
    return DOSVM_REFUSED;
}
