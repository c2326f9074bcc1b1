// A list-file module reaching for the screen.
#include "doslib/drives.h"
#include "platform/heap.h"
#include "screen/screen.h"
#include <string>
