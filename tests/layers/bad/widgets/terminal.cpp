// The terminal is the console wiring's alone.
#include "platform/host/terminal.h"
