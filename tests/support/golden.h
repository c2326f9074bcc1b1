// Golden screens: the screen in the screen-dump text form, compared with a file reviewed by eye.
#pragma once

#include <string>

// The current screen exactly as TVFC_SCREEN_DUMP writes it: the glyph rows, "attributes", the
// hex attribute rows and the cursor line.
std::string golden_screen();

// Compares `actual` with tests/<folder>/golden/<name>.txt, the folder being that of the calling
// test program. A mismatch fails the test with the differing rows; a missing file fails too.
// With TVFC_UPDATE_GOLDEN=1 in the environment the file is rewritten instead (and the test
// passes), so that `git diff` shows what changed.
void expect_golden(const std::string& name, const std::string& actual);

// The rows of `expected` and `actual` that differ, each with its number and both texts; empty
// when they are the same. Glyph rows and attribute rows are named apart.
std::string golden_diff(const std::string& expected, const std::string& actual);
