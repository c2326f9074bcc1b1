// Host paths are for the platform and tools.
#include "platform/dos/hostpath.h"
