/*
 * Keeps the state shared by the DOS services: the last recorded error, the injected drive faults,
 * and the call and signal counters. A call passes dos_enter, which counts it and retries a device
 * error for as long as the critical error dispatch asks for it. A failure is recorded through
 * dos_fail, which sets the extended error, the run-time errno and the host's reason together.
 * Callers that batch transfers ask dos_enter_clear how many calls would pass undisturbed, then
 * settle them with dos_enter_count. The critical section at the end holds back termination
 * signals.
 */
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/hostpath.h"
#include "platform/reset.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace {

// One drive's injected state. A fault waits while `countdown` runs, then turns active, and ends
// when `lasting` runs out by setting `kind` back to FAULT_NONE. `active` may stay true after that,
// so it means something only together with `kind`.
struct Fault {
    DriveFault kind = FAULT_NONE;
    long countdown = 0; // DOS calls still allowed before the fault starts
    long lasting = -1;  // DOS calls the fault lasts once started; -1: until cleared
    bool active = false;
    // Bytes the drive may still take; -1 means no limit, while 0 means a full disk.
    long long space = -1;
};

// Guards g_faults; the counters below are atomic and are used without it.
std::mutex g_mutex;
// Indexed directly by drive number, 1 to 26, which is why there are 27 slots. Callers check the
// range before indexing.
std::array<Fault, 27> g_faults;
std::atomic<long> g_calls{0};
std::atomic<long> g_signal_countdown{0}; // DOS calls until the test signal; 0: none
std::atomic<int> g_signal{0};
// The errors recorded: what this module writes beside the test seams.
struct ErrorState {
    int16_t ext_error = 0;
    int16_t dos_errno = 0;
    int16_t doserrno = 0;
    // Set by dos_error_from_host and consumed by the next dos_fail.
    int host_errno_pending = 0; // the host's errno behind the DOS error being recorded
    int host_errno = 0;         // ... behind the last recorded one; 0: DOS's own refusal
};
ErrorState g_err;

// No error recorded yet. The test seams (faults, signal) are the tests' to clear.
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_err = ErrorState{}; }), true);

} // namespace

const char* dos_error_text(int16_t e) {
    switch (e) {
    case DOSERR_OK:
        return "No error";
    case DOSERR_BAD_FUNCTION:
        return "Invalid function";
    case DOSERR_FILE_NOT_FOUND:
        return "File not found";
    case DOSERR_PATH_NOT_FOUND:
        return "Path not found";
    case DOSERR_TOO_MANY_FILES:
        return "Too many open files";
    case DOSERR_ACCESS_DENIED:
        return "Access denied";
    case DOSERR_INVALID_HANDLE:
        return "Invalid handle";
    case DOSERR_NO_MEMORY:
        return "Insufficient memory";
    case DOSERR_INVALID_ACCESS:
        return "Invalid access code";
    case DOSERR_INVALID_DATA:
        return "Invalid data";
    case DOSERR_INVALID_DRIVE:
        return "Invalid drive";
    case DOSERR_CURRENT_DIR:
        return "Attempt to remove current directory";
    case DOSERR_NOT_SAME_DEVICE:
        return "Not same device";
    case DOSERR_NO_MORE_FILES:
        return "No more files";
    case DOSERR_WRITE_PROTECT:
        return "Write protect error";
    case DOSERR_NOT_READY:
        return "Drive not ready";
    case DOSERR_SEEK:
        return "Seek error";
    case DOSERR_WRITE_FAULT:
        return "Write fault";
    case DOSERR_READ_FAULT:
        return "Read fault";
    case DOSERR_GENERAL_FAILURE:
        return "General failure";
    case DOSERR_SHARING:
        return "Sharing violation";
    case DOSERR_LOCK_VIOLATION:
        return "Lock violation";
    case DOSERR_WRONG_DISK:
        return "Invalid disk change";
    case DOSERR_DISK_FULL:
        return "Disk full";
    case DOSERR_FILE_EXISTS:
        return "File exists";
    case DOSERR_CANNOT_MAKE:
        return "Cannot make directory entry";
    default:
        return "Unknown error";
    }
}

int16_t dos_extended_error() {
    return g_err.ext_error;
}

