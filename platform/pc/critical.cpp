// Critical errors (interrupt 24h): a DOS call that meets a device error asks the handler in the
// vector table what to do, with the registers DOS gives it, and acts on the answer.
#include "platform/pc/critical.h"

#include "platform/dos/dos_internal.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "platform/profile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Critical-error codes in the low byte of DI.
enum : uint8_t {
    CE_WRITE_PROTECT = 0x00,
    CE_NOT_READY = 0x02,
    CE_GENERAL_FAILURE = 0x0C,
    CE_DISK_CHANGE = 0x0F,
};
// Answers in AL.
enum : uint8_t { ANSWER_IGNORE = 0, ANSWER_RETRY = 1, ANSWER_ABORT = 2, ANSWER_FAIL = 3 };

// BP:SI of a block device error: the device driver's header.
constexpr uint16_t DRIVER_SEGMENT = 0x0070;
constexpr uint16_t DRIVER_OFFSET = 0x0016;

std::atomic<bool> g_in_handler{false};

bool dos3() {
    const MachineProfile& p = plat_profile();
    return p.dos_major >= 3;
}

uint8_t error_code(int16_t dos_error) {
    switch (dos_error) {
    case DOSERR_WRITE_PROTECT:
        return CE_WRITE_PROTECT;
    case DOSERR_NOT_READY:
        return CE_NOT_READY;
    case DOSERR_WRONG_DISK:
        return dos3() ? CE_DISK_CHANGE : CE_NOT_READY; // DOS 2 has no disk-change code
    default:
        return CE_GENERAL_FAILURE;
    }
}

const char* error_name(uint8_t code) {
    switch (code) {
    case CE_WRITE_PROTECT:
        return "Write protect";
    case CE_NOT_READY:
        return "Not ready";
    case CE_DISK_CHANGE:
        return "Invalid disk change";
    default:
        return "General failure";
    }
}

// The BIOS teletype: one character at the cursor, the cursor moved on, the screen scrolled at
// the bottom.
void teletype(char c) {
    uint16_t pos = 0, lines = 0;
    bios_get_cursor(&pos, &lines);
    uint8_t row = static_cast<uint8_t>(pos >> 8), col = static_cast<uint8_t>(pos);
    const uint8_t cols = static_cast<uint8_t>(video_columns());
    if (c == '\r') {
        col = 0;
    } else if (c == '\n') {
        ++row;
    } else {
        bios_write_char_attr(static_cast<uint8_t>(c), 0x07, 1);
        if (++col >= cols) col = 0, ++row;
    }
    if (row >= VIDEO_ROWS) {
        bios_scroll_up(1, 0x07, 0, 0, VIDEO_ROWS - 1, static_cast<uint8_t>(cols - 1));
        row = VIDEO_ROWS - 1;
    }
    bios_set_cursor_pos(row, col);
}

// DOS's own routine at 24h, which a program finds there until it installs its own. It shows
// the error as the command interpreter does; nobody answers its question here, so the call
// fails (DOS 3.00 and later know "fail"; under DOS 2 the answer is "ignore", which the platform
// also turns into a failed call, see dos_critical_error).
void dos_default_handler(IntRegs& regs) {
    char line[96];
    const bool writing = regs.ah() & 0x01;
    std::snprintf(line, sizeof line, "\r\n%s error %s drive %c\r\n",
                  error_name(static_cast<uint8_t>(regs.di)), writing ? "writing" : "reading",
                  'A' + regs.al());
    for (const char* p = line; *p; ++p)
        teletype(*p);
    regs.set_al(dos3() ? ANSWER_FAIL : ANSWER_IGNORE);
}

// How an aborted program ends (the parent sees this status).
constexpr int ABORT_STATUS = 250;

} // namespace

void critical_errors_attach() {
    int_register_system_routine(int_dos_critical_vector(), dos_default_handler);
    dos_set_critical_dispatch(pc_critical_error);
}

bool pc_critical_error(uint16_t drive, int16_t dos_error, bool writing, bool data_area) {
    // A handler that itself makes a DOS call that fails gets no second handler call.
    if (g_in_handler.load()) return false;
    IntRegs regs;
    uint8_t ah = writing ? 0x01 : 0x00;
    ah |= static_cast<uint8_t>((data_area ? 3 : 2) << 1); // area: directory or data
    if (dos3()) ah |= 0x38;                               // fail, retry and ignore allowed
    regs.ax = static_cast<uint16_t>((ah << 8) | static_cast<uint8_t>(drive - 1));
    regs.di = error_code(dos_error);
    regs.bp = DRIVER_SEGMENT;
    regs.si = DRIVER_OFFSET;
    g_in_handler = true;
    int_call(int_get_vector(0x24), regs);
    g_in_handler = false;
    switch (regs.al()) {
    case ANSWER_RETRY:
        return true;
    case ANSWER_IGNORE:
        // DOS would go on as if the sector had been read or written; there are no sectors here
        // to pretend with, so the call fails and no data are made up or lost.
        return false;
    case ANSWER_ABORT:
        break;
    default: // fail, or anything else
        if (dos3()) return false;
        break; // DOS 2 knows no "fail": it aborts
    }
    std::exit(ABORT_STATUS);
}
