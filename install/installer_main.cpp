// The interactive installer is not built yet.
#include <cstdio>

int main() {
    std::fputs("installer: not available in this build yet\n", stderr);
    return 1;
}
