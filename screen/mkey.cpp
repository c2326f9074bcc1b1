// Mouse-to-key translation.
#include "screen/mkey.h"

#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "screen/kbd.h"

namespace {

// Everything this module writes.
struct MkeyState {
    bool initialised = false;
    bool available = false;
    int16_t cell_col = 0, cell_row = 0;
    uint16_t button_count = 0;
    uint16_t prev_buttons = 0;
    int16_t pixel_x = 0, pixel_y = 0;
    uint16_t queue[MKEY_QUEUE_SIZE] = {};
    // Equal indexes mean an empty queue, so one slot stays free and at most MKEY_QUEUE_SIZE - 1
    // keys wait.
    int queue_read = 0, queue_write = 0;
};
constinit MkeyState g_mkey;

void reset_mkey() {
    g_mkey = MkeyState{};
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_mkey), true);

void enqueue(uint16_t key) {
    int next = (g_mkey.queue_write + 1) % MKEY_QUEUE_SIZE;
    if (next == g_mkey.queue_read) return; // full: the key is dropped
    g_mkey.queue[g_mkey.queue_write] = key;
    g_mkey.queue_write = next;
}

} // namespace

int16_t msdrv_present() {
    // Interrupt vector 33h sits at 0:00CCh, offset word first, then segment. A zero offset counts
    // as no driver, whatever the segment holds.
    const uint16_t off = mem_peek_word(0, 0x33 * 4);
    const uint16_t seg = mem_peek_word(0, 0x33 * 4 + 2);
    if (off == 0) return 0;
    if (mem_peek(seg, off) == 0xCF) return 0; // IRET: nobody home
    return 1;
}

uint16_t msdrv_reset(uint16_t* status, uint16_t* buttons) {
    uint16_t s = 0, b = 0;
    msd_reset(&s, &b);
    if (status) *status = s;
    if (buttons) *buttons = b;
    return s;
}

void msdrv_pointer_on() {
    msd_show_pointer();
}
void msdrv_pointer_off() {
    msd_hide_pointer();
}
void msdrv_state(uint16_t* buttons, int16_t* x, int16_t* y) {
    msd_get_state(buttons, x, y);
}
void msdrv_set_pos(int16_t x, int16_t y) {
    msd_set_position(x, y);
}
void msdrv_set_x_range(int16_t min, int16_t max) {
    msd_set_x_range(min, max);
}
void msdrv_set_y_range(int16_t min, int16_t max) {
    msd_set_y_range(min, max);
}

