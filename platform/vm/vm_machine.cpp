// The built-in machine's processor and memory: libx86emu runs the program's code over a 1 MB
// real-mode address space kept here, with the platform's text video memory mapped at B800h
// (B000h in mode 7). Every interrupt vector starts out pointing at a stub in the ROM segment;
// an INT whose vector is still the stub is served here directly, one the program took over runs
// the program's handler, and when that handler passes the call on to the old vector the stub
// brings it here too. The loader builds the environment, the PSP and the memory blocks as DOS
// does and loads a .COM image or an MZ .EXE with its relocations.
#include "platform/vm/vm.h"
#include "platform/vm/vm_internal.h"

#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vm {

namespace {

Machine* g_machine = nullptr;

constexpr uint32_t kRamSize = 0x100000;
constexpr uint32_t kRomBase = uint32_t(kRomSeg) << 4;
constexpr uint64_t kSlice = 20000; // instructions between looks at the clock and the screen

uint64_t now_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02Xh", v & 0xFFu);
    return b;
}
std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04Xh", v & 0xFFFFu);
    return b;
}

// The CRT controller's registers as a program sets them through ports 3D4h/3D5h (3B4h/3B5h):
// the cursor position and shape reach the video BIOS.
uint8_t g_crtc_index = 0;
uint8_t g_crtc[32] = {};

void crtc_write(uint8_t value) {
    const uint8_t i = g_crtc_index & 0x1F;
    g_crtc[i] = value;
    if (i == 0x0E || i == 0x0F) {
        const uint16_t cell = static_cast<uint16_t>((g_crtc[0x0E] << 8) | g_crtc[0x0F]);
        const int cols = video_columns();
        const int row = cell / cols, col = cell % cols;
        if (row < VIDEO_ROWS)
            bios_set_cursor_pos(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    } else if (i == 0x0A || i == 0x0B) {
        bios_set_cursor_lines(static_cast<uint16_t>((g_crtc[0x0A] << 8) | (g_crtc[0x0B] & 0x1F)));
    }
}

// Ports the machine serves; any other ends the run naming it.
bool port_io(uint16_t port, bool out, uint32_t* val) {
    switch (port) {
    case 0x20: // the interrupt controller: end-of-interrupt and masks, accepted
    case 0x21:
    case 0x61: // speaker gate: silent
        if (!out) *val = 0;
        return true;
    case 0x3DA: // CRT status: retrace comes and goes
    case 0x3BA:
        if (!out) *val = port_in(0x3DA);
        return true;
    case 0x3D4:
    case 0x3B4:
        if (out)
            g_crtc_index = static_cast<uint8_t>(*val);
        else
            *val = g_crtc_index;
        return true;
    case 0x3D5:
    case 0x3B5:
        if (out)
            crtc_write(static_cast<uint8_t>(*val));
        else
            *val = g_crtc[g_crtc_index & 0x1F];
        return true;
    case 0x3D8: // mode control and colour select of the CGA: the text mode stays
    case 0x3D9:
    case 0x3B8:
        if (!out) *val = 0;
        return true;
    default:
        return false;
    }
}

inline uint8_t* cell(uint32_t addr) {
    Machine& m = *g_machine;
    addr &= kRamSize - 1;
    if (addr - m.video_base < VIDEO_MEMORY_SIZE) return video_memory() + (addr - m.video_base);
    return &m.ram[addr];
}

unsigned on_memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    emu->mem->invalid = 0;
    const unsigned kind = type & ~0xFFu;
    const unsigned size = type & 0xFFu;
    const unsigned bytes = size == X86EMU_MEMIO_16 ? 2 : size == X86EMU_MEMIO_32 ? 4 : 1;
    if (kind == X86EMU_MEMIO_I || kind == X86EMU_MEMIO_O) {
        const bool out = kind == X86EMU_MEMIO_O;
        if (!port_io(static_cast<uint16_t>(addr), out, val)) {
            refuse(std::string("port ") + hex4(addr) + (out ? " (output)" : " (input)"));
            if (!out) *val = 0xFFFFFFFFu;
        }
        return 0;
    }
    if (kind == X86EMU_MEMIO_W) {
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t a = (addr + i) & (kRamSize - 1);
            if (a >= kRomBase) continue; // ROM
            *cell(a) = static_cast<uint8_t>(*val >> (8 * i));
        }
        return 0;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= uint32_t(*cell(addr + i)) << (8 * i);
    *val = v;
    return 0;
}

