// --help and --version of the installer.
#pragma once

#include "platform/usage.h"

// Answered only as the one argument: any other argument asks for the drive and path form.
extern const ProgramUsage installer_usage;
