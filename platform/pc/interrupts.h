// The interrupt vector table, the one "interrupts disabled" lock, the timer tick that runs the
// handler installed at 1Ch, and the DOS idle call (interrupt 28h).
#pragma once

#include <cstdint>
#include <mutex>

// A real-mode segment:offset address as the vector table holds it.
struct VectorAddr {
    uint16_t segment = 0;
    uint16_t offset = 0;
    bool operator==(const VectorAddr&) const = default;
};

// A handler in this process that a vector can point at. It runs like an interrupt routine: on
// the timer thread for 1Ch, with interrupts disabled.
using IsrHandler = void (*)();

VectorAddr int_get_vector(uint8_t number);               // DOS function 35h
void int_set_vector(uint8_t number, VectorAddr address); // DOS function 25h
// The far address under which `handler` can be installed with int_set_vector.
VectorAddr int_handler_address(IsrHandler handler);
// The handler at that address, or null when it is a BIOS or DOS routine.
IsrHandler int_handler_at(VectorAddr address);
// The BIOS's own IRET instruction (the default target of 1Ch).
VectorAddr int_bios_iret();

// The registers an interrupt routine is entered with and returns in (AL carries the answer of
// a critical-error handler).
struct IntRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};
// A routine in this process that takes and returns registers (interrupt 24h handlers).
using IsrRegsHandler = void (*)(IntRegs& regs);
// The far address under which `handler` can be installed with int_set_vector.
VectorAddr int_regs_handler_address(IsrRegsHandler handler);
// A routine of DOS or the BIOS at a fixed address (DOS's own critical-error routine).
void int_register_system_routine(VectorAddr address, IsrRegsHandler routine);
// Calls the routine at `address` as an interrupt call (flags pushed, far call): a handler of
// this process or a system routine. An IRET or an unknown address leaves the registers as they
// are.
void int_call(VectorAddr address, IntRegs& regs);
// DOS's own critical-error routine, the interrupt 24h vector a program starts with.
VectorAddr int_dos_critical_vector();

// "Interrupts disabled": one process-wide lock, nestable, that the timer tick also takes.
void int_disable();
void int_enable();
struct InterruptsOff {
    InterruptsOff() { int_disable(); }
    ~InterruptsOff() { int_enable(); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// Timer ticks delivered through 1Ch since the process started (for tests and the clock).
uint32_t int_ticks_delivered();

// Set by the console as the machine starts: fills in the vectors of the devices that sit above
// the interrupt services (DOS's critical-error routine behind 24h, the mouse driver at 33h) each
// time the table is set up, after the BIOS and DOS defaults. `vectors` holds all 256.
void int_set_vector_owners(void (*fill)(VectorAddr* vectors));

// Interrupt 28h: called by programs while they wait. Runs the console's idle work (showing the
// screen, reading the terminal, ending a headless run whose key script is used up).
void dos_idle();
void int_set_idle_hook(void (*hook)());
// Work done on every timer tick after the 1Ch handler (the console's refresh).
void int_set_tick_hook(void (*hook)());
// One timer tick on the caller's thread: the 1Ch handler with interrupts disabled, then the tick
// work. The timer thread runs it about 18.2 times a second unless the timer is held.
void int_run_tick();
// While held (the test clock), the timer thread delivers no ticks.
void int_hold_timer(bool held);
// A 1Ch handler whose next `ticks` ticks will change nothing in sight while no key comes says so
// from its tick (the declaration holds for the ticks after the one it runs in, until the next
// tick that runs it). Declaring, 0 included, also says that what the program waits for does not
// hang on its ticks. No declaration: every tick is needed, and each ends the program's wait.
void int_tick_quiet(uint32_t ticks);
// The last declaration (for tests).
uint32_t int_tick_quiet_declared();
// Around the console's wait for input. Meanwhile the timer thread does not wake for ticks that
// nobody needs (no handler at 1Ch, or within what the handler declared quiet); it delivers the
// ticks it held back, every one and in order, when the quiet ends or the wait ends, and the
// end of the wait returns only once they have been delivered. The BIOS tick count is the host
// clock's all the while.
void int_idle_wait_begin();
void int_idle_wait_end();
// What ends the console's wait (from the timer thread).
void int_set_idle_wake(void (*wake)());
// Starts the timer thread if it is not running (installing a 1Ch handler also starts it).
void int_start_timer();
// Stops and joins the timer thread (at exit; a later tick need starts it again).
void int_stop_timer();