// Negative means no usable mouse, 0 that the driver was just set up, 1 that motion and buttons
// were turned into queued keys. The setup call queues nothing.
int16_t mkey_poll() {
    if (!g_mkey.initialised) {
        // Set before the probe, so a missing driver is looked for once; later calls return -2
        // until mkey_reinit.
        g_mkey.initialised = true;
        if (!msdrv_present()) return -1;
        uint16_t status = 0;
        msdrv_reset(&status, &g_mkey.button_count);
        // A ready driver says FFFFh: every button counts as held, so one already down gives
        // no key until it is released and pressed again.
        g_mkey.prev_buttons = status;
        if (status == 0) return -2;
        g_mkey.available = true;
        g_mkey.pixel_x = 320;
        g_mkey.pixel_y = 96;
        g_mkey.cell_col = static_cast<int16_t>(g_mkey.pixel_x / MKEY_CELL_W);
        g_mkey.cell_row = static_cast<int16_t>(g_mkey.pixel_y / MKEY_CELL_H);
        msdrv_set_pos(static_cast<int16_t>(g_mkey.cell_col * MKEY_CELL_W + MKEY_CELL_W / 2),
                      static_cast<int16_t>(g_mkey.cell_row * MKEY_CELL_H + MKEY_CELL_H / 2));
        g_mkey.queue_read = g_mkey.queue_write = 0;
        return 0;
    }
    if (!g_mkey.available) return -2;
    uint16_t b = 0;
    int16_t x = 0, y = 0;
    msdrv_state(&b, &x, &y);
    const int16_t rx = static_cast<int16_t>(x % MKEY_CELL_W),
                  ry = static_cast<int16_t>(y % MKEY_CELL_H);
    const int16_t tx = static_cast<int16_t>(x / MKEY_CELL_W),
                  ty = static_cast<int16_t>(y / MKEY_CELL_H);
    // One arrow per cell crossed: going from column 1 to column 3 queues KEY_RIGHT twice. The cell
    // moves on even when a full queue drops the key.
    while (g_mkey.cell_col > tx)
        --g_mkey.cell_col, enqueue(KEY_LEFT);
    while (g_mkey.cell_col < tx)
        ++g_mkey.cell_col, enqueue(KEY_RIGHT);
    while (g_mkey.cell_row > ty)
        --g_mkey.cell_row, enqueue(KEY_UP);
    while (g_mkey.cell_row < ty)
        ++g_mkey.cell_row, enqueue(KEY_DOWN);
    if (b != g_mkey.prev_buttons) {
        // Only newly pressed buttons count: with 1 held before and 3 now, 3 & ~1 leaves 2, so
        // KEY_ESCAPE alone is queued. Releases give no key.
        const uint16_t pressed = static_cast<uint16_t>(b & ~g_mkey.prev_buttons);
        if (pressed & 1) enqueue(KEY_ENTER);
        if (g_mkey.button_count == 2) {
            if (pressed & 2) enqueue(KEY_ESCAPE);
        } else {
            if (pressed & 4) enqueue(KEY_SPACE);
            if (pressed & 2) enqueue(KEY_ESCAPE);
        }
        g_mkey.prev_buttons = b;
    }
    g_mkey.pixel_x = static_cast<int16_t>(g_mkey.cell_col * MKEY_CELL_W + rx);
    g_mkey.pixel_y = static_cast<int16_t>(g_mkey.cell_row * MKEY_CELL_H + ry);
    if (g_mkey.pixel_x < 192 || g_mkey.pixel_x > 448 || g_mkey.pixel_y < 16 ||
        g_mkey.pixel_y > 176) {
        // Back to the middle, away from the edges where the driver would stop the pointer.
        g_mkey.cell_col = 1;
        // Cell and pixels have to agree: the next poll divides the driver's position by the cell
        // size, and a result other than column 1, row 6 would queue arrows with no movement.
        // Adding rx and ry keeps the progress made within the cell.
        g_mkey.cell_row = 6;
        g_mkey.pixel_x = static_cast<int16_t>(192 + rx);
        g_mkey.pixel_y = static_cast<int16_t>(96 + ry);
        msdrv_set_pos(g_mkey.pixel_x, g_mkey.pixel_y);
    }
    return 1;
}

int32_t mkey_get() {
    int16_t r = mkey_poll();
    if (r <= 0) return r;
    if (g_mkey.queue_read == g_mkey.queue_write) return 0;
    uint16_t k = g_mkey.queue[g_mkey.queue_read];
    g_mkey.queue_read = (g_mkey.queue_read + 1) % MKEY_QUEUE_SIZE;
    return k;
}

// Leaves the key in place; polling only appends, so a following mkey_get returns the same key.
// Test for > 0, since 0 and negative results both mean no key.
int32_t mkey_peek() {
    int16_t r = mkey_poll();
    if (r <= 0) return r;
    if (g_mkey.queue_read == g_mkey.queue_write) return 0;
    return g_mkey.queue[g_mkey.queue_read];
}

// Repeats the driver setup at once and returns 0 whatever its outcome; -1 means no poll has
// happened yet. Keys still queued are discarded when the setup succeeds and stay out of reach when
// it fails.
int16_t mkey_reinit() {
    if (!g_mkey.initialised) return -1;
    g_mkey.initialised = false;
    g_mkey.available = false;
    mkey_poll();
    return 0;
}
