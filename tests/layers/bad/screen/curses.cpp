// ncurses belongs to the host terminal.
#include "platform/pc/video.h"
#include <curses.h>
