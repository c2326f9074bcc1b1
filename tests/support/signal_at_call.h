// A piece of work cut by a signal: run in a child process that gets the signal as its n-th DOS
// call begins, so that the test sees what a program killed at that point leaves on the disk.
#pragma once

#include "platform/dos/dos_seams.h"

#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// How many DOS calls `work` makes: the trials cut it at each of them.
inline long dos_calls_of(const std::function<void()>& work) {
    const long before = plat_dos_call_count();
    work();
    return plat_dos_call_count() - before;
}

// Runs `work` in a child process that gets `sig` as its DOS call `n` begins; the child ends with
// the status `work` returns if the signal did not end it first. The child's wait status, or -1
// when no child could be started or waited for.
inline int run_signalled_at_call(long n, int sig, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        plat_signal_at_call(n, sig);
        _exit(work());
    }
    int ws = 0;
    return waitpid(pid, &ws, 0) == pid ? ws : -1;
}

// True when the wait status says the signal ended the child.
inline bool ended_by(int wait_status, int sig) {
    return wait_status >= 0 && WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == sig;
}
