// Vector table, interrupt lock, timer tick thread and the DOS idle call.
#include "platform/pc/interrupts.h"

#include "platform/profile.h"
#include "platform/reset.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace {

// Both handler segments hand out offset (slot + 1) * 16, so the first routine registered gets
// C800:0010 and offset 0 never names one.
constexpr uint16_t HANDLER_SEGMENT = 0xC800; // where host routines appear to live
constexpr std::size_t MAX_HANDLERS = 64;
constexpr VectorAddr BIOS_IRET{0xF000, 0xFF53};
constexpr uint16_t REGS_HANDLER_SEGMENT = 0xC900; // routines that take registers
constexpr VectorAddr DOS_CRITICAL{0x0116, 0x10D0};
constexpr std::size_t MAX_SYSTEM_ROUTINES = 8;

// Recursive because filling the table registers the critical-error routine, and
// int_register_system_routine takes this mutex again on the same thread.
std::recursive_mutex g_vec_mutex;
std::array<VectorAddr, 256> g_vectors{};
std::array<IsrHandler, MAX_HANDLERS> g_handlers{};
std::array<IsrRegsHandler, MAX_HANDLERS> g_regs_handlers{};
struct SystemRoutine {
    VectorAddr address;
    IsrRegsHandler routine = nullptr;
};
std::array<SystemRoutine, MAX_SYSTEM_ROUTINES> g_system{};
bool g_vec_ready = false;

std::recursive_mutex g_int_lock;
std::atomic<std::thread::id> g_int_owner{}; // the thread holding g_int_lock
int g_int_depth = 0;                        // guarded by g_int_lock
std::atomic<uint32_t> g_quiet{0};
std::atomic<bool> g_declared{false}; // the last tick's handler said what it needs
std::atomic<void (*)()> g_idle_wake{nullptr};

std::atomic<void (*)(VectorAddr*)> g_vector_owners{nullptr};
std::atomic<void (*)()> g_idle_hook{nullptr};
std::atomic<void (*)()> g_tick_hook{nullptr};
std::atomic<uint32_t> g_ticks{0};
std::atomic<bool> g_timer_held{false};

void init_vectors_locked() {
    for (auto& v : g_vectors)
        v = BIOS_IRET;
    // DOS's own entry points: not IRETs, and not host handlers.
    g_vectors[0x20] = {0x0116, 0x1094};
    g_vectors[0x21] = {0x0116, 0x10A0};
    g_vectors[0x23] = {0x0116, 0x10C0};
    g_vectors[0x24] = DOS_CRITICAL;
    g_vectors[0x28] = {0x0116, 0x10E0};
    if (auto* owners = g_vector_owners.load()) owners(g_vectors.data());
    g_vec_ready = true;
}

void ensure_vectors_locked() {
    if (!g_vec_ready) init_vectors_locked();
}

// Restores the default vectors but keeps the handler slots, so addresses handed out before the
// reset still resolve.
void reset_vectors() {
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    init_vectors_locked();
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_vectors), true);

void run_handler_tick();

