// F1 help: the ready-made windows, the menus and the input boxes hand the help topic to the
// handler the program registered at start-up.
#pragma once

#include <cstdint>

// Calls the registered handler with the topic; the default does nothing and returns 0.
int16_t program_help(int16_t topic);

// The menu shell registers its help viewer. Null puts the default back. Returns the handler
// replaced. A program setting, not machine state: machine_reset leaves it alone.
using ProgramHelpHandler = int16_t (*)(int16_t topic);
ProgramHelpHandler program_help_set_handler(ProgramHelpHandler handler);