uint32_t vector_of(uint8_t n) {
    return peekw(n * 4u) | (uint32_t(peekw(n * 4u + 2)) << 16);
}
uint32_t stub_of(uint8_t n) {
    return (uint32_t(kRomSeg) << 16) | (kStubBase + 8u * n);
}

// Keeps the program's view of the BIOS data area in step with the platform's.
void sync_bda() {
    Machine& m = *g_machine;
    std::memcpy(&m.ram[0x400], bios_data_area(), 256);
    const uint32_t t = bios_tick_count();
    write_bytes(0x46C, &t, 4);
    pokew(0x413, kMemTop / 64); // conventional memory in KB, as interrupt 12h reports it
}

bool serve(uint8_t n) {
    x86emu_t* emu = g_machine->emu;
    switch (n) {
    case 0x20:
    case 0x21:
        return serve_dos(n);
    case 0x10:
        return serve_video();
    case 0x16:
        return serve_keyboard();
    case 0x1A:
        return serve_clock();
    case 0x33:
        return serve_mouse();
    case 0x08: // the timer's own work is the platform's; the vectors only pass it on
    case 0x1C:
    case 0x05: // print screen: no printer
        return true;
    case 0x23: // Ctrl-C: DOS ends the program
        end_program(0);
        return true;
    case 0x24: // critical error: fail the call
        emu->x86.R_AL = 3;
        return true;
    default:
        return serve_misc(n);
    }
}

void serve_or_refuse(uint8_t n) {
    x86emu_t* emu = g_machine->emu;
    if (!serve(n) && !g_machine->stop)
        refuse("interrupt " + hex2(n) + " function " + hex2(emu->x86.R_AH));
    if (!g_machine->stop) sync_bda();
}

int on_intr(x86emu_t* emu, u8 num, unsigned type) {
    const uint16_t cs = emu->x86.R_CS, ip = static_cast<uint16_t>(emu->x86.R_IP);
    if (type & INTR_TYPE_FAULT) {
        // The faulting instruction's own address.
        const uint16_t fcs = emu->x86.saved_cs, fip = static_cast<uint16_t>(emu->x86.saved_eip);
        if (vector_of(num) != stub_of(num)) return 0; // the program handles it
        const uint8_t op = peek(lin(fcs, fip));
        if (num == 0x00) {
            for (const char* p = "\r\nDivide overflow\r\n"; *p; ++p)
                con_out(static_cast<uint8_t>(*p));
            end_program(0);
        } else if (num == 0x06 || num == 0x07) {
            if ((op >= 0xD8 && op <= 0xDF) || op == 0x9B)
                refuse("an x87 floating-point instruction (opcode " + hex2(op) + " at " +
                       hex4(fcs) + ":" + hex4(fip) + ")");
            else
                refuse("an instruction this processor does not have (opcode " + hex2(op) + " " +
                       hex2(peek(lin(fcs, static_cast<uint16_t>(fip + 1)))) + " at " + hex4(fcs) +
                       ":" + hex4(fip) + ")");
        } else {
            refuse("processor exception " + hex2(num) + " at " + hex4(fcs) + ":" + hex4(fip));
        }
        x86emu_stop(emu);
        return 1;
    }
    if (num == kStubTrap && cs == kRomSeg && ip >= kStubBase + 2 && ip < kStubBase + 2 + 8 * 256 &&
        (ip - kStubBase - 2) % 8 == 0) {
        // A program's handler passed the call on to the old vector, the stub.
        const uint16_t flags = static_cast<uint16_t>(emu->x86.R_FLG);
        serve_or_refuse(static_cast<uint8_t>((ip - kStubBase - 2) / 8));
        // The service's own flags go back with RETF 2, interrupts enabled as a BIOS does.
        if (peek(lin(cs, ip)) != 0xCF)
            emu->x86.R_FLG |= F_IF;
        else
            emu->x86.R_FLG = flags;
        return 1;
    }
    if (vector_of(num) != stub_of(num)) return 0;
    serve_or_refuse(num);
    return 1;
}

