// Interrupt 33h driver state.
#include "platform/pc/mouse.h"

#include "platform/profile.h"
#include "platform/reset.h"

#include <algorithm>
#include <mutex>

// The terminal decides the default when the profile leaves it open.
bool term_reports_mouse();

namespace {

// Holds the state of the mouse driver behind one mutex and serves two sides. The host functions
// feed in motion and buttons whether or not a driver is installed, while the msd_ functions act
// for the program only as long as vector 33h leads to driver_entry. That check is made on every
// call, so changing the vector switches the driver off and restoring it switches it on again.
// Motion and new limits end in clamp, which keeps the position inside the current range.
struct Driver {
    int16_t x = 320, y = 100;
    int16_t min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    uint16_t buttons = 0;
    int16_t pointer = -1; // shown when 0
    bool have_host = false;
    int16_t host_x = 0, host_y = 0;
};

std::mutex g_mutex;
Driver g_drv;

// The body is empty because only the address counts: installed() compares the handler behind
// vector 33h with it.
void driver_entry() {} // the routine vector 33h points at

void reset_driver() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv = Driver{};
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_driver), true);

uint16_t button_mask() {
    return mouse_buttons_configured() == 2 ? 0x3 : 0x7;
}

// std::clamp needs min <= max, which is why the range setters sort their arguments before calling
// this.
void clamp(Driver& d) {
    d.x = std::clamp(d.x, d.min_x, d.max_x);
    d.y = std::clamp(d.y, d.min_y, d.max_y);
}

} // namespace

int16_t mouse_buttons_configured() {
    int16_t b = plat_profile().mouse_buttons;
    // A negative setting leaves the choice to the terminal: three buttons if the screen is a
    // terminal that reports the mouse, otherwise none.
    if (b >= 0) return b;
    return (plat_profile().screen == SCREEN_TERMINAL && term_reports_mouse()) ? 3 : 0;
}

VectorAddr mouse_driver_vector() {
    if (mouse_buttons_configured() == 0) return {};
    return int_handler_address(driver_entry);
}

static bool installed() {
    return int_handler_at(int_get_vector(0x33)) == driver_entry;
}

void msd_reset(uint16_t* status, uint16_t* buttons) {
    uint16_t s = 0, b = 0;
    if (installed()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Position, limits and the hidden pointer return to their defaults. The last host cell is
        // kept so that the next report still moves by the true difference instead of only setting
        // a new origin.
        Driver fresh;
        fresh.buttons = g_drv.buttons; // the hardware still knows what is held
        fresh.have_host = g_drv.have_host;
        fresh.host_x = g_drv.host_x;
        fresh.host_y = g_drv.host_y;
        g_drv = fresh;
        s = 0xFFFF;
        b = static_cast<uint16_t>(mouse_buttons_configured());
    }
    if (status) *status = s;
    if (buttons) *buttons = b;
}

void msd_show_pointer() {
    if (!installed()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The counter stops at 0, so extra shows do not pile up and one hide is enough to hide the
    // pointer. Hides do add up: from -2 it takes two shows.
    if (g_drv.pointer < 0) ++g_drv.pointer;
}

void msd_hide_pointer() {
    if (!installed()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_drv.pointer;
}

void msd_get_state(uint16_t* buttons, int16_t* x, int16_t* y) {
    Driver d;
    if (installed()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        d = g_drv;
    } else {
        // The default position is the middle of the screen, so it must be cleared to report zeros
        // without a driver.
        d.x = d.y = 0;
    }
    if (buttons) *buttons = static_cast<uint16_t>(d.buttons & button_mask());
    if (x) *x = d.x;
    if (y) *y = d.y;
}

void msd_set_position(int16_t x, int16_t y) {
    if (!installed()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.x = x;
    g_drv.y = y;
    clamp(g_drv);
}

void msd_set_x_range(int16_t min, int16_t max) {
    if (!installed()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.min_x = std::min(min, max);
    g_drv.max_x = std::max(min, max);
    clamp(g_drv);
}

void msd_set_y_range(int16_t min, int16_t max) {
    if (!installed()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.min_y = std::min(min, max);
    g_drv.max_y = std::max(min, max);
    clamp(g_drv);
}

void mouse_host_report(int16_t cell_x, int16_t cell_y, uint16_t buttons) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_drv.have_host) {
        // Moving from cell 10 to cell 12 adds 16 units to the current position, wherever the
        // program has put it. Motion beyond a limit is lost in clamp, so pointer and host cell
        // need not stay aligned. The first report has no earlier cell to compare with and is only
        // recorded.
        g_drv.x = static_cast<int16_t>(g_drv.x + (cell_x - g_drv.host_x) * 8);
        g_drv.y = static_cast<int16_t>(g_drv.y + (cell_y - g_drv.host_y) * 8);
        clamp(g_drv);
    }
    g_drv.have_host = true;
    g_drv.host_x = cell_x;
    g_drv.host_y = cell_y;
    g_drv.buttons = buttons;
}

void mouse_host_move(int16_t dx, int16_t dy) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.x = static_cast<int16_t>(g_drv.x + dx);
    g_drv.y = static_cast<int16_t>(g_drv.y + dy);
    clamp(g_drv);
}

void mouse_host_buttons(uint16_t buttons) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.buttons = buttons;
}

void mouse_host_forget_position() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drv.have_host = false;
}
