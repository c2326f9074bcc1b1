// A loop of units: loop_a and loop_b include each other.
#pragma once

#include "widgets/loop_b.h"
