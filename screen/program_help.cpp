// The registered F1 help handler.
#include "screen/program_help.h"

namespace {

// Help requests go through one replaceable function pointer that is never null, so program_help
// calls it unchecked; the default handler just returns 0.
int16_t default_program_help(int16_t) {
    return 0;
}

ProgramHelpHandler g_help_handler = default_program_help;

} // namespace

int16_t program_help(int16_t topic) {
    return g_help_handler(topic);
}

ProgramHelpHandler program_help_set_handler(ProgramHelpHandler handler) {
    ProgramHelpHandler old = g_help_handler;
    g_help_handler = handler ? handler : default_program_help;
    return old;
}
