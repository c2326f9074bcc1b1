// The console wiring may use the terminal, DOS and POSIX.
#include "platform/dos/dos_internal.h"
#include "platform/host/terminal.h"
#include <termios.h>