class TimerThread {
  public:
    ~TimerThread() { stop(); }
    void start() {
        std::lock_guard<std::mutex> lock(m_);
        if (thread_.joinable()) return;
        stopping_ = false;
        // Signals stay with the program's own thread, so that its critical sections hold them.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        next_ = delivered_until_ = clock::now() + PERIOD;
        thread_ = std::thread([this] { run(); });
        id_ = thread_.get_id();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!thread_.joinable()) return;
            stopping_ = true;
        }
        cv_.notify_all();
        done_.notify_all();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach(); // exit from a tick
        else
            thread_.join();
    }
    // Something the schedule depends on changed (the wait, the 1Ch vector).
    void changed() {
        {
            std::lock_guard<std::mutex> lock(m_);
            changed_ = true;
        }
        cv_.notify_all();
    }
    void idle(bool waiting) {
        std::unique_lock<std::mutex> lock(m_);
        idle_ = waiting;
        changed_ = true;
        cv_.notify_all();
        if (waiting || !thread_.joinable() || std::this_thread::get_id() == id_) return;
        // A thread with interrupts disabled would keep the ticks from running: it goes on, and
        // they come when it enables them.
        if (g_int_owner.load() == std::this_thread::get_id()) return;
        const auto now = clock::now();
        done_.wait(lock, [&] { return stopping_ || delivered_until_ > now; });
    }

  private:
    using clock = std::chrono::steady_clock;
    static constexpr auto PERIOD = std::chrono::nanoseconds(54925494); // 65536 / 1193180 s
    // Ticks held back beyond what a quiet declaration allows are a stall (the process was
    // stopped or starved): they are dropped, as a late timer drops them.
    static constexpr uint32_t STALL_TICKS = 10;

    // Ticks after the last one delivered that may wait while the program waits for input.
    static uint32_t quiet() {
        if (!int_handler_at(int_get_vector(0x1C))) return UINT32_MAX;
        return g_quiet.load();
    }

    void run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stopping_) {
            const uint32_t q = idle_ ? quiet() : 0;
            changed_ = false;
            const auto pred = [this] { return stopping_ || changed_; };
            if (q == UINT32_MAX)
                cv_.wait(lock, pred);
            else if (cv_.wait_until(lock, next_ + PERIOD * static_cast<int64_t>(q), pred) &&
                     !stopping_)
                continue; // look again at what is quiet now
            if (stopping_) break;
            const auto now = clock::now();
            if (now < next_) continue;
            uint64_t due = static_cast<uint64_t>((now - next_) / PERIOD) + 1;
            if (idle_ && due <= quiet()) continue; // still nothing to show: held
            const uint32_t allowed = std::min<uint32_t>(quiet(), UINT32_MAX - STALL_TICKS);
            next_ += PERIOD * static_cast<int64_t>(due);
            if (due > uint64_t{allowed} + STALL_TICKS) {
                due = allowed + 1;
                next_ = now + PERIOD;
            }
            const bool waiting = idle_;
            lock.unlock();
            deliver(due);
            // A handler that does not say what it needs may have changed what the waiting
            // program looks at: its wait ends, as a tick ends an idle call on the PC.
            if (waiting && !g_declared.load())
                if (auto wake = g_idle_wake.load()) wake();
            lock.lock();
            delivered_until_ = next_;
            done_.notify_all();
        }
        done_.notify_all();
    }
    // `count` ticks in a row; the tick work (the console's refresh) once after them, since
    // what the earlier ones drew is drawn over by the later ones.
    static void deliver(uint64_t count) {
        if (g_timer_held.load()) return;
        if (!int_handler_at(int_get_vector(0x1C)))
            g_ticks.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
        else
            for (uint64_t i = 0; i < count; ++i)
                run_handler_tick();
        if (auto hook = g_tick_hook.load()) hook();
    }

    std::mutex m_;
    std::condition_variable cv_, done_;
    std::thread thread_;
    std::thread::id id_;
    bool stopping_ = false;
    bool changed_ = false;
    bool idle_ = false;
    clock::time_point next_{};            // when the next tick is due
    clock::time_point delivered_until_{}; // every tick due before this has been delivered
};

TimerThread& timer() {
    static TimerThread t;
    return t;
}

} // namespace

VectorAddr int_get_vector(uint8_t number) {
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    ensure_vectors_locked();
    return g_vectors[number];
}

void int_set_vector(uint8_t number, VectorAddr address) {
    {
        std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
        ensure_vectors_locked();
        g_vectors[number] = address;
    }
    if (number != 0x1C) return;
    g_quiet = 0; // the new handler says what it needs
    if (int_handler_at(address))
        int_start_timer();
    else
        timer().changed();
}

VectorAddr int_handler_address(IsrHandler handler) {
    if (!handler) return {};
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    // Slots fill from the front and are never freed, so the first empty one ends the search and a
    // handler registered twice gets the same address.
    for (std::size_t i = 0; i < MAX_HANDLERS; ++i) {
        if (g_handlers[i] == handler || !g_handlers[i]) {
            g_handlers[i] = handler;
            return {HANDLER_SEGMENT, static_cast<uint16_t>((i + 1) * 16)};
        }
    }
    std::abort(); // more distinct handlers than any program installs
}