void setup_rom() {
    Machine& m = *g_machine;
    for (unsigned n = 0; n < 256; ++n) {
        const uint32_t at = kRomBase + kStubBase + 8 * n;
        // A service returns its carry and zero flags (RETF 2); a hardware interrupt and the
        // timer's 1Ch give the interrupted code its own flags back (IRET).
        const bool hardware = (n >= 0x08 && n <= 0x0F) || n == 0x1C || (n >= 0x70 && n <= 0x77);
        const uint8_t service[] = {0xCD, kStubTrap, 0xCA, 0x02, 0x00}; // INT FFh; RETF 2
        const uint8_t irq[] = {0xCD, kStubTrap, 0xCF};                 // INT FFh; IRET
        if (hardware)
            std::memcpy(&m.ram[at], irq, sizeof irq);
        else
            std::memcpy(&m.ram[at], service, sizeof service);
        pokew(n * 4, static_cast<uint16_t>(kStubBase + 8 * n));
        pokew(n * 4 + 2, kRomSeg);
    }
    m.ram[0xFFFFE] = bios_model_byte();
}

// Rounds bytes up to paragraphs.
uint16_t paras_of(uint32_t bytes) {
    return static_cast<uint16_t>((bytes + 15) / 16);
}

bool read_program(const char* path, std::vector<uint8_t>* image, std::string* why) {
    int16_t h = -1;
    if (int16_t e = dos_open(path, DOS_OPEN_READ, &h)) {
        *why = std::string("the program ") + path + ": " + dos_error_text(e);
        return false;
    }
    uint8_t buf[4096];
    for (;;) {
        uint16_t got = 0;
        if (int16_t e = dos_read(h, buf, sizeof buf, &got)) {
            (void)dos_close(h); // only read
            *why = std::string("the program ") + path + ": " + dos_error_text(e);
            return false;
        }
        if (got == 0) break;
        image->insert(image->end(), buf, buf + got);
        if (image->size() > kRamSize) {
            (void)dos_close(h); // only read
            *why = "a program larger than the machine's memory";
            return false;
        }
    }
    (void)dos_close(h); // only read
    return true;
}

// The program's full DOS path, as the environment's tail names it.
std::string full_path(const char* program) {
    std::string p = program;
    for (char& c : p)
        c = ascii_upper(c);
    if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return p;
    std::string cwd;
    const uint16_t drive = p.size() >= 2 && p[1] == ':' ? static_cast<uint16_t>(p[0] - 'A' + 1) : 0;
    if (dos_getcwd(drive, &cwd)) return p;
    if (drive) p.erase(0, 2);
    if (cwd.back() != '\\') cwd += '\\';
    return cwd + p;
}

// The environment block: PATH and COMSPEC, then the program's own path after the count word.
std::string environment_of(const char* program) {
    std::string env;
    if (const char* path = dos_getenv("PATH")) env += std::string("PATH=") + path + '\0';
    env += std::string("COMSPEC=C:\\COMMAND.COM") + '\0';
    env += '\0';
    env += "\x01";
    env += '\0';
    env += full_path(program);
    env += '\0';
    return env;
}

