// The built-in machine's DOS: interrupts 20h and 21h served by the platform's DOS services, the
// memory blocks kept as DOS keeps them (a chain of memory control blocks in the machine's own
// memory), the console device on handles 0 to 2.
#include "platform/vm/vm_internal.h"

#include "platform/ascii.h"
#include "platform/dos/dosapi.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vm {

namespace {

x86emu_regs_t& regs() {
    return machine().emu->x86;
}

void set_es(uint16_t v) {
    x86emu_t* emu = machine().emu;
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, v);
}

// A DOS service's result: 0 clears the carry, an error sets it with AX = the error.
void result(int16_t e) {
    if (e)
        dos_error(static_cast<uint16_t>(e));
    else
        set_carry(false);
}

std::string path_at(uint16_t seg, uint16_t off) {
    return read_asciiz(lin(seg, off));
}

// ---- Console ---------------------------------------------------------------------------------

// One key through DOS: the character, or 0 and then the scan code for an extended key. With
// `check_break`, a Ctrl-C ends the program as DOS's own interrupt 23h routine does (one the
// program installed gets the key as it is).
uint8_t con_in(bool check_break = false) {
    Machine& m = machine();
    if (m.pending_scan) {
        const uint8_t s = m.pending_scan;
        m.pending_scan = 0;
        return s;
    }
    before_key_wait();
    const uint16_t k = bios_keyboard(0x00);
    m.flush_soon = true;
    const uint8_t c = static_cast<uint8_t>(k);
    if (c == 0) m.pending_scan = static_cast<uint8_t>(k >> 8);
    if (c == 3 && check_break && vector_is_default(0x23)) {
        for (const uint8_t e : ascii_bytes("^C\r\n"))
            con_out(e);
        end_program(0);
    }
    return c;
}

bool con_ready() {
    if (machine().pending_scan) return true;
    bool zero = true;
    bios_keyboard(0x01, &zero);
    return !zero;
}

// Function 0Ah: a line typed with echo, Backspace taking back, Enter ending it (stored as CR).
std::string con_line(uint8_t max) {
    std::string s;
    for (;;) {
        const uint8_t c = con_in(true);
        if (machine().stop) return s;
        if (c == 0) {
            con_in(); // the scan code of an extended key: not part of the line
            continue;
        }
        if (c == '\r') {
            con_out('\r');
            return s;
        }
        if (c == 8) {
            if (!s.empty()) {
                s.pop_back();
                con_out(8), con_out(' '), con_out(8);
            }
            continue;
        }
        if (c == 0x1B || s.size() + 1 >= max) continue;
        s += static_cast<char>(c);
        con_out(c);
    }
}

// ---- Find first / next -------------------------------------------------------------------------

void fill_dta(uint32_t id, const DosFind& f) {
    const uint32_t d = machine().dta;
    for (uint32_t i = 0; i < 21; ++i)
        poke(d + i, 0);
    poke(d, 'V');
    write_bytes(d + 1, &id, 4);
    poke(d + 21, f.attrib);
    pokew(d + 22, f.time);
    pokew(d + 24, f.date);
    write_bytes(d + 26, &f.size, 4);
    for (uint32_t i = 0; i < 13; ++i)
        poke(d + 30 + i, 0);
    write_bytes(d + 30, f.name, std::min<std::size_t>(std::strlen(f.name), 12));
}

// ---- Handles ---------------------------------------------------------------------------------

// The platform's handle behind the program's, or -1 when it is not open.
int16_t platform_handle(uint16_t h) {
    return h < 20 ? machine().handles[h] : -1;
}

// CON: the platform's standard input, output and error.
bool console_handle(uint16_t h) {
    const int16_t p = platform_handle(h);
    return p >= 0 && p <= 2;
}

void set_jft(uint16_t h, int16_t p) {
    poke(lin(machine().psp, static_cast<uint16_t>(0x18 + h)),
         p < 0 ? 0xFF : static_cast<uint8_t>(p));
}

