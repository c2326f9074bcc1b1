// The installer's critical-error handler: fail the DOS call (DOS 3.00 and later), or pass the
// error on to the handler found at start and have the screen repainted (DOS 2).
#include "install/installer.h"

#include "platform/reset.h"

#include "doslib/drives.h"
#include "platform/pc/interrupts.h"

namespace {

constexpr uint8_t ANSWER_IGNORE = 0;
constexpr uint8_t ANSWER_FAIL = 3;

// What this module writes.
struct CritState {
    VectorAddr saved{};
    bool installed = false;
    void (*repaint)() = nullptr;
    bool screen_damaged = false; // set by the chaining handler
};
CritState g_crit;

void reset_crit() {
    g_crit = CritState{};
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
    g_crit.screen_damaged = true;
    if (!is_null(g_crit.saved)) {
        int_call(g_crit.saved, regs); // registers unchanged; its answer comes back in AL
        return;
    }
    regs.set_al(ANSWER_IGNORE);
}

} // namespace

void crit_install() {
    g_crit.saved = int_get_vector(0x24);
    IsrRegsHandler h = get_dos_version() >= 300 ? fail_handler : chaining_handler;
    int_set_vector(0x24, int_regs_handler_address(h));
    g_crit.installed = true;
}

void crit_restore() {
    if (!g_crit.installed) return;
    if (!is_null(g_crit.saved)) int_set_vector(0x24, g_crit.saved);
    g_crit.installed = false;
}

void crit_set_repaint(void (*repaint)()) {
    g_crit.repaint = repaint;
}

bool crit_screen_damaged() {
    return g_crit.screen_damaged;
}

bool crit_repaint_if_damaged() {
    if (!g_crit.screen_damaged) return false;
    g_crit.screen_damaged = false;
    if (g_crit.repaint) g_crit.repaint();
    return true;
}