int16_t rt_errno() {
    return g_err.dos_errno;
}
void rt_set_errno(int16_t e) {
    g_err.dos_errno = e;
}
int16_t rt_doserrno() {
    return g_err.doserrno;
}
void rt_set_doserrno(int16_t e) {
    g_err.doserrno = e;
}

// Six device errors share RT_EIO, so a read fault also reads "Drive not ready" here;
// dos_error_text keeps them apart.
const char* rt_strerror(int16_t e) {
    switch (e) {
    case RT_EZERO:
        return "Error 0";
    case RT_EINVFNC:
        return "Invalid function number";
    case RT_ENOENT:
        return "No such file or directory";
    case RT_ENOPATH:
        return "Path not found";
    case RT_EMFILE:
        return "Too many open files";
    case RT_EACCES:
        return "Permission denied";
    case RT_EBADF:
        return "Bad file number";
    case RT_ENOMEM:
        return "Not enough memory";
    case RT_EFAULT:
        return "Invalid memory address";
    case RT_ENODEV:
        return "Invalid drive specified";
    case RT_ENMFILE:
        return "No more files";
    case RT_EINVAL:
        return "Invalid argument";
    case RT_ENOSPC:
        return "No space left on device";
    case RT_EEXIST:
        return "File already exists";
    case RT_EIO:
        return "Drive not ready";
    default:
        return "Unknown error";
    }
}

const char* rt_last_error_text() {
    return rt_strerror(g_err.dos_errno);
}

// Many to one: write protect, sharing and lock errors all become RT_EACCES, and a code not listed
// becomes RT_EINVAL. The DOS code can't be recovered from the result, so dos_fail stores both.
int16_t dos_error_to_rt(int16_t e) {
    switch (e) {
    case DOSERR_OK:
        return RT_EZERO;
    case DOSERR_BAD_FUNCTION:
        return RT_EINVFNC;
    case DOSERR_FILE_NOT_FOUND:
        return RT_ENOENT;
    case DOSERR_PATH_NOT_FOUND:
        return RT_ENOPATH;
    case DOSERR_TOO_MANY_FILES:
        return RT_EMFILE;
    case DOSERR_ACCESS_DENIED:
    case DOSERR_WRITE_PROTECT:
    case DOSERR_SHARING:
    case DOSERR_LOCK_VIOLATION:
        return RT_EACCES;
    case DOSERR_INVALID_HANDLE:
        return RT_EBADF;
    case DOSERR_NO_MEMORY:
        return RT_ENOMEM;
    case DOSERR_INVALID_DRIVE:
        return RT_ENODEV;
    case DOSERR_NO_MORE_FILES:
        return RT_ENMFILE;
    case DOSERR_DISK_FULL:
        return RT_ENOSPC;
    case DOSERR_FILE_EXISTS:
    case DOSERR_CANNOT_MAKE:
        return RT_EEXIST;
    case DOSERR_NOT_READY:
    case DOSERR_WRONG_DISK:
    case DOSERR_SEEK:
    case DOSERR_WRITE_FAULT:
    case DOSERR_READ_FAULT:
    case DOSERR_GENERAL_FAILURE:
        return RT_EIO;
    default:
        return RT_EINVAL;
    }
}

// Empty when the last recorded error had no host errno behind it.
std::string dos_last_host_reason() {
    return g_err.host_errno ? std::strerror(g_err.host_errno) : "";
}

// Gives an empty string for a null path or one that does not resolve.
std::string dos_host_path_of(const char* dos_path) {
    HostPath h;
    if (!dos_path || plat_resolve(dos_path, true, &h) != 0) return "";
    return h.host;
}

// Only translates and leaves `err` pending; the error is recorded when the result goes to
// dos_fail. For example ENOSPC gives DOSERR_DISK_FULL, which dos_fail turns into RT_ENOSPC while
// keeping ENOSPC as the host reason.
int16_t dos_error_from_host(int err) {
    g_err.host_errno_pending = err;
    switch (err) {
    case ENOENT:
        return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOSERR_TOO_MANY_FILES;
    case EROFS:
        return DOSERR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return DOSERR_DISK_FULL;
    case EIO:
        return DOSERR_GENERAL_FAILURE;
    default:
        return DOSERR_ACCESS_DENIED;
    }
}

