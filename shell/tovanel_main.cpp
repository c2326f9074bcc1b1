// Tovanel, the menu shell. Its error reports are message boxes and F1 opens the help viewer.
#include "data/error_report.h"
#include "screen/program_help.h"
#include "shell/shell_app.h"
#include "widgets/help.h"
#include "widgets/msgbox.h"

int main(int argc, char** argv) {
    error_report_set_handler(msg_error);
    program_help_set_handler(help_show);
    return tovanel_run(argc, argv);
}
