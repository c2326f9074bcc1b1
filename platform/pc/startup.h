// What the console hands the devices as the machine starts. The console sits on top of the PC
// and wires the devices to the terminal; they reach it only through these calls, so that none of
// them includes it. Until it has set them (before main), each call does nothing.
#pragma once

struct PcConsoleCalls {
    bool (*attach)() = nullptr;           // bring the console up (the first BIOS call does)
    void (*flush)() = nullptr;            // bring the terminal up to date with video memory
    void (*wait_slice)(int ms) = nullptr; // one slice of a timed wait (see console.h)
};
void pc_set_console_calls(const PcConsoleCalls& calls);

bool pc_console_attach(); // false when no console is set or no terminal is attached
void pc_console_flush();
void pc_console_wait_slice(int ms);
