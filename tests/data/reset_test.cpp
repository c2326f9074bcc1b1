// Every data module with state is put back by machine_reset: the configuration, the state of the
// last list read and the list lock are as a freshly started program finds them.
#include "support/machine_fixture.h"
#include "support/reset_check.h"

#include "data/config.h"
#include "data/listfile.h"
#include "data/listlock.h"
#include "platform/reset.h"

#include <functional>

namespace {

using DataResetTest = MachineTest;

const ResetModule MODULES[] = {
    {"configuration",
     [] {
         EXPECT_EQ(config_set_path("C:\\FC\\tvfc.cfg"), 0);
         settings.FC_COLOR = 4;
     },
     [] { return config_path == nullptr && settings.FC_COLOR == 1; }},
    {"list read state", [] { list_set_read_state(LIST_READ_UNREADABLE); },
     [] { return list_read_state() == LIST_READ_WHOLE; }},
    {"list lock", [] { EXPECT_EQ(listlock_take("C:\\", 0), 0); },
     [] { return !listlock_held_for_file("C:\\tvfcexec.lst"); }},
};

TEST_F(DataResetTest, EveryDataModuleIsPutBackByOneReset) {
    expect_one_reset_puts_back(MODULES, ResetLook::keeps);
}

} // namespace
