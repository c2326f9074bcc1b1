// The application search tool is not built yet.
#include <cstdio>

int main() {
    std::fputs("Tvfcsrch: not available in this build yet\n", stderr);
    return 1;
}