IsrHandler int_handler_at(VectorAddr address) {
    if (address.segment != HANDLER_SEGMENT || address.offset % 16 != 0) return nullptr;
    if (address.offset == 0) return nullptr;
    // Inverse of int_handler_address: offset 0020h gives 32 / 16 - 1 = slot 1, and the last valid
    // offset is 0400h, slot 63.
    std::size_t i = address.offset / 16 - 1;
    if (i >= MAX_HANDLERS) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    return g_handlers[i];
}

VectorAddr int_bios_iret() {
    return BIOS_IRET;
}

VectorAddr int_dos_critical_vector() {
    return DOS_CRITICAL;
}

VectorAddr int_regs_handler_address(IsrRegsHandler handler) {
    if (!handler) return {};
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    for (std::size_t i = 0; i < MAX_HANDLERS; ++i) {
        if (g_regs_handlers[i] == handler || !g_regs_handlers[i]) {
            g_regs_handlers[i] = handler;
            return {REGS_HANDLER_SEGMENT, static_cast<uint16_t>((i + 1) * 16)};
        }
    }
    std::abort(); // more distinct handlers than any program installs
}

void int_register_system_routine(VectorAddr address, IsrRegsHandler routine) {
    std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
    for (SystemRoutine& s : g_system) {
        // Registering an address again replaces its routine instead of using up another entry.
        if (!s.routine || s.address == address) {
            s = {address, routine};
            return;
        }
    }
    std::abort();
}

void int_call(VectorAddr address, IntRegs& regs) {
    IsrRegsHandler target = nullptr;
    {
        // The lock covers only the lookup. The routine runs after its release, so a slow handler
        // does not block other threads that use the vectors.
        std::lock_guard<std::recursive_mutex> lock(g_vec_mutex);
        if (address.segment == REGS_HANDLER_SEGMENT && address.offset % 16 == 0 &&
            address.offset != 0 && static_cast<std::size_t>(address.offset / 16) <= MAX_HANDLERS) {
            target = g_regs_handlers[address.offset / 16 - 1];
        } else {
            for (const SystemRoutine& s : g_system)
                if (s.routine && s.address == address) target = s.routine;
        }
    }
    if (target) {
        target(regs);
        return;
    }
    if (IsrHandler h = int_handler_at(address)) h(); // a routine that ignores the registers
}

void int_disable() {
    g_int_lock.lock();
    if (g_int_depth++ == 0) g_int_owner = std::this_thread::get_id();
}
void int_enable() {
    if (--g_int_depth == 0) g_int_owner = std::thread::id{};
    g_int_lock.unlock();
}

uint32_t int_ticks_delivered() {
    return g_ticks.load(std::memory_order_relaxed);
}

namespace {
void run_handler_tick() {
    InterruptsOff off;
    IsrHandler h = int_handler_at(int_get_vector(0x1C));
    g_ticks.fetch_add(1, std::memory_order_relaxed);
    g_quiet = 0; // each tick's run says anew what the next ones need
    g_declared = false;
    if (h) h();
}
} // namespace

void int_run_tick() {
    run_handler_tick();
    if (auto hook = g_tick_hook.load()) hook();
}

void int_tick_quiet(uint32_t ticks) {
    g_quiet = ticks;
    g_declared = true;
}

void int_set_idle_wake(void (*wake)()) {
    g_idle_wake.store(wake);
}

uint32_t int_tick_quiet_declared() {
    return g_quiet.load();
}

void int_idle_wait_begin() {
    timer().idle(true);
}

void int_idle_wait_end() {
    timer().idle(false);
}

void int_hold_timer(bool held) {
    g_timer_held.store(held);
}

void dos_idle() {
    if (auto hook = g_idle_hook.load()) hook();
}

void int_set_vector_owners(void (*fill)(VectorAddr* vectors)) {
    g_vector_owners = fill;
}

void int_set_idle_hook(void (*hook)()) {
    g_idle_hook.store(hook);
}
void int_set_tick_hook(void (*hook)()) {
    g_tick_hook.store(hook);
}

void int_start_timer() {
    TimerThread& t = timer(); // constructed before the exit handler is registered
    // Exit work runs in reverse order of registration, so the thread is stopped before the timer
    // object is destroyed.
    static const bool registered = (std::atexit([] { timer().stop(); }), true);
    (void)registered;
    t.start();
}

void int_stop_timer() {
    timer().stop();
}
