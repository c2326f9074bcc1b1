// One program does not use another.
#include "install/installer.h"
