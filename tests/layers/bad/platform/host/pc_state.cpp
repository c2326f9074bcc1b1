// The terminal knows no PC.
#include "platform/cp437.h"
#include "platform/pc/video.h"
#include <curses.h>
