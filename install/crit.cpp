// The installer's critical-error handler: fail the DOS call (DOS 3.00 and later), or pass the
// error on to the handler found at start and have the screen repainted (DOS 2).
#include "install/installer.h"

#include "platform/reset.h"

#include "doslib/drives.h"
#include "platform/pc/interrupts.h"

int16_t screen_damaged = 0;

namespace {

constexpr uint8_t ANSWER_IGNORE = 0;
constexpr uint8_t ANSWER_FAIL = 3;

VectorAddr g_saved{};
bool g_installed = false;
void (*g_repaint)() = nullptr;

void reset_crit() {
    g_saved = {};
    g_installed = false;
    g_repaint = nullptr;
    screen_damaged = 0;
}
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_crit), true);

bool is_null(VectorAddr v) {
    return v.segment == 0 && v.offset == 0;
}

// Touches no memory but its answer and no screen: DOS must not be called from here.
void fail_handler(IntRegs& regs) {
    regs.set_al(ANSWER_FAIL);
}

void chaining_handler(IntRegs& regs) {
    screen_damaged = 1;
    if (!is_null(g_saved)) {
        int_call(g_saved, regs); // registers unchanged; its answer comes back in AL
        return;
    }
    regs.set_al(ANSWER_IGNORE);
}

} // namespace

void crit_install() {
    g_saved = int_get_vector(0x24);
    IsrRegsHandler h = get_dos_version() >= 300 ? fail_handler : chaining_handler;
    int_set_vector(0x24, int_regs_handler_address(h));
    g_installed = true;
}

void crit_restore() {
    if (!g_installed) return;
    if (!is_null(g_saved)) int_set_vector(0x24, g_saved);
    g_installed = false;
}

void crit_set_repaint(void (*repaint)()) {
    g_repaint = repaint;
}

bool crit_repaint_if_damaged() {
    if (!screen_damaged) return false;
    screen_damaged = 0;
    if (g_repaint) g_repaint();
    return true;
}
