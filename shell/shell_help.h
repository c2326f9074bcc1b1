// Help topics of the menu shell, and the library's own, all of which the help file must hold.
#pragma once

#include <cstdint>

inline constexpr int16_t HELP_SHELL_LEAVE = 4;
inline constexpr int16_t HELP_SHELL_MAIN = 13;
inline constexpr int16_t HELP_SHELL_RENAME = 14;
inline constexpr int16_t HELP_SHELL_MOVE = 15;
inline constexpr int16_t HELP_SHELL_TAKE_OUT = 16;
inline constexpr int16_t HELP_SHELL_SUBMENU = 17;
inline constexpr int16_t HELP_SHELL_SEARCH = 19;
inline constexpr int16_t HELP_SHELL_COLOURS = 20;
inline constexpr int16_t HELP_SHELL_ADD = 23;
inline constexpr int16_t HELP_SHELL_PROPERTIES = 24;
inline constexpr int16_t HELP_SHELL_SETTINGS = 21;

// Every topic a user can reach in the shell: its own, the menu file's items (exit, application,
// sub-menu), the library's defaults (menu item, form field, a topic out of range), the range
// message of forms and the six colour schemes.
inline constexpr int16_t SHELL_HELP_TOPICS[] = {HELP_SHELL_LEAVE,
                                                HELP_SHELL_MAIN,
                                                HELP_SHELL_RENAME,
                                                HELP_SHELL_MOVE,
                                                HELP_SHELL_TAKE_OUT,
                                                HELP_SHELL_SUBMENU,
                                                HELP_SHELL_SEARCH,
                                                HELP_SHELL_COLOURS,
                                                HELP_SHELL_ADD,
                                                HELP_SHELL_PROPERTIES,
                                                HELP_SHELL_SETTINGS,
                                                186,
                                                187,
                                                189,
                                                2,
                                                3,
                                                5,
                                                18,
                                                231,
                                                232,
                                                233,
                                                234,
                                                235,
                                                236};
