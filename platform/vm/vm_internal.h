// The built-in machine's state, shared by its parts: the processor and memory
// (vm_machine.cpp), the DOS services (vm_dos.cpp) and the BIOS services (vm_bios.cpp).
#pragma once

#include "platform/dos/dosapi.h"
#include "platform/vm/vm.h"

#include <x86emu.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vm {

// Real-mode layout. The first memory block starts at kFirstMcb; conventional memory ends at
// kMemTop (640 KB). The BIOS's interrupt stubs live in the ROM segment.
constexpr uint16_t kFirstMcb = 0x0100;
constexpr uint16_t kMemTop = 0xA000;
constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kStubBase = 0x1000; // stub of vector n at F000:kStubBase + 4 n
constexpr uint8_t kStubTrap = 0xFF;    // the interrupt a stub raises to reach the machine

struct Machine {
    x86emu_t* emu = nullptr;
    std::vector<uint8_t> ram;      // 1 MB; addresses above wrap (A20 off)
    uint32_t video_base = 0xB8000; // where the platform's text video memory is mapped
    bool stop = false;             // the program ended or was refused
    bool ran = false;
    uint8_t status = 0;
    std::string refusal;
    uint16_t psp = 0;
    uint32_t dta = 0; // linear address of the disk transfer area
    uint16_t dta_seg = 0, dta_off = 0;
    uint8_t pending_scan = 0; // the second byte of an extended key read through DOS
    std::string line;         // console input read by handle 0 and not yet taken
    // The program's handles, as its job file table maps them to the platform's (0 to 4 the
    // standard devices, -1 closed); two may share an open file (45h, 46h).
    int16_t handles[20] = {0,  1,  2,  3,  4,  -1, -1, -1, -1, -1,
                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::map<uint32_t, DosFind> finds;
    uint32_t next_find = 1;
    bool flush_soon = false; // a key was read: show the screen soon after (the echo)
    uint64_t last_flush_ns = 0;
    std::string program; // DOS path of the program
    VmOptions options;
};

Machine& machine();
// The program is about to wait for a key.
void before_key_wait();

// Memory by linear address (wrapped to 1 MB), the video window included.
uint8_t peek(uint32_t addr);
void poke(uint32_t addr, uint8_t v);
inline uint32_t lin(uint16_t seg, uint16_t off) {
    return (uint32_t(seg) << 4) + off;
}
uint16_t peekw(uint32_t addr);
void pokew(uint32_t addr, uint16_t v);
std::string read_asciiz(uint32_t addr, std::size_t max = 128);
void write_bytes(uint32_t addr, const void* data, std::size_t n);
void read_bytes(uint32_t addr, void* data, std::size_t n);

// Whether vector n still points at the machine's own routine (the program did not take it over).
bool vector_is_default(uint8_t n);

// Ends the run: the program's own end, or a refusal naming what it asked for.
void end_program(uint8_t status);
void refuse(const std::string& what);

// Carry flag of the interrupt's return.
void set_carry(bool on);
void set_zero(bool on);
// A DOS call failed with `error`: AX = error, carry set.
void dos_error(uint16_t error);

// Console output as DOS's CON device does it (teletype at the cursor, page 0).
void con_out(uint8_t c);
void video_map_for_mode();

// The services; each returns false when it does not serve the function (a refusal follows).
bool serve_dos(uint8_t num);  // 20h, 21h
bool serve_video();           // 10h
bool serve_keyboard();        // 16h
bool serve_clock();           // 1Ah
bool serve_mouse();           // 33h
bool serve_misc(uint8_t num); // 11h, 12h, 15h, 28h, 2Ah, 2Fh, ...

// The files the program left open, closed as DOS closes them at its end.
void close_program_files();

// Memory blocks (function 48h, 49h, 4Ah); each returns 0 or a DOS error.
uint16_t mcb_alloc(uint16_t paras, uint16_t owner, uint16_t* seg, uint16_t* largest);
uint16_t mcb_free(uint16_t seg);
uint16_t mcb_resize(uint16_t seg, uint16_t paras, uint16_t* largest);
void mcb_init(uint16_t env_paras, uint16_t* env_seg, uint16_t* psp_seg, uint16_t* psp_paras);

} // namespace vm
