// Video BIOS services.
#include "platform/pc/video.h"

#include "platform/pc/memory.h"
#include "platform/pc/startup.h"
#include "platform/profile.h"
#include "platform/reset.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Provides the text-mode video services on top of the emulated memory. Mode, columns and cursor
// live in the BIOS data area and the cells in video memory, so the next call here sees what a
// program has poked there. The con_ calls keep their window and attribute apart in g_con;
// g_con_mutex guards that record alone, not the screen. The public calls other than video_power_on
// first go through ensure_power, which sets up the screen on first use.
std::mutex g_con_mutex;
ConsoleTextInfo g_con;
std::atomic<bool> g_powered{false};

void put_bda_word(uint16_t off, uint16_t v) {
    uint8_t* bda = bios_data_area();
    bda[off] = static_cast<uint8_t>(v);
    bda[off + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t bda_word(uint16_t off) {
    const uint8_t* bda = bios_data_area();
    return static_cast<uint16_t>(bda[off] | (bda[off + 1] << 8));
}

bool is_text_mode(uint8_t m) {
    return m <= 3 || m == 7;
}

// Every video BIOS entry point: video memory powered on and the console attached.
void ensure_power() {
    // Power-on comes first, so the mode and a blank screen are in place by the time the console's
    // attach call runs.
    if (!g_powered.load()) video_power_on();
    pc_console_attach();
}

// Does not call ensure_power, because video_power_on uses it to build the first screen.
void set_mode_raw(uint8_t mode) {
    uint8_t* bda = bios_data_area();
    bda[BDA_VIDEO_MODE] = mode;
    put_bda_word(BDA_VIDEO_COLUMNS, mode <= 1 ? 40 : 80);
    bda[BDA_VIDEO_ROWS] = 24;
    uint8_t* vm = video_memory();
    // Blanks the whole 16 KB, not just the visible cells: a blank in each even byte, attribute 07h
    // in each odd one.
    for (uint32_t i = 0; i < VIDEO_MEMORY_SIZE; i += 2) {
        vm[i] = ' ';
        vm[i + 1] = 0x07;
    }
    put_bda_word(BDA_CURSOR_POS, 0);
    put_bda_word(BDA_CURSOR_LINES, mode == 7 ? 0x0B0C : 0x0607);
}

struct Reset {
    // Runs as a static initializer, so the hook is registered without anyone calling into this
    // code.
    Reset() {
        machine_reset_register([] { video_power_on(); });
    }
} g_reset;

} // namespace

void video_power_on() {
    g_powered = true;
    uint8_t mode = static_cast<uint8_t>(plat_profile().video_mode);
    set_mode_raw(mode);
    std::lock_guard<std::mutex> lock(g_con_mutex);
    g_con = ConsoleTextInfo{};
    g_con.mode = mode;
    g_con.win_right = static_cast<uint8_t>(mode <= 1 ? 40 : 80);
}

uint16_t video_segment() {
    ensure_power();
    return bios_data_area()[BDA_VIDEO_MODE] == 7 ? 0xB000 : 0xB800;
}

int16_t video_columns() {
    ensure_power();
    // Any stored width other than 40 counts as 80, so an odd value poked into the BIOS data area
    // cannot upset the cell arithmetic that relies on this result.
    return bda_word(BDA_VIDEO_COLUMNS) == 40 ? 40 : 80;
}

void bios_set_video_mode(uint8_t mode) {
    ensure_power();
    // Bit 7 is dropped: 83h acts as mode 3 and clears the screen just the same.
    mode &= 0x7F;
    if (!is_text_mode(mode)) {
        // Graphics modes are not shown; record the mode so that programs see it.
        bios_data_area()[BDA_VIDEO_MODE] = mode;
        return;
    }
    set_mode_raw(mode);
}

uint16_t bios_get_video_mode() {
    ensure_power();
    // Mode in the low byte, columns in the high byte: mode 3 with 80 columns gives 5003h.
    return static_cast<uint16_t>(bios_data_area()[BDA_VIDEO_MODE] |
                                 (bda_word(BDA_VIDEO_COLUMNS) << 8));
}

void bios_set_cursor_lines(uint16_t lines) {
    ensure_power();
    put_bda_word(BDA_CURSOR_LINES, lines);
}

void bios_set_cursor_pos(uint8_t row, uint8_t col) {
    ensure_power();
    put_bda_word(BDA_CURSOR_POS, static_cast<uint16_t>((row << 8) | col));
}

void bios_get_cursor(uint16_t* pos, uint16_t* lines) {
    ensure_power();
    if (pos) *pos = bda_word(BDA_CURSOR_POS);
    if (lines) *lines = bda_word(BDA_CURSOR_LINES);
}

static void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right) {
    ensure_power();
    const int cols = video_columns();
    if (right >= cols) right = static_cast<uint8_t>(cols - 1);
    if (bottom >= VIDEO_ROWS) bottom = VIDEO_ROWS - 1;
    // Tested after clipping, so a window that lies wholly off the screen also ends here.
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // Zero, or more lines than the window has, blanks it all. For rows 5 to 10 lines becomes 6, so
    // the copy loop does not run and rows 5 to 10 are filled.
    if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
    uint8_t* vm = video_memory();
    auto cell = [&](int r, int c) { return vm + (r * cols + c) * 2; };
    const std::size_t run = static_cast<std::size_t>(right - left + 1) * 2;
    if (up) {
        // Goes from the top down so that each row is read before it is overwritten. With rows 0 to
        // 4 and one line, rows 1 to 4 move to 0 to 3 and row 4 is blanked.
        for (int r = top; r + lines <= bottom; ++r)
            std::memmove(cell(r, left), cell(r + lines, left), run);
        for (int r = bottom - lines + 1; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                cell(r, c)[0] = ' ', cell(r, c)[1] = attr;
    } else {
        // The reverse order for the same reason: going from the top would copy the first rows over
        // ones not yet moved.
        for (int r = bottom; r - lines >= top; --r)
            std::memmove(cell(r, left), cell(r - lines, left), run);
        for (int r = top; r < top + lines; ++r)
            for (int c = left; c <= right; ++c)
                cell(r, c)[0] = ' ', cell(r, c)[1] = attr;
    }
}

void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    scroll(true, lines, attr, top, left, bottom, right);
}

