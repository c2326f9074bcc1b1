// The console wires the devices below it.
#pragma once
#include "platform/pc/keyboard.h"
