// Emulated real-mode memory regions and the CRT status port.
#include "platform/pc/memory.h"

#include "platform/pc/interrupts.h"
#include "platform/profile.h"

#include <atomic>

namespace {

// Answers reads and writes at real-mode addresses by turning segment and offset into a linear
// address and picking the region it falls in. Video memory and the BIOS data area are plain
// arrays, which other code also changes directly through the pointers handed out here, without a
// lock. Interrupt vectors and the timer ticks are instead fetched from their owners at each read.
// The word calls are two byte calls, and the CRT status port is driven by a count of its own
// reads.
uint8_t g_video[VIDEO_MEMORY_SIZE];
uint8_t g_bda[256];
std::atomic<uint32_t> g_port_reads{0};

// The sum is not wrapped at 1 MB: FFFF:FFFF gives 10FFEFh.
constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

// The mode byte is looked up on each access, so changing it moves the window at once while the
// contents of g_video stay.
uint32_t video_base() {
    return g_bda[BDA_VIDEO_MODE] == 7 ? 0xB0000u : 0xB8000u;
}

} // namespace

uint8_t* video_memory() {
    return g_video;
}
uint8_t* bios_data_area() {
    return g_bda;
}

uint8_t mem_peek(uint16_t segment, uint16_t offset) {
    uint32_t a = linear(segment, offset);
    if (a < 0x400) {
        // Each vector takes four bytes, offset first and low byte first. Address 86h is vector
        // 21h, remainder 2: the low byte of its segment.
        VectorAddr v = int_get_vector(static_cast<uint8_t>(a / 4));
        switch (a % 4) {
        case 0:
            return static_cast<uint8_t>(v.offset);
        case 1:
            return static_cast<uint8_t>(v.offset >> 8);
        case 2:
            return static_cast<uint8_t>(v.segment);
        default:
            return static_cast<uint8_t>(v.segment >> 8);
        }
    }
    if (a >= 0x400 && a < 0x500) {
        uint32_t o = a - 0x400;
        if (o >= BDA_TIMER_TICKS && o < BDA_TIMER_TICKS + 4u)
            return static_cast<uint8_t>(bios_tick_count() >> (8 * (o - BDA_TIMER_TICKS)));
        return g_bda[o];
    }
    uint32_t vb = video_base();
    if (a >= vb && a < vb + VIDEO_MEMORY_SIZE) return g_video[a - vb];
    // Must come before the ROM range below, which would answer 00h for this address.
    if (a == 0xFFFFE) return plat_profile().model_byte;
    if (a >= 0xF0000) {
        // The BIOS's IRET lies at F000:FF53; DOS and driver entry points begin with a jump.
        VectorAddr iret = int_bios_iret();
        if (a == linear(iret.segment, iret.offset)) return 0xCF;
        return 0x00;
    }
    VectorAddr at{segment, offset};
    if (int_handler_at(at)) return 0xEA; // JMP FAR into the host routine
    return 0x00;
}

uint16_t mem_peek_word(uint16_t segment, uint16_t offset) {
    // The offset wraps within the segment, so a word at FFFFh takes its high byte from offset 0.
    return static_cast<uint16_t>(mem_peek(segment, offset) |
                                 (mem_peek(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void mem_poke(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t a = linear(segment, offset);
    if (a < 0x400) {
        uint8_t n = static_cast<uint8_t>(a / 4);
        VectorAddr v = int_get_vector(n);
        // Only the addressed byte of the vector is replaced. Address 85h is vector 21h, remainder
        // 1, so shift is 8 and the high byte of the offset changes.
        unsigned shift = 8 * (a % 2);
        uint16_t& w = (a % 4) < 2 ? v.offset : v.segment;
        w = static_cast<uint16_t>((w & ~(0xFFu << shift)) |
                                  (static_cast<unsigned>(value) << shift));
        int_set_vector(n, v);
        return;
    }
    if (a >= 0x400 && a < 0x500) {
        g_bda[a - 0x400] = value;
        return;
    }
    uint32_t vb = video_base();
    if (a >= vb && a < vb + VIDEO_MEMORY_SIZE) g_video[a - vb] = value;
}

void mem_poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    mem_poke(segment, offset, static_cast<uint8_t>(value));
    mem_poke(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint32_t port_status_reads() {
    return g_port_reads.load(std::memory_order_relaxed);
}

uint8_t port_in(uint16_t port) {
    if (port != 0x3DA && port != 0x3BA) return 0xFF;
    // Every read moves the beam on: bit 0 alternates every two reads, bit 3 (vertical retrace)
    // is set for 4 of every 64 reads.
    uint32_t n = g_port_reads.fetch_add(1, std::memory_order_relaxed);
    uint8_t v = ((n / 2) % 2) ? 0x01 : 0x00;
    // Retrace sets bit 0 along with bit 3. Reads 0 to 3 give 09h, 4 and 5 give 00h, 6 and 7 give
    // 01h.
    if (n % 64 < 4) v |= 0x09;
    return v;
}