// The program's PSP: the exits, the handles of the console, the environment, the far call to
// DOS, empty FCBs and the command tail, which is also the transfer area. False (why said) for a
// tail longer than 126 characters.
bool build_psp(uint16_t psp, uint16_t psp_paras, uint16_t env_seg, const char* tail,
               std::string* why) {
    Machine& m = *g_machine;
    const uint32_t p = lin(psp, 0);
    std::memset(&m.ram[p], 0, 256);
    m.ram[p] = 0xCD, m.ram[p + 1] = 0x20; // INT 20h
    pokew(p + 2, static_cast<uint16_t>(psp + psp_paras));
    for (uint32_t k = 0; k < 3; ++k) { // the vectors of 22h, 23h and 24h
        const uint32_t vec = vector_of(static_cast<uint8_t>(0x22 + k));
        pokew(p + 0x0A + 4 * k, static_cast<uint16_t>(vec));
        pokew(p + 0x0C + 4 * k, static_cast<uint16_t>(vec >> 16));
    }
    pokew(p + 0x16, psp); // parent: itself, as for the first program
    const uint8_t jft[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(&m.ram[p + 0x18], jft, sizeof jft);
    pokew(p + 0x2C, env_seg);
    pokew(p + 0x32, 20);
    pokew(p + 0x34, 0x18);
    pokew(p + 0x36, psp);
    m.ram[p + 0x50] = 0xCD, m.ram[p + 0x51] = 0x21, m.ram[p + 0x52] = 0xCB; // INT 21h; RETF
    std::memset(&m.ram[p + 0x5C], ' ', 11), m.ram[p + 0x5C] = 0;
    std::memset(&m.ram[p + 0x6C], ' ', 11), m.ram[p + 0x6C] = 0;
    std::string t = tail ? tail : "";
    if (!t.empty() && t[0] != ' ') t.insert(t.begin(), ' ');
    if (t.size() > 126) {
        *why = "a command tail longer than 126 characters";
        return false;
    }
    m.ram[p + 0x80] = static_cast<uint8_t>(t.size());
    std::memcpy(&m.ram[p + 0x81], t.data(), t.size());
    m.ram[p + 0x81 + t.size()] = 0x0D;
    m.dta = p + 0x80;
    m.dta_seg = psp;
    m.dta_off = 0x80;
    return true;
}

void set_segment(sel_t* sel, uint16_t v) {
    x86emu_set_seg_register(g_machine->emu, sel, v);
}

// A .COM program: the image at PSP:0100h, every segment register the PSP's, the stack at the
// end of its 64 KB with a zero on it, so a RET ends the program through PSP:0000.
bool load_com(const std::vector<uint8_t>& image, uint16_t psp, uint16_t psp_paras,
              std::string* why) {
    x86emu_t* emu = g_machine->emu;
    const uint32_t p = lin(psp, 0);
    const uint32_t room = std::min<uint32_t>(uint32_t(psp_paras) * 16, 0x10000);
    if (image.size() + 0x100 + 2 > room) {
        *why = "a .COM program larger than 64 KB less its PSP";
        return false;
    }
    write_bytes(p + 0x100, image.data(), image.size());
    set_segment(emu->x86.R_CS_SEL, psp);
    set_segment(emu->x86.R_DS_SEL, psp);
    set_segment(emu->x86.R_ES_SEL, psp);
    set_segment(emu->x86.R_SS_SEL, psp);
    emu->x86.R_EIP = 0x100;
    emu->x86.R_ESP = room - 2;
    pokew(p + room - 2, 0);
    return true;
}

// An .EXE program: its load module after the PSP, relocated, the program's block cut to what
// the header asks for at most, and started where the header says.
bool load_exe(const std::vector<uint8_t>& image, uint16_t psp, uint16_t psp_paras,
              std::string* why) {
    x86emu_t* emu = g_machine->emu;
    const uint32_t p = lin(psp, 0);
    auto hw = [&image](std::size_t at) {
        return static_cast<uint16_t>(image[at] | (image[at + 1] << 8));
    };
    const uint32_t pages = hw(4), last = hw(2), relocs = hw(6), header = uint32_t(hw(8)) * 16;
    const uint16_t min_extra = hw(10), max_extra = hw(12);
    uint32_t file_size = pages * 512;
    if (last) file_size -= 512 - last;
    if (file_size > image.size()) file_size = static_cast<uint32_t>(image.size());
    if (header > file_size || hw(24) + relocs * 4u > image.size()) {
        *why = "an .EXE file whose header is damaged";
        return false;
    }
    const uint32_t load_size = file_size - header;
    const uint16_t load_seg = static_cast<uint16_t>(psp + 0x10);
    const uint32_t need = paras_of(load_size) + 0x10u + min_extra;
    if (need > psp_paras) {
        *why = "more memory than the machine's 640 KB";
        return false;
    }
    write_bytes(lin(load_seg, 0), image.data() + header, load_size);
    for (uint32_t i = 0; i < relocs; ++i) {
        const uint32_t at = hw(24) + 4 * i;
        const uint32_t a = lin(static_cast<uint16_t>(load_seg + hw(at + 2)), hw(at));
        pokew(a, static_cast<uint16_t>(peekw(a) + load_seg));
    }
    // The block keeps what the header asks for at most.
    const uint32_t want = std::min<uint32_t>(psp_paras, paras_of(load_size) + 0x10u + max_extra);
    uint16_t largest = 0;
    mcb_resize(psp, static_cast<uint16_t>(std::max(want, need)), &largest);
    pokew(p + 2, static_cast<uint16_t>(psp + std::max(want, need)));
    set_segment(emu->x86.R_CS_SEL, static_cast<uint16_t>(load_seg + hw(22)));
    set_segment(emu->x86.R_SS_SEL, static_cast<uint16_t>(load_seg + hw(14)));
    set_segment(emu->x86.R_DS_SEL, psp);
    set_segment(emu->x86.R_ES_SEL, psp);
    emu->x86.R_EIP = hw(20);
    emu->x86.R_ESP = hw(16);
    return true;
}

bool load(const char* program, const char* tail, std::string* why) {
    std::vector<uint8_t> image;
    if (!read_program(program, &image, why)) return false;
    const std::string env = environment_of(program);
    uint16_t env_seg = 0, psp = 0, psp_paras = 0;
    mcb_init(paras_of(static_cast<uint32_t>(env.size())), &env_seg, &psp, &psp_paras);
    write_bytes(lin(env_seg, 0), env.data(), env.size());
    g_machine->psp = psp;
    if (!build_psp(psp, psp_paras, env_seg, tail, why)) return false;
    const bool exe = image.size() >= 28 &&
                     ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'));
    return exe ? load_exe(image, psp, psp_paras, why) : load_com(image, psp, psp_paras, why);
}

void run_loop(const VmOptions& options) {
    Machine& m = *g_machine;
    x86emu_t* emu = m.emu;
    const uint64_t tick_ns = static_cast<uint64_t>(TICK_MS * 1e6);
    uint64_t next_tick = now_ns() + tick_ns;
    while (!m.stop) {
        emu->max_instr = emu->x86.R_TSC + kSlice;
        x86emu_run(emu, X86EMU_RUN_MAX_INSTR);
        if (m.stop) break;
        if (options.max_instructions && emu->x86.R_TSC > options.max_instructions) {
            refuse("more than " + std::to_string(options.max_instructions) + " instructions");
            break;
        }
        if (emu->x86.mode & _MODE_HALTED) {
            // HLT waits for the next interrupt: the timer's.
            if (!(emu->x86.R_FLG & F_IF)) {
                refuse("HLT with interrupts disabled (the processor would stop for good)");
                break;
            }
            emu->x86.mode &= ~uint32_t{_MODE_HALTED};
            const uint64_t t = now_ns();
            if (next_tick > t) std::this_thread::sleep_for(std::chrono::nanoseconds(next_tick - t));
        }
        const uint64_t t = now_ns();
        if (m.flush_soon && t - m.last_flush_ns > 2000000) {
            console_flush();
            m.flush_soon = false;
            m.last_flush_ns = t;
        }
        if (t >= next_tick) {
            next_tick = t - (t - next_tick) % tick_ns + tick_ns;
            sync_bda();
            if (emu->x86.R_FLG & F_IF) {
                if (vector_of(0x08) != stub_of(0x08))
                    x86emu_intr_raise(emu, 0x08, INTR_TYPE_SOFT, 0);
                else if (vector_of(0x1C) != stub_of(0x1C))
                    x86emu_intr_raise(emu, 0x1C, INTR_TYPE_SOFT, 0);
            }
        }
    }
}

} // namespace

