// Tovanel, the menu shell. Its error reports are message boxes and F1 opens the help viewer.
#include "data/error_report.h"
#include "shell/shell_app.h"
#include "widgets/help.h"
#include "widgets/msgbox.h"

int16_t error_report(const char* format, const char* argument) {
    return msg_error(format, argument);
}

int16_t program_help(int16_t topic) {
    return help_show(topic);
}

int main(int argc, char** argv) {
    return tovanel_run(argc, argv);
}
