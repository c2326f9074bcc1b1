// Only the host side sees ncurses.
#include <term.h>
