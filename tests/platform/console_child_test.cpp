// The terminal session around a child program, on a pseudo-terminal of its own.
#include "platform/host/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Makes a new pseudo-terminal the controlling terminal of this process.
bool own_terminal() {
    if (setsid() < 0) return false;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    int slave = open(ptsname(master), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return false;
    setenv("TERM", "xterm-256color", 1);
    return true;
}

void interrupt_around_a_child() {
    if (!own_terminal() || !term_open(0)) {
        std::fputs("no terminal\n", stderr);
        std::_Exit(3);
    }
    term_suspend();
    std::raise(SIGINT); // Ctrl-C while the child has the terminal
    std::fputs("survived the child's Ctrl-C\n", stderr);
    term_resume();
    std::raise(SIGINT); // Ctrl-C (from kill) while the program has it: restore and end
    std::_Exit(0);
}

TEST(TerminalChildTest, CtrlCForTheChildLeavesTheWaitingProgramAlive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(interrupt_around_a_child(), ::testing::KilledBySignal(SIGINT),
                "survived the child's Ctrl-C");
}

} // namespace