void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
    scroll(false, lines, attr, top, left, bottom, right);
}

uint16_t bios_read_char_attr() {
    ensure_power();
    uint16_t pos = bda_word(BDA_CURSOR_POS);
    int row = pos >> 8, col = pos & 0xFF;
    const int cols = video_columns();
    // The cursor position is stored unchecked, so it may lie off the screen; the result is then 0.
    if (row >= VIDEO_ROWS || col >= cols) return 0;
    const uint8_t* c = video_memory() + (row * cols + col) * 2;
    return static_cast<uint16_t>(c[0] | (c[1] << 8));
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    ensure_power();
    uint16_t pos = bda_word(BDA_CURSOR_POS);
    const int cols = video_columns();
    int at = (pos >> 8) * cols + (pos & 0xFF);
    // Writing runs on into the next row and stops at the end of the screen: five cells from column
    // 78 of an 80-column row put three in the row below. The cursor does not move.
    for (int i = 0; i < count && at + i < cols * VIDEO_ROWS; ++i) {
        video_memory()[(at + i) * 2] = ch;
        video_memory()[(at + i) * 2 + 1] = attr;
    }
}

ConsoleTextInfo con_get_text_info() {
    // Must come before the lock, here and in the calls below: it may run video_power_on, which
    // takes g_con_mutex itself, and a std::mutex cannot be locked twice by one thread.
    ensure_power();
    std::lock_guard<std::mutex> lock(g_con_mutex);
    return g_con;
}

void con_text_mode(uint8_t mode) {
    ensure_power();
    // For a mode that is not text the screen and the BIOS mode stay as they are, but g_con still
    // records the number and resets its window.
    if (is_text_mode(mode)) bios_set_video_mode(mode);
    std::lock_guard<std::mutex> lock(g_con_mutex);
    g_con.mode = mode;
    g_con.win_left = g_con.win_top = 1;
    g_con.win_right = static_cast<uint8_t>(mode <= 1 ? 40 : 80);
    g_con.win_bottom = 25;
    g_con.attribute = 0x07;
}

void con_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    ensure_power();
    std::lock_guard<std::mutex> lock(g_con_mutex);
    // The run-time library ignores a window that does not fit the screen.
    if (left < 1 || top < 1 || left > right || top > bottom || right > 80 || bottom > 25) return;
    // Edges are one-based and inclusive. A refused window leaves the previous one in force.
    g_con.win_left = left;
    g_con.win_top = top;
    g_con.win_right = right;
    g_con.win_bottom = bottom;
}

void con_text_attr(uint8_t attribute) {
    ensure_power();
    std::lock_guard<std::mutex> lock(g_con_mutex);
    // Changes the record only; cells already on the screen keep their attributes.
    g_con.attribute = attribute;
}
