// The installer's copy_file timed on one file: copies A:\SOURCE.DAT to C:\TARGET.DAT `reps`
// times (each into a new file) and prints the best time in seconds. The drives come from the
// machine profile.
#include "data/error_report.h"
#include "install/installer.h"
#include "platform/dos/dosapi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int reps = argc > 1 ? std::atoi(argv[1]) : 3;
    InstallerUi ui{};
    ui.error = [](const char* format, const char* argument) -> int16_t {
        std::fprintf(stderr, "copybench: %s\n",
                     error_report_text(format, argument, rt_last_error_text()).c_str());
        return 0;
    };
    installer_set_ui(ui);
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        // As dd is timed: into a new file, the one of the last round removed untimed.
        dos_unlink("C:\\TARGET.DAT");
        auto t0 = std::chrono::steady_clock::now();
        if (copy_file("A:\\SOURCE.DAT", "C:\\TARGET.DAT") != 1) return 1;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    std::printf("%.4f\n", best);
    return 0;
}
