// The interactive installer is not built yet.
#include "install/installer_usage.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (installer_usage(argc, argv)) return 0;
    std::fputs("installer: not available in this build yet\n", stderr);
    return 1;
}
