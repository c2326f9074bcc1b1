// The real-mode memory the programs look at: the interrupt vector table, the BIOS data area,
// text video memory and the ROM bytes they read, plus the CRT status port.
#pragma once

#include <cstdint>

// Reads and writes by segment and offset. Addresses outside the emulated regions read as 00h
// and ignore writes.
uint8_t mem_peek(uint16_t segment, uint16_t offset);
uint16_t mem_peek_word(uint16_t segment, uint16_t offset);
void mem_poke(uint16_t segment, uint16_t offset, uint8_t value);
void mem_poke_word(uint16_t segment, uint16_t offset, uint16_t value);

// BIOS data area offsets (segment 0040h) kept by the emulated BIOS.
enum BiosDataOffset : uint16_t {
    BDA_KBD_FLAGS = 0x17,     // shift and toggle flags
    BDA_KBD_FLAGS2 = 0x18,    // extended shift flags
    BDA_VIDEO_MODE = 0x49,    // current video mode
    BDA_VIDEO_COLUMNS = 0x4A, // word: text columns
    BDA_CURSOR_POS = 0x50,    // word per page: column in the low byte, row in the high byte
    BDA_CURSOR_LINES = 0x60,  // word: end line in the low byte, start line in the high byte
    BDA_TIMER_TICKS = 0x6C,   // dword: ticks since midnight (from the clock, clock.h)
    BDA_VIDEO_ROWS = 0x84,    // rows minus one
};

// Direct access for the video BIOS and the presenter: 16 KB of text video memory, mapped at
// B000h in mode 7 and at B800h in every other mode.
constexpr uint32_t VIDEO_MEMORY_SIZE = 0x4000;
uint8_t* video_memory();
uint8_t* bios_data_area(); // 256 bytes at 0040:0000

// Port input. 3DAh (CRT status) cycles through horizontal and vertical retrace so that
// programs waiting on it always get through; other ports read FFh.
uint8_t port_in(uint16_t port);
// Reads of the CRT status port so far (for tests of the retrace wait).
uint32_t port_status_reads();

// Ticks since midnight (about 18.2 per second), as at 0040:006C: from the clock (clock.h), the
// host's local time unless a test or TVFC_CLOCK fixed it.
uint32_t bios_tick_count();
