// The built-in machine: runs one DOS program (.COM or MZ .EXE) on an emulated processor in a
// 1 MB real-mode address space. Its interrupts are served by the platform's own DOS and BIOS
// services (files through the DOS services by DOS path, so nothing reaches outside the
// machine's drives), its text video memory is the platform's, shown as every other screen.
// What the machine does not have (a graphics mode, an interrupt or port it does not serve, an
// x87 instruction, a limit) ends the run with a refusal that names what the program asked for.
#pragma once

#include <cstdint>
#include <string>

struct VmOutcome {
    bool ran = false;    // the program was loaded and ended by itself (status is its own)
    uint8_t status = 0;  // the program's exit status (function 4Ch), when it ran
    std::string refusal; // when it did not: what it asked for, one line
};

struct VmOptions {
    uint64_t max_instructions = 0; // 0 = no limit: past it the run is refused
    void (*key_wait)() = nullptr;  // called when the program is about to wait for a key (tests)
};

// Runs the program at the DOS path `program` with the command tail `tail` (at most 126
// characters, without the leading space) and waits for its end. The DOS current directory stays
// as it is.
VmOutcome vm_run(const char* program, const char* tail, const VmOptions& options = {});
