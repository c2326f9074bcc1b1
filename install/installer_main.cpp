// The installer: run from the distribution floppy, it installs the product and hands over to
// the menu shell. Any argument asks for the installation drive and path.
#include "install/dialogs.h"
#include "install/installer.h"

int main(int argc, char**) {
    installer_use_dialogs();
    installer_start();
    run_installation(argc);
    leave_installer(0);
}