// Returns its argument so that a caller can record and return in one statement. The pending errno
// is cleared once taken, or a later refusal by DOS itself would be blamed on an old host error.
int16_t dos_fail(int16_t dos_error) {
    g_err.host_errno = g_err.host_errno_pending;
    g_err.host_errno_pending = 0;
    g_err.ext_error = dos_error;
    g_err.doserrno = dos_error;
    g_err.dos_errno = dos_error_to_rt(dos_error);
    return dos_error;
}

// For errors of the run-time library alone: the extended error and doserrno keep the last DOS
// failure.
void dos_fail_rt(int16_t rt_error) {
    g_err.dos_errno = rt_error;
}

namespace {

std::atomic<CriticalDispatch> g_dispatch{nullptr};

} // namespace

void dos_set_critical_dispatch(CriticalDispatch dispatch) {
    g_dispatch = dispatch;
}

// True asks the caller to try again. With no dispatch installed the answer is false, so the error
// goes straight back to the program.
bool dos_critical_error(uint16_t drive, int16_t dos_error, bool writing, bool data_area) {
    CriticalDispatch d = g_dispatch.load();
    return d ? d(drive, dos_error, writing, data_area) : false;
}

namespace {

// The device error a call on `drive` meets now, or 0.
int16_t device_error(uint16_t drive, DiskAccess access) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Fault& f = g_faults[drive];
        // A write protect fault ignores reads altogether: they neither fail nor use up its
        // countdown.
        const bool applies =
            f.kind != FAULT_NONE && (f.kind != FAULT_WRITE_PROTECTED || access == DISK_WRITE);
        if (applies) {
            // With a countdown of 2 and `lasting` 1, two calls pass and take the countdown to 0,
            // the third fails and ends the fault, and the fourth passes.
            if (!f.active && f.countdown > 0) {
                --f.countdown;
            } else {
                f.active = true;
                // Read before the next line, which may reset `kind`.
                const bool protect = f.kind == FAULT_WRITE_PROTECTED;
                if (f.lasting > 0 && --f.lasting == 0) f.kind = FAULT_NONE;
                return protect ? int16_t{DOSERR_WRITE_PROTECT} : int16_t{DOSERR_NOT_READY};
            }
        }
    }
    // Injected faults above hit even calls that need no disk access; the drive's own state matters
    // only to those that do.
    if (access == DISK_NONE) return 0;
    if (!fs_floppy_ready(drive)) return DOSERR_NOT_READY;
    if (access == DISK_WRITE && fs_write_protected(drive)) return DOSERR_WRITE_PROTECT;
    return 0;
}

} // namespace

int16_t dos_enter(uint16_t drive, DiskAccess access, bool data) {
    ++g_calls;
    // Comes before the drive check, so calls without a valid drive count towards the signal too.
    // With a countdown of 1 this very call raises it.
    if (g_signal_countdown.load(std::memory_order_relaxed) > 0 && --g_signal_countdown == 0)
        std::raise(g_signal.load());
    if (drive < 1 || drive > 26) return 0;
    // Each retry asks for the device state afresh and uses up one call of a limited fault: with
    // `lasting` 2, the first try and one retry fail and the second retry passes. Retries do not
    // add to g_calls.
    for (;;) {
        int16_t e = device_error(drive, access);
        if (!e) return 0;
        if (!dos_critical_error(drive, e, access == DISK_WRITE, data)) return e;
    }
}

// Changes no counter. With `want` 10, a signal due at the 4th call and a fault countdown of 2, the
// signal cuts the result to 3 and the fault to 2. Zero means the next call has to go through
// dos_enter, which handles the error or signal.
long dos_enter_clear(uint16_t drive, DiskAccess access, long want) {
    long n = want;
    const long signal = g_signal_countdown.load(std::memory_order_relaxed);
    if (signal > 0) n = std::min(n, signal - 1); // the call that raises it is made alone
    if (n <= 0 || drive < 1 || drive > 26) return std::max(n, 0L);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Fault& f = g_faults[drive];
        if (f.kind != FAULT_NONE && (f.kind != FAULT_WRITE_PROTECTED || access == DISK_WRITE)) {
            if (f.active) return 0;
            // A countdown of 0 on a fault not yet active gives 0, since the next call is the one
            // that starts it.
            n = std::min(n, f.countdown);
        }
    }
    if (n <= 0 || access == DISK_NONE) return std::max(n, 0L);
    if (!fs_floppy_ready(drive)) return 0;
    if (access == DISK_WRITE && fs_write_protected(drive)) return 0;
    return n;
}

