// --help and --version of the installer.
#pragma once

// Prints the usage text or the version when they are the one argument; true when it did.
bool installer_usage(int argc, char** argv);