// The lowest free handle of the program for the platform's `p`: 0, or DOSERR_TOO_MANY_FILES.
int16_t install(int16_t p, uint16_t* h) {
    Machine& m = machine();
    for (uint16_t i = 0; i < 20; ++i) {
        if (m.handles[i] >= 0) continue;
        m.handles[i] = p;
        set_jft(i, p);
        *h = i;
        return 0;
    }
    return DOSERR_TOO_MANY_FILES;
}

// Closes the program's handle; the platform's file closes with the last handle on it. The
// standard devices stay open for the platform.
int16_t release(uint16_t h) {
    Machine& m = machine();
    const int16_t p = platform_handle(h);
    if (p < 0) return DOSERR_INVALID_HANDLE;
    m.handles[h] = -1;
    set_jft(h, -1);
    for (int16_t other : m.handles)
        if (other == p) return 0;
    return p <= 4 ? 0 : dos_close(p);
}

// A file the platform opened becomes the program's: AX = its handle.
void give_handle(int16_t p) {
    uint16_t h = 0;
    if (int16_t e = install(p, &h)) {
        (void)dos_close(p); // just opened: nothing written to it yet
        result(e);
        return;
    }
    regs().R_AX = h;
    set_carry(false);
}

void do_read() {
    x86emu_regs_t& r = regs();
    const uint16_t h = r.R_BX, count = r.R_CX;
    const uint32_t dst = lin(r.R_DS, r.R_DX);
    const int16_t p = platform_handle(h);
    if (p < 0) return result(DOSERR_INVALID_HANDLE);
    if (p == 0) {
        Machine& m = machine();
        if (m.line.empty()) {
            m.line = con_line(128) + "\r\n";
            con_out('\n');
        }
        const std::size_t n = std::min<std::size_t>(count, m.line.size());
        write_bytes(dst, m.line.data(), n);
        m.line.erase(0, n);
        r.R_AX = static_cast<uint16_t>(n);
        set_carry(false);
        return;
    }
    std::vector<uint8_t> buf(count);
    uint16_t got = 0;
    if (int16_t e = dos_read(p, buf.data(), count, &got)) return result(e);
    write_bytes(dst, buf.data(), got);
    r.R_AX = got;
    set_carry(false);
}

void do_write() {
    x86emu_regs_t& r = regs();
    const uint16_t h = r.R_BX, count = r.R_CX;
    const int16_t p = platform_handle(h);
    if (p < 0) return result(DOSERR_INVALID_HANDLE);
    std::vector<uint8_t> buf(count);
    read_bytes(lin(r.R_DS, r.R_DX), buf.data(), count);
    if (console_handle(h)) { // CON, whichever of the three
        for (uint8_t c : buf)
            con_out(c);
        r.R_AX = count;
        set_carry(false);
        return;
    }
    uint16_t put = 0;
    if (int16_t e = dos_write(p, buf.data(), count, &put)) return result(e);
    r.R_AX = put;
    set_carry(false);
}

// Function 6Ch: open, create or replace by the action in DX.
void extended_open() {
    x86emu_regs_t& r = regs();
    const std::string path = path_at(r.R_DS, r.R_SI);
    const uint16_t mode = r.R_BX & 7, action = r.R_DX;
    const bool exists = dos_access(path.c_str()) == 0;
    int16_t h = -1;
    int16_t e = 0;
    uint16_t done = 0;
    if (exists) {
        if ((action & 0x0F) == 0) return result(DOSERR_FILE_EXISTS);
        if ((action & 0x0F) == 2) {
            e = dos_create(path.c_str(), r.R_CX, &h);
            done = 3;
        } else {
            e = dos_open(path.c_str(), mode, &h);
            done = 1;
        }
    } else {
        if ((action & 0xF0) == 0) return result(DOSERR_FILE_NOT_FOUND);
        e = dos_create(path.c_str(), r.R_CX, &h);
        done = 2;
    }
    if (e) return result(e);
    give_handle(h);
    if (!(r.R_FLG & F_CF)) r.R_CX = done;
}

