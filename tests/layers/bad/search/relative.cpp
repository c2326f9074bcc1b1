// No way around the layers.
#include "../data/config.h"
#include "local.inc"
#include "widgets/menu.h"
