// The video BIOS (interrupt 10h, page 0) over emulated text video memory, and the console text
// state of the C run-time library (text window, text attribute, video mode).
#pragma once

#include <cstdint>

// Function 00h: set the mode (0, 1, 2, 3 or 7 are text modes); clears the screen, homes the
// cursor and programs the mode's default cursor lines.
void bios_set_video_mode(uint8_t mode);
// Function 0Fh: AL = mode, AH = columns, BH = page.
uint16_t bios_get_video_mode();
// Function 01h: CH = start line, CL = end line. Bit 5 of the start line hides the cursor.
void bios_set_cursor_lines(uint16_t lines);
// Function 02h.
void bios_set_cursor_pos(uint8_t row, uint8_t col);
// Function 03h: DH = row, DL = column in *pos; CH/CL = cursor lines in *lines.
void bios_get_cursor(uint16_t* pos, uint16_t* lines);
// Functions 06h and 07h: scroll the window up or down by `lines` (0 = blank it), filling with
// spaces of attribute `attr`.
void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right);
// Function 08h: AH = attribute, AL = character at the cursor.
uint16_t bios_read_char_attr();
// Function 09h: writes `count` copies of the character and attribute at the cursor.
void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);

// The video segment of the current mode (B000h in mode 7, else B800h).
uint16_t video_segment();
int16_t video_columns(); // 40 or 80
constexpr int16_t VIDEO_ROWS = 25;

// The run-time library's console state, as gettextinfo/textmode/window/textattr keep it.
struct ConsoleTextInfo {
    uint8_t win_left = 1, win_top = 1, win_right = 80, win_bottom = 25; // 1-based, inclusive
    uint8_t attribute = 0x07;
    uint8_t mode = 3;
};
ConsoleTextInfo con_get_text_info();
void con_text_mode(uint8_t mode); // a text mode is also set through the BIOS
void con_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void con_text_attr(uint8_t attribute);

// Brings video memory, BIOS data and console state to what a freshly started program sees:
// the profile's video mode, a blank screen, the cursor at the top-left corner.
void video_power_on();
