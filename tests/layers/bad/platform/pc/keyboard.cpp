// A device that reaches the console that wires it closes a loop.
#include "platform/pc/console.h"