bool vector_is_default(uint8_t n) {
    return vector_of(n) == stub_of(n);
}

Machine& machine() {
    return *g_machine;
}

void before_key_wait() {
    console_flush();
    if (g_machine->options.key_wait) g_machine->options.key_wait();
}

uint8_t peek(uint32_t addr) {
    return *cell(addr);
}
void poke(uint32_t addr, uint8_t v) {
    if ((addr & (kRamSize - 1)) < kRomBase) *cell(addr) = v;
}
uint16_t peekw(uint32_t addr) {
    return static_cast<uint16_t>(peek(addr) | (peek(addr + 1) << 8));
}
void pokew(uint32_t addr, uint16_t v) {
    poke(addr, static_cast<uint8_t>(v));
    poke(addr + 1, static_cast<uint8_t>(v >> 8));
}
std::string read_asciiz(uint32_t addr, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; i < max; ++i) {
        const uint8_t c = peek(static_cast<uint32_t>(addr + i));
        if (!c) break;
        s += static_cast<char>(c);
    }
    return s;
}
void write_bytes(uint32_t addr, const void* data, std::size_t n) {
    const auto* d = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        poke(static_cast<uint32_t>(addr + i), d[i]);
}
void read_bytes(uint32_t addr, void* data, std::size_t n) {
    auto* d = static_cast<uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = peek(static_cast<uint32_t>(addr + i));
}

