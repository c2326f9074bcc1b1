// Menus for programs: the records and their building (data/menu_records.h, which the list files
// use without any screen) and, on top of them, showing and choosing.
#pragma once

#include "data/menu_records.h"