bool ioctl() {
    x86emu_regs_t& r = regs();
    const uint16_t h = r.R_BX;
    switch (r.R_AL) {
    case 0x00: // device information
        if (console_handle(h)) {
            r.R_DX = 0x80D3; // CON: a character device, standard input and output
        } else {
            DosStat st{};
            if (int16_t e = dos_fstat(platform_handle(h), &st)) {
                result(e);
                return true;
            }
            r.R_DX = static_cast<uint16_t>((dos_get_drive() - 1) & 0x3F);
        }
        r.R_AX = r.R_DX;
        set_carry(false);
        return true;
    case 0x01: // set device information: the console stays as it is
        set_carry(false);
        return true;
    case 0x06: // input and output status: ready
    case 0x07:
        r.R_AL = 0xFF;
        set_carry(false);
        return true;
    case 0x08: { // removable media
        const uint16_t drive = r.R_BL ? r.R_BL : dos_get_drive();
        if (drive > dos_last_drive()) {
            result(DOSERR_INVALID_DRIVE);
            return true;
        }
        r.R_AX = drive <= 2 ? 0 : 1;
        set_carry(false);
        return true;
    }
    case 0x09: // remote drive: none is
        r.R_DX = 0;
        set_carry(false);
        return true;
    case 0x0E: // logical drive map: one letter a drive
        r.R_AL = 0;
        set_carry(false);
        return true;
    case 0x0D:
        if (r.R_CX == 0x0860) {
            uint8_t block[64];
            read_bytes(lin(r.R_DS, r.R_DX), block, sizeof block);
            if (int16_t e = dos_ioctl_get_device_params(r.R_BL, block, sizeof block)) {
                result(e);
                return true;
            }
            write_bytes(lin(r.R_DS, r.R_DX), block, sizeof block);
            set_carry(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Function 38h, AL = 0: the country information of the United States.
void country_info() {
    x86emu_regs_t& r = regs();
    uint8_t b[34] = {};
    b[2] = '$';
    b[7] = ',';
    b[9] = '.';
    b[11] = '-';
    b[13] = ':';
    b[17] = 2; // currency digits
    b[22] = ',';
    write_bytes(lin(r.R_DS, r.R_DX), b, sizeof b);
    r.R_BX = 1;
    set_carry(false);
}

} // namespace

// ---- Memory blocks ---------------------------------------------------------------------------

namespace {

struct Mcb {
    uint16_t seg;
    uint8_t kind;
    uint16_t owner, size;
};
Mcb mcb_at(uint16_t seg) {
    const uint32_t a = lin(seg, 0);
    return {seg, peek(a), peekw(a + 1), peekw(a + 3)};
}
void mcb_put(uint16_t seg, uint8_t kind, uint16_t owner, uint16_t size) {
    const uint32_t a = lin(seg, 0);
    poke(a, kind);
    pokew(a + 1, owner);
    pokew(a + 3, size);
}
bool mcb_valid(const Mcb& b) {
    return b.kind == 'M' || b.kind == 'Z';
}

// Joins a free block with the free blocks that follow it.
void mcb_merge(uint16_t seg) {
    Mcb b = mcb_at(seg);
    while (b.kind == 'M') {
        const Mcb next = mcb_at(static_cast<uint16_t>(seg + 1 + b.size));
        if (!mcb_valid(next) || next.owner != 0) break;
        b.size = static_cast<uint16_t>(b.size + 1 + next.size);
        b.kind = next.kind;
        mcb_put(seg, b.kind, 0, b.size);
    }
}

// Splits `paras` off the front of the block at `seg` for `owner`; the rest becomes free.
void mcb_split(uint16_t seg, uint16_t paras, uint16_t owner) {
    const Mcb b = mcb_at(seg);
    if (b.size > paras) {
        const uint16_t rest = static_cast<uint16_t>(seg + 1 + paras);
        mcb_put(rest, b.kind, 0, static_cast<uint16_t>(b.size - paras - 1));
        mcb_put(seg, 'M', owner, paras);
        mcb_merge(rest);
    } else {
        mcb_put(seg, b.kind, owner, b.size);
    }
}

} // namespace

void mcb_init(uint16_t env_paras, uint16_t* env_seg, uint16_t* psp_seg, uint16_t* psp_paras) {
    const uint16_t env_mcb = kFirstMcb;
    const uint16_t psp_mcb = static_cast<uint16_t>(env_mcb + 1 + env_paras);
    *env_seg = static_cast<uint16_t>(env_mcb + 1);
    *psp_seg = static_cast<uint16_t>(psp_mcb + 1);
    *psp_paras = static_cast<uint16_t>(kMemTop - *psp_seg);
    mcb_put(env_mcb, 'M', *psp_seg, env_paras);
    mcb_put(psp_mcb, 'Z', *psp_seg, *psp_paras);
    // The names DOS 4 and later keep in the blocks of a program.
    write_bytes(lin(psp_mcb, 8), "PROGRAM", 8);
}

uint16_t mcb_alloc(uint16_t paras, uint16_t owner, uint16_t* seg, uint16_t* largest) {
    *largest = 0;
    for (uint16_t s = kFirstMcb;;) {
        Mcb b = mcb_at(s);
        if (!mcb_valid(b)) return 7; // memory control blocks destroyed
        if (b.owner == 0) {
            mcb_merge(s);
            b = mcb_at(s);
            if (b.size >= paras) {
                mcb_split(s, paras, owner);
                *seg = static_cast<uint16_t>(s + 1);
                return 0;
            }
            *largest = std::max(*largest, b.size);
        }
        if (b.kind == 'Z') return DOSERR_NO_MEMORY;
        s = static_cast<uint16_t>(s + 1 + b.size);
    }
}

uint16_t mcb_free(uint16_t seg) {
    const Mcb b = mcb_at(static_cast<uint16_t>(seg - 1));
    if (!mcb_valid(b)) return 9; // invalid memory block address
    mcb_put(b.seg, b.kind, 0, b.size);
    return 0;
}

uint16_t mcb_resize(uint16_t seg, uint16_t paras, uint16_t* largest) {
    const uint16_t at = static_cast<uint16_t>(seg - 1);
    Mcb b = mcb_at(at);
    if (!mcb_valid(b)) return 9;
    if (paras <= b.size) {
        mcb_split(at, paras, b.owner);
        return 0;
    }
    // Growing: the free blocks after it join it first.
    const uint16_t owner = b.owner;
    mcb_put(at, b.kind, 0, b.size);
    mcb_merge(at);
    b = mcb_at(at);
    if (b.size >= paras) {
        mcb_split(at, paras, owner);
        return 0;
    }
    *largest = b.size;
    mcb_split(at, b.size, owner);
    return DOSERR_NO_MEMORY;
}

// ---- Interrupts 20h and 21h -------------------------------------------------------------------

namespace {

// Keys and text through DOS: functions 01h to 0Ch.
std::optional<bool> console_function(x86emu_regs_t& r) {
    Machine& m = machine();
    switch (r.R_AH) {
    case 0x01: // key with echo
        r.R_AL = con_in(true);
        if (m.stop) return true;
        if (r.R_AL) con_out(r.R_AL);
        return true;
    case 0x02:
        con_out(r.R_DL);
        return true;
    case 0x06: // direct console: DL = FFh reads without waiting
        if (r.R_DL == 0xFF) {
            const bool ready = con_ready();
            set_zero(!ready);
            r.R_AL = ready ? con_in() : 0;
        } else {
            con_out(r.R_DL);
            r.R_AL = r.R_DL;
        }
        return true;
    case 0x07: // key without echo; 08h checks for Ctrl-C
        r.R_AL = con_in(false);
        return true;
    case 0x08:
        r.R_AL = con_in(true);
        return true;
    case 0x09: { // a string ended by '$'
        uint32_t a = lin(r.R_DS, r.R_DX);
        for (int n = 0; n < 65536; ++n, ++a) {
            const uint8_t c = peek(a);
            if (c == '$') break;
            con_out(c);
        }
        r.R_AL = '$';
        return true;
    }
    case 0x0A: { // buffered line
        const uint32_t b = lin(r.R_DS, r.R_DX);
        const uint8_t max = peek(b);
        if (max == 0) return true;
        const std::string s = con_line(max);
        poke(b + 1, static_cast<uint8_t>(s.size()));
        write_bytes(b + 2, s.data(), s.size());
        poke(static_cast<uint32_t>(b + 2 + s.size()), '\r');
        return true;
    }
    case 0x0B:
        r.R_AL = con_ready() ? 0xFF : 0x00;
        return true;
    case 0x0C: { // flush the type-ahead, then a key function
        m.pending_scan = 0;
        while (con_ready())
            bios_keyboard(0x00);
        const uint8_t f = r.R_AL;
        if (f == 0x01 || f == 0x06 || f == 0x07 || f == 0x08 || f == 0x0A) {
            r.R_AH = f;
            return serve_dos(0x21);
        }
        return true;
    }
    default:
        return std::nullopt;
    }
}

// The machine as DOS tells it: the transfer address, vectors, date and time, version, country
// and code page.
std::optional<bool> system_function(x86emu_regs_t& r) {
    Machine& m = machine();
    switch (r.R_AH) {
    case 0x1A:
        m.dta_seg = r.R_DS;
        m.dta_off = r.R_DX;
        m.dta = lin(r.R_DS, r.R_DX);
        return true;
    case 0x25:
        pokew(r.R_AL * 4u, r.R_DX);
        pokew(r.R_AL * 4u + 2, r.R_DS);
        return true;
    case 0x2A: {
        uint16_t y = 0;
        uint8_t mo = 0, d = 0, wd = 0;
        dos_get_date(&y, &mo, &d, &wd);
        r.R_CX = y, r.R_DH = mo, r.R_DL = d, r.R_AL = wd;
        return true;
    }
    case 0x2B: // the machine's clock is the host's: it cannot be set
    case 0x2D:
        r.R_AL = 0xFF;
        return true;
    case 0x2C: {
        uint8_t h = 0, mi = 0, s = 0, hu = 0;
        dos_get_time(&h, &mi, &s, &hu);
        r.R_CH = h, r.R_CL = mi, r.R_DH = s, r.R_DL = hu;
        return true;
    }
    case 0x2F:
        set_es(m.dta_seg);
        r.R_BX = m.dta_off;
        return true;
    case 0x30: {
        uint8_t major = 0, minor = 0;
        dos_get_version(&major, &minor);
        r.R_AL = major, r.R_AH = minor;
        r.R_BX = 0xFF00, r.R_CX = 0;
        return true;
    }
    case 0x33:
        switch (r.R_AL) {
        case 0x00:
            r.R_DL = 0;
            return true;
        case 0x01:
            return true;
        case 0x05:
            r.R_DL = 3;
            return true;
        case 0x06: {
            uint8_t major = 0, minor = 0;
            dos_get_version(&major, &minor);
            r.R_BL = major, r.R_BH = minor, r.R_DX = 0;
            return true;
        }
        default:
            return false;
        }
    case 0x35: {
        set_es(peekw(r.R_AL * 4u + 2));
        r.R_BX = peekw(r.R_AL * 4u);
        return true;
    }
    case 0x37:
        if (r.R_AL != 0) return false;
        r.R_DL = '/', r.R_AL = 0;
        return true;
    case 0x38:
        if (r.R_AL != 0 || r.R_DX == 0xFFFF) return false;
        country_info();
        return true;
    case 0x54:
        r.R_AL = 0;
        return true;
    case 0x59:
        r.R_AX = static_cast<uint16_t>(dos_extended_error());
        r.R_BH = 1, r.R_BL = 4, r.R_CH = 1;
        return true;
    case 0x66:
        if (r.R_AL == 1) {
            r.R_BX = 437, r.R_DX = 437;
            set_carry(false);
            return true;
        }
        return false;
    default:
        return std::nullopt;
    }
}

// Drives, directories and the files named by path.
std::optional<bool> directory_function(x86emu_regs_t& r) {
    switch (r.R_AH) {
    case 0x0D: // disk reset: every write is on the disk already
        return true;
    case 0x0E:
        dos_set_drive(static_cast<uint16_t>(r.R_DL + 1));
        r.R_AL = static_cast<uint8_t>(dos_last_drive());
        return true;
    case 0x19:
        r.R_AL = static_cast<uint8_t>(dos_get_drive() - 1);
        return true;
    case 0x36: {
        DiskFree df{};
        dos_get_free_space(r.R_DL, &df);
        r.R_AX = df.sectors_per_cluster;
        r.R_BX = df.avail_clusters, r.R_CX = df.bytes_per_sector, r.R_DX = df.total_clusters;
        return true;
    }
    case 0x39:
        result(dos_mkdir(path_at(r.R_DS, r.R_DX).c_str()));
        return true;
    case 0x3A:
        result(dos_rmdir(path_at(r.R_DS, r.R_DX).c_str()));
        return true;
    case 0x3B:
        result(dos_chdir(path_at(r.R_DS, r.R_DX).c_str()));
        return true;
    case 0x41:
        result(dos_unlink(path_at(r.R_DS, r.R_DX).c_str()));
        return true;
    case 0x43: {
        const std::string path = path_at(r.R_DS, r.R_DX);
        if (r.R_AL == 0) {
            uint16_t attr = 0;
            if (int16_t e = dos_get_attr(path.c_str(), &attr)) {
                result(e);
                return true;
            }
            r.R_CX = attr, r.R_AX = attr;
            set_carry(false);
            return true;
        }
        if (r.R_AL == 1) {
            result(dos_set_attr(path.c_str(), r.R_CX));
            return true;
        }
        return false;
    }
    case 0x47: {
        std::string cwd;
        if (int16_t e = dos_getcwd(r.R_DL, &cwd)) {
            result(e);
            return true;
        }
        const std::string rest = cwd.size() > 3 ? cwd.substr(3) : "";
        write_bytes(lin(r.R_DS, r.R_SI), rest.c_str(), std::min<std::size_t>(rest.size() + 1, 64));
        r.R_AX = 0x0100;
        set_carry(false);
        return true;
    }
    case 0x56:
        result(dos_rename(path_at(r.R_DS, r.R_DX).c_str(), path_at(r.R_ES, r.R_DI).c_str()));
        return true;
    default:
        return std::nullopt;
    }
}

// Find first and find next, the search kept by the number in its transfer area.
std::optional<bool> find_function(x86emu_regs_t& r) {
    Machine& m = machine();
    switch (r.R_AH) {
    case 0x4E: {
        DosFind f;
        if (int16_t e = dos_find_first(path_at(r.R_DS, r.R_DX).c_str(), r.R_CX, &f)) {
            result(e);
            return true;
        }
        const uint32_t id = m.next_find++;
        fill_dta(id, f);
        m.finds[id] = std::move(f);
        // Searches are kept by their DTA's number; a program starting many never ends them.
        while (m.finds.size() > 64)
            m.finds.erase(m.finds.begin());
        r.R_AX = 0;
        set_carry(false);
        return true;
    }
    case 0x4F: {
        uint32_t id = 0;
        read_bytes(m.dta + 1, &id, 4);
        auto it = peek(m.dta) == 'V' ? m.finds.find(id) : m.finds.end();
        if (it == m.finds.end()) {
            result(DOSERR_NO_MORE_FILES);
            return true;
        }
        if (int16_t e = dos_find_next(&it->second)) {
            m.finds.erase(it);
            result(e);
            return true;
        }
        fill_dta(id, it->second);
        r.R_AX = 0;
        set_carry(false);
        return true;
    }
    default:
        return std::nullopt;
    }
}

// Files opened on handles: create, open, close, read, write, seek and commit.
std::optional<bool> file_function(x86emu_regs_t& r) {
    switch (r.R_AH) {
    case 0x3C:
    case 0x5B: { // create; 5Bh only a new file
        const std::string path = path_at(r.R_DS, r.R_DX);
        if (r.R_AH == 0x5B && dos_access(path.c_str()) == 0) {
            result(DOSERR_FILE_EXISTS);
            return true;
        }
        int16_t h = -1;
        if (int16_t e = dos_create(path.c_str(), r.R_CX, &h)) {
            result(e);
            return true;
        }
        give_handle(h);
        return true;
    }
    case 0x3D: {
        int16_t h = -1;
        if (int16_t e = dos_open(path_at(r.R_DS, r.R_DX).c_str(), r.R_AL & 7u, &h)) {
            result(e);
            return true;
        }
        give_handle(h);
        return true;
    }
    case 0x3E:
        result(release(r.R_BX));
        return true;
    case 0x3F:
        do_read();
        return true;
    case 0x40:
        do_write();
        return true;
    case 0x42: {
        if (platform_handle(r.R_BX) < 0) {
            result(DOSERR_INVALID_HANDLE);
            return true;
        }
        if (console_handle(r.R_BX)) { // a device has no position
            r.R_AX = r.R_DX = 0;
            set_carry(false);
            return true;
        }
        int32_t pos = 0;
        const int32_t off = static_cast<int32_t>((uint32_t(r.R_CX) << 16) | r.R_DX);
        if (int16_t e = dos_seek(platform_handle(r.R_BX), off, r.R_AL, &pos)) {
            result(e);
            return true;
        }
        r.R_DX = static_cast<uint16_t>(uint32_t(pos) >> 16), r.R_AX = static_cast<uint16_t>(pos);
        set_carry(false);
        return true;
    }
    case 0x68:
    case 0x6A:
        result(dos_commit(platform_handle(r.R_BX)));
        return true;
    case 0x6C:
        extended_open();
        return true;
    default:
        return std::nullopt;
    }
}

// What else a handle does: device control, duplicates, locks, times and the handle count.
std::optional<bool> handle_function(x86emu_regs_t& r) {
    Machine& m = machine();
    switch (r.R_AH) {
    case 0x44:
        return ioctl();
    case 0x45: { // a second handle on the same open file
        const int16_t p = platform_handle(r.R_BX);
        if (p < 0) {
            result(DOSERR_INVALID_HANDLE);
            return true;
        }
        give_handle(p);
        return true;
    }
    case 0x46: { // CX made a second handle of BX's file, closing what CX had
        const int16_t p = platform_handle(r.R_BX);
        if (p < 0 || r.R_CX >= 20) {
            result(DOSERR_INVALID_HANDLE);
            return true;
        }
        if (r.R_CX != r.R_BX) {
            if (platform_handle(r.R_CX) >= 0) release(r.R_CX);
            m.handles[r.R_CX] = p;
            set_jft(r.R_CX, p);
        }
        set_carry(false);
        return true;
    }
    case 0x5C: { // lock and unlock a region
        if (r.R_AL > 1) return false;
        const int32_t off = static_cast<int32_t>((uint32_t(r.R_CX) << 16) | r.R_DX);
        const int32_t len = static_cast<int32_t>((uint32_t(r.R_SI) << 16) | r.R_DI);
        const int16_t p = platform_handle(r.R_BX);
        result(r.R_AL == 0 ? dos_lock(p, off, len) : dos_unlock(p, off, len));
        return true;
    }
    case 0x57: {
        if (r.R_AL == 1) {
            result(dos_set_file_time(platform_handle(r.R_BX), r.R_CX, r.R_DX));
            return true;
        }
        if (r.R_AL != 0) return false;
        DosStat st{};
        if (int16_t e = dos_fstat(platform_handle(r.R_BX), &st)) {
            result(e);
            return true;
        }
        r.R_CX = st.time, r.R_DX = st.date;
        set_carry(false);
        return true;
    }
    case 0x67:
        set_carry(false);
        return true;
    default:
        return std::nullopt;
    }
}

// Memory blocks, and the program itself: its end, its PSP, its exit code.
std::optional<bool> memory_function(x86emu_regs_t& r) {
    Machine& m = machine();
    switch (r.R_AH) {
    case 0x00:
        end_program(0);
        return true;
    case 0x48: {
        uint16_t seg = 0, largest = 0;
        if (uint16_t e = mcb_alloc(r.R_BX, m.psp, &seg, &largest)) {
            dos_error(e);
            r.R_BX = largest;
            return true;
        }
        r.R_AX = seg;
        set_carry(false);
        return true;
    }
    case 0x49: {
        const uint16_t e = mcb_free(r.R_ES);
        if (e)
            dos_error(e);
        else
            set_carry(false);
        return true;
    }
    case 0x4A: {
        uint16_t largest = 0;
        if (uint16_t e = mcb_resize(r.R_ES, r.R_BX, &largest)) {
            dos_error(e);
            r.R_BX = largest;
            return true;
        }
        if (r.R_ES == m.psp) pokew(lin(m.psp, 2), static_cast<uint16_t>(m.psp + r.R_BX));
        set_carry(false);
        return true;
    }
    case 0x4B:
        refuse("starting another program (interrupt 21h function 4Bh)");
        return true;
    case 0x4C:
        end_program(r.R_AL);
        return true;
    case 0x4D:
        r.R_AX = 0;
        return true;
    case 0x50:
        m.psp = r.R_BX;
        return true;
    case 0x51:
    case 0x62:
        r.R_BX = m.psp;
        return true;
    case 0x58:
        if (r.R_AL == 0) r.R_AX = 0; // first fit
        set_carry(false);
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace

bool serve_dos(uint8_t num) {
    if (num == 0x20) {
        end_program(0);
        return true;
    }
    // Each group serves the functions it knows; one that no group knows is not served.
    x86emu_regs_t& r = regs();
    for (auto* group : {console_function, system_function, directory_function, find_function,
                        file_function, handle_function, memory_function})
        if (const std::optional<bool> served = group(r)) return *served;
    return false;
}

// ---- Console output ---------------------------------------------------------------------------

// CON's output: the BIOS teletype at the cursor of page 0, tabs to the next eighth column, the
// bell silent.
void con_out(uint8_t c) {
    uint16_t pos = 0, lines = 0;
    bios_get_cursor(&pos, &lines);
    uint8_t row = static_cast<uint8_t>(pos >> 8), col = static_cast<uint8_t>(pos);
    const uint8_t cols = static_cast<uint8_t>(video_columns());
    switch (c) {
    case '\r':
        col = 0;
        break;
    case '\n':
        ++row;
        break;
    case 7:
        return;
    case 8:
        if (col) --col;
        break;
    case '\t':
        do
            con_out(' ');
        while (bios_get_cursor(&pos, &lines), static_cast<uint8_t>(pos) % 8);
        return;
    default: {
        uint8_t* v = video_memory() + (row * cols + col) * 2;
        v[0] = c;
        if (++col >= cols) col = 0, ++row;
    }
    }
    if (row >= VIDEO_ROWS) {
        bios_scroll_up(1, 0x07, 0, 0, VIDEO_ROWS - 1, static_cast<uint8_t>(cols - 1));
        row = VIDEO_ROWS - 1;
    }
    bios_set_cursor_pos(row, col);
}

} // namespace vm

namespace vm {

void close_program_files() {
    Machine& m = machine();
    for (uint16_t h = 0; h < 20; ++h)
        if (m.handles[h] >= 0) release(h);
}

} // namespace vm
