// The console: ties video memory, the BIOS keyboard and the mouse driver to the terminal (or,
// headless, to the key script and the screen dump).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Takes over the terminal when the profile says so (TVFC_SCREEN=terminal) and installs the key
// sources, idle and tick work. The BIOS video and keyboard entry points call it, so the first
// of them brings the console up; later calls do nothing. Returns true when a terminal is attached.
bool console_attach();
// Exit status of a program that should show its screen on a terminal (TVFC_SCREEN=terminal, the
// default when standard output is one) but has none it can use: no /dev/tty, TERM unset, unknown
// or without cursor addressing. The reason goes to standard error first.
inline constexpr int CONSOLE_NO_TERMINAL_STATUS = 254;
// Brings the terminal up to date with video memory now.
void console_flush();
// One slice of a timed wait: brings the terminal up to date and moves what the terminal sends
// into the key buffer, waiting up to `ms` milliseconds for it; headless it only sleeps. Never
// types a scripted key and never ends a headless run.
void console_wait_slice(int ms);
// Around a child program: hand the terminal over and take it back.
void console_before_child();
void console_after_child();
// With a prompt set, the terminal shows it below the child's last screen and waits for a key
// before the program's screen comes back (null: back at once). The text must stay valid.
void console_set_child_pause(const char* prompt);
// What the pause line says before the prompt (how the child ended), asked when the child has
// ended; "" or no function: the prompt alone; none (nullopt): no pause after this child.
void console_set_child_pause_line(std::optional<std::string> (*line)());
// The key that changes the disk in drive A: (Ctrl-F4), taken by the console, never by a program.
constexpr uint16_t KEY_DISK_CHANGE_A = 0x6100;
// Restores the terminal and writes the screen dump. Runs at exit by itself.
void console_shutdown();
// After a shutdown for a replacement that failed: the terminal is taken again and the dump is
// written once more at exit.
void console_take_back();

// Headless, a program that waits for a key when the key script is used up (and no key is in the
// buffer) would wait for ever: by default it ends at once with status 255, after the screen dump.
// A handler installed here runs instead; it must leave the wait by throwing (a test fails and
// unwinds), since the wait calls it again when it returns. Null puts the default back.
void console_set_script_end_handler(void (*handler)());

// The screen dump of the current video memory (see the README for the format).
std::string console_screen_dump();

// A screen dump read back: the cells as video memory holds them (character, attribute pairs).
struct DumpScreen {
    int cols = 80, rows = 25;
    std::vector<uint8_t> cells;
    int cursor_row = 0, cursor_col = 0;
    uint16_t cursor_lines = 0x2020;
    int mode = 3;
};
// Reads text in the screen dump's form; false with the reason (and the line) when it is not.
// A glyph with no code page 437 byte is taken as a blank.
bool console_dump_parse(std::string_view text, DumpScreen* out, std::string* why);

// True while the key script still has items (or a wait) to deliver.
bool console_script_pending();
// The items of the key script not yet delivered, as script text.
std::string console_script_rest();
