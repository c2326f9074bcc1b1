// The reports the shell tests' error_report collected, in order (defined in shell_lists_test.cpp).
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& reports();
