// Opening the help file of the installation: tvfchelp.msg in the programs' directory.
#include "data/config.h"
#include "data/error_report.h"
#include "platform/dos/dosapi.h"
#include "widgets/helpfile.h"

#include <string>

int16_t help_open_default() {
    std::string path = settings.FC_BIN ? settings.FC_BIN : "";
    path += HELP_FILE_NAME;
    int16_t r = help_open(path.c_str());
    if (r == 0) return 0;
    // A file without a banner opened fine as far as DOS knows: name the reason.
    if (r == -2) rt_set_errno(RT_EINVAL);
    error_report("Unable to open help file %s\nError: %s\n\nThis means there will be no help",
                 path.c_str());
    return -1;
}
