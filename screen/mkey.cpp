// Mouse-to-key translation.
#include "screen/mkey.h"

#include "platform/pc/memory.h"
#include "platform/pc/mouse.h"
#include "platform/profile.h"
#include "platform/reset.h"
#include "screen/kbd.h"

namespace {

// Turns mouse movement and button presses into key codes held in a small ring buffer. mkey_get and
// mkey_peek both run mkey_poll first, which sets up the driver on its first call and on later
// calls compares the pointer's cell and the buttons with those of the poll before. The differences
// go in through enqueue, and the two readers look at the other end. All state sits in the
// variables below, so there is one translator for the whole program.
bool mkey_initialised = false;
bool mkey_available = false;
int16_t cell_col = 0, cell_row = 0;
uint16_t button_count = 0;
uint16_t prev_buttons = 0;
int16_t pixel_x = 0, pixel_y = 0;

// Equal indexes mean an empty queue, so one slot always stays free to tell full from empty.
uint16_t mkey_queue[MKEY_QUEUE_SIZE];
int queue_read = 0, queue_write = 0;

void reset_mkey() {
    mkey_initialised = mkey_available = false;
    cell_col = cell_row = 0;
    button_count = prev_buttons = 0;
    pixel_x = pixel_y = 0;
    queue_read = queue_write = 0;
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_mkey), true);

void enqueue(uint16_t key) {
    int next = (queue_write + 1) % MKEY_QUEUE_SIZE;
    if (next == queue_read) return; // full: the key is dropped
    mkey_queue[queue_write] = key;
    queue_write = next;
}

} // namespace

int16_t msdrv_present() {
    // The vector of interrupt 33h lies at 0000:00CC (33h x 4), offset word first, then segment.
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

int16_t mkey_poll() {
    if (!mkey_initialised) {
        // Set before the checks, so a failed set-up is not tried again: later polls return -2
        // until mkey_reinit or a machine reset.
        mkey_initialised = true;
        if (!msdrv_present()) return -1;
        uint16_t status = 0;
        msdrv_reset(&status, &button_count);
        // A ready driver says FFFFh: every button counts as held, so one already down gives
        // no key until it is released and pressed again.
        prev_buttons = status;
        if (status == 0) return -2;
        mkey_available = true;
        // 320 / 192 gives column 1 and 96 / 16 gives row 6. The pointer is then put at the middle
        // of that cell, (288, 104), so a small move in any direction yields no key.
        pixel_x = 320;
        pixel_y = 96;
        cell_col = static_cast<int16_t>(pixel_x / MKEY_CELL_W);
        cell_row = static_cast<int16_t>(pixel_y / MKEY_CELL_H);
        msdrv_set_pos(static_cast<int16_t>(cell_col * MKEY_CELL_W + MKEY_CELL_W / 2),
                      static_cast<int16_t>(cell_row * MKEY_CELL_H + MKEY_CELL_H / 2));
        queue_read = queue_write = 0;
        return 0;
    }
    if (!mkey_available) return -2;
    uint16_t b = 0;
    int16_t x = 0, y = 0;
    msdrv_state(&b, &x, &y);
    const int16_t rx = static_cast<int16_t>(x % MKEY_CELL_W),
                  ry = static_cast<int16_t>(y % MKEY_CELL_H);
    const int16_t tx = static_cast<int16_t>(x / MKEY_CELL_W),
                  ty = static_cast<int16_t>(y / MKEY_CELL_H);
    // One key for each cell crossed: from column 1, an x of 600 is column 3 and queues two
    // KEY_RIGHT. The cell follows the pointer even when enqueue drops a key.
    while (cell_col > tx)
        --cell_col, enqueue(KEY_LEFT);
    while (cell_col < tx)
        ++cell_col, enqueue(KEY_RIGHT);
    while (cell_row > ty)
        --cell_row, enqueue(KEY_UP);
    while (cell_row < ty)
        ++cell_row, enqueue(KEY_DOWN);
    if (b != prev_buttons) {
        // Only bits that went from 0 to 1 count, so a release gives no key. With 1 held before and
        // 3 now, pressed is 2.
        const uint16_t pressed = static_cast<uint16_t>(b & ~prev_buttons);
        if (pressed & 1) enqueue(KEY_ENTER);
        if (button_count == 2) {
            if (pressed & 2) enqueue(KEY_ESCAPE);
        } else {
            if (pressed & 4) enqueue(KEY_SPACE);
            if (pressed & 2) enqueue(KEY_ESCAPE);
        }
        prev_buttons = b;
    }
    // The cell now equals the one read, so this rebuilds the driver's position.
    pixel_x = static_cast<int16_t>(cell_col * MKEY_CELL_W + rx);
    pixel_y = static_cast<int16_t>(cell_row * MKEY_CELL_H + ry);
    if (pixel_x < 192 || pixel_x > 448 || pixel_y < 16 || pixel_y > 176) {
        // Back to the middle, away from the edges where the driver would stop the pointer.
        cell_col = 1;
        cell_row = 6;
        // The offset within the cell is kept, and the cell changes without queuing keys. An x of
        // 450 (column 2, offset 66) becomes 258, which the next poll reads as column 1, so the
        // jump itself makes no key.
        pixel_x = static_cast<int16_t>(192 + rx);
        pixel_y = static_cast<int16_t>(96 + ry);
        msdrv_set_pos(pixel_x, pixel_y);
    }
    return 1;
}

int32_t mkey_get() {
    int16_t r = mkey_poll();
    // A poll result of 0 also ends here, so a caller cannot tell "just initialised" from "no key".
    if (r <= 0) return r;
    if (queue_read == queue_write) return 0;
    uint16_t k = mkey_queue[queue_read];
    queue_read = (queue_read + 1) % MKEY_QUEUE_SIZE;
    return k;
}

int32_t mkey_peek() {
    int16_t r = mkey_poll();
    if (r <= 0) return r;
    if (queue_read == queue_write) return 0;
    return mkey_queue[queue_read];
}

int16_t mkey_reinit() {
    // Only a translator already set up once can be set up again. The poll's result is not passed
    // on, so 0 says only that set-up was run.
    if (!mkey_initialised) return -1;
    mkey_initialised = false;
    mkey_available = false;
    mkey_poll();
    return 0;
}
