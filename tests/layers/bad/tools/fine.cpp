// Tools may use the search tool's modules and the host paths.
#include "platform/dos/hostpath.h"
#include "search/crypt.h"
#include <vector>