void end_program(uint8_t status) {
    Machine& m = *g_machine;
    if (m.stop) return;
    m.stop = true;
    m.ran = true;
    m.status = status;
    x86emu_stop(m.emu);
}

void refuse(const std::string& what) {
    Machine& m = *g_machine;
    if (m.stop) return;
    m.stop = true;
    m.refusal = what;
    x86emu_stop(m.emu);
}

void set_carry(bool on) {
    x86emu_t* emu = g_machine->emu;
    if (on)
        emu->x86.R_FLG |= F_CF;
    else
        emu->x86.R_FLG &= ~uint32_t{F_CF};
}
void set_zero(bool on) {
    x86emu_t* emu = g_machine->emu;
    if (on)
        emu->x86.R_FLG |= F_ZF;
    else
        emu->x86.R_FLG &= ~uint32_t{F_ZF};
}
void dos_error(uint16_t error) {
    g_machine->emu->x86.R_AX = error;
    set_carry(true);
}

void video_map_for_mode() {
    g_machine->video_base = uint32_t(video_segment()) << 4;
}

} // namespace vm

VmOutcome vm_run(const char* program, const char* tail, const VmOptions& options) {
    using namespace vm;
    Machine m;
    m.ram.assign(kRamSize, 0);
    m.program = program;
    m.options = options;
    g_machine = &m;
    m.emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    x86emu_set_memio_handler(m.emu, on_memio);
    x86emu_set_intr_handler(m.emu, on_intr);
    console_attach();
    video_map_for_mode();
    setup_rom();
    sync_bda();
    VmOutcome out;
    std::string why;
    if (load(program, tail, &why)) {
        m.emu->x86.R_FLG = F_IF | F_ALWAYS_ON;
        run_loop(options);
        out.ran = m.ran;
        out.status = m.status;
        out.refusal = m.refusal;
    } else {
        out.refusal = why;
    }
    close_program_files();
    for (auto& f : m.finds)
        f.second.state.reset();
    x86emu_done(m.emu);
    g_machine = nullptr;
    return out;
}
