// The file tests run on the scratch machine as it is.
#pragma once

#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "support/machine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

using FilesTest = MachineTest;
