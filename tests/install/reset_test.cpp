// Every installer module with state is put back by machine_reset: what one installation chose
// and wrote is gone after one reset, as in a freshly started installer.
#include "support/machine_fixture.h"
#include "support/reset_check.h"

#include "install/dialogs.h"
#include "install/installer.h"
#include "platform/reset.h"

#include <functional>
#include <string>

namespace {

using InstallerResetTest = MachineTest;

// What the stop says before anything is written; taken from the fixture's fresh machine.
std::string g_fresh_report;

// The leave note is printed once and gone; nothing printed is a fresh one.
bool no_leave_note() {
    testing::internal::CaptureStderr();
    installer_print_leave_note();
    return testing::internal::GetCapturedStderr().empty();
}

const ResetModule MODULES[] = {
    {"install path", [] { set_chosen_drive(7); },
     [] { return chosen_drive() == 3 && install_path_result()[0] == '\0'; }},
    {"stop report",
     [] {
         installer_set_stage(STAGE_COPY);
         installer_note_written("C:\\FERNCAST\\TOVANEL.EXE");
     },
     [] { return installer_stop_report(true) == g_fresh_report; }},
    {"leave note", [] { installer_set_leave_note("left a note"); }, no_leave_note},
};

TEST_F(InstallerResetTest, EveryInstallerModuleIsPutBackByOneReset) {
    g_fresh_report = installer_stop_report(true);
    expect_one_reset_puts_back(MODULES, ResetLook::undoes);
}

} // namespace
