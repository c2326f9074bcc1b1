// The menu shell's own settings: how DOS programs are started in the DOS emulator. They live in
// tovanel.ini in the FC_ETC directory beside the lists (tvfc.cfg is the search tool's and the
// installer's), one "name=value" line each:
//
//   emulator=dosbox-x          the emulator's host command; empty: TVFC_DOS_EMULATOR, or dosbox
//   full_screen=no             yes: the emulator starts in full screen, no: in a window
//   stay_open=no               yes: the emulator's prompt stays after the program
//   text_output=no             yes: start the emulator without a graphical display too
//   fallback=ask               a program the built-in machine refuses: ask before starting it in
//                              DOSBox, dosbox: start it there without asking, never: say why only
//   command=cycles max         run in the emulator before the program; one line each
//
// Lines beginning with ';' or '#' are comments; names are read without regard to case.
#pragma once

#include "platform/dos/emulator.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* SHELL_SETTINGS_FILE = "tovanel.ini";
// The commands the Settings form shows and edits; the file may hold more.
inline constexpr int SHELL_SETTINGS_FORM_COMMANDS = 4;

// The text of the file for `s`, and `s` from a file's text: 0, or the number of lines that could
// not be read (each named in `problem`, their settings left as they were).
std::string shell_settings_text(const EmulatorSettings& s);
int16_t shell_settings_parse(std::string_view text, EmulatorSettings* s, std::string* problem);

// The settings file's DOS path: FC_ETC and tovanel.ini.
std::string shell_settings_path();
// Reads the settings file: 0 read, 1 there is none (the defaults), -1 it cannot be read or holds
// lines that cannot be read (`problem` says which; what could be read is used).
int16_t shell_settings_load(EmulatorSettings* s, std::string* problem);
// Writes the file whole (a temporary file, committed, then renamed into place): 0, or -1 with
// nothing changed.
[[nodiscard]] int16_t shell_settings_save(const EmulatorSettings& s);

// The Settings form: shows the emulator settings, and saves and uses them when it is completed.
// 1 saved, 0 left without a change, -1 the save failed (said in a box; the old settings stay).
int16_t shell_settings_edit();