// `calls` must not exceed what dos_enter_clear allowed. That leaves the signal countdown at 1 or
// more, so that dos_enter still meets the call that raises it.
void dos_enter_count(uint16_t drive, DiskAccess access, long calls) {
    if (calls <= 0) return;
    g_calls += calls;
    if (g_signal_countdown.load(std::memory_order_relaxed) > 0) g_signal_countdown -= calls;
    if (drive < 1 || drive > 26) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    Fault& f = g_faults[drive];
    // Stops at 0 without activating the fault; the next dos_enter does that.
    if (f.kind != FAULT_NONE && (f.kind != FAULT_WRITE_PROTECTED || access == DISK_WRITE) &&
        !f.active)
        f.countdown -= std::min(calls, f.countdown);
}

// False while the countdown still runs and again once a limited fault has ended, as `kind` is then
// FAULT_NONE.
bool dos_floppy_removed(uint16_t drive) {
    if (drive < 1 || drive > 26) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Fault& f = g_faults[drive];
    return f.kind == FAULT_FLOPPY_REMOVED && f.active;
}

long long dos_space_left(uint16_t drive) {
    if (drive < 1 || drive > 26) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_faults[drive].space;
}

// Does nothing without a limit. Taking 150 bytes from 100 leaves 0, never a negative value, which
// would read as no limit.
void dos_space_consume(uint16_t drive, long long bytes) {
    if (drive < 1 || drive > 26) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    Fault& f = g_faults[drive];
    if (f.space >= 0) f.space = bytes >= f.space ? 0 : f.space - bytes;
}

// Replaces any earlier fault on the drive but keeps its space limit.
void plat_set_drive_fault(uint16_t drive, DriveFault fault, long after_calls, long lasting) {
    if (drive < 1 || drive > 26) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    Fault& f = g_faults[drive];
    f.kind = fault;
    f.countdown = after_calls > 0 ? after_calls : 0;
    f.lasting = lasting > 0 ? lasting : -1;
    f.active = fault != FAULT_NONE && after_calls <= 0;
}

void plat_set_drive_space(uint16_t drive, long long bytes) {
    if (drive < 1 || drive > 26) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_faults[drive].space = bytes < 0 ? -1 : bytes;
}

// Lifts the space limits as well; the call count and the recorded errors stay.
void plat_clear_faults() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_faults.fill(Fault{});
    g_signal_countdown = 0;
}

void plat_signal_at_call(long nth, int sig) {
    // Stored before the countdown, so a call that counts down to zero finds the new signal number.
    g_signal = sig;
    g_signal_countdown = nth > 0 ? nth : 0;
}

namespace {
// The requests to end the program that a critical section holds back.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::mutex g_critical_mutex;
int g_critical_depth = 0;
// The mask from before the outermost begin; valid while the depth is above 0.
sigset_t g_critical_saved;
} // namespace

// Sections nest, and only the outermost one blocks the signals and saves the mask. The mask
// belongs to the calling thread, so begin and end must run on the same one.
void dos_critical_begin() {
    std::lock_guard<std::mutex> lock(g_critical_mutex);
    if (g_critical_depth++ > 0) return;
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kHeldSignals)
        sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &g_critical_saved);
}

void dos_critical_end() {
    std::lock_guard<std::mutex> lock(g_critical_mutex);
    // An end without a begin is ignored. After two begins, the first end only lowers the depth to
    // 1 and the second restores the saved mask, which keeps blocked whatever was blocked before.
    if (g_critical_depth == 0 || --g_critical_depth > 0) return;
    // A signal that arrived meanwhile is delivered now.
    pthread_sigmask(SIG_SETMASK, &g_critical_saved, nullptr);
}

long plat_dos_call_count() {
    return g_calls;
}
