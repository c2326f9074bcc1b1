// Windows and their drawing may include each other.
#pragma once

#include "screen/window.h"
