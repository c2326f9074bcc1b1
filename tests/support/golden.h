// Golden screens: the screen in the screen-dump text form, compared with a file reviewed by eye.
#pragma once

#include <filesystem>
#include <string>

// The current screen exactly as TVFC_SCREEN_DUMP writes it: the glyph rows, "attributes", the
// hex attribute rows and the cursor line.
std::string golden_screen();

// Compares `actual` with tests/<folder>/golden/<name>.txt, the folder being that of the calling
// test program. A mismatch fails the test with the differing rows; a missing file fails too.
// For screen dumps a mismatch also draws both screens as pictures for review by eye:
// <build>/golden-mismatch/<folder>/<name>.expected.png and .actual.png (golden_pictures).
// With TVFC_UPDATE_GOLDEN=1 in the environment the file is rewritten instead (and the test
// passes), so that `git diff` shows what changed.
void expect_golden(const std::string& name, const std::string& actual);

// The rows of `expected` and `actual` that differ, each with its number and both texts; empty
// when they are the same. Glyph rows and attribute rows are named apart.
std::string golden_diff(const std::string& expected, const std::string& actual);

// Where a mismatch's pictures go: <build>/golden-mismatch/<folder of the test program>.
std::filesystem::path golden_picture_dir();
// Writes <name>.expected.png and <name>.actual.png there when both texts are screen dumps (and
// the screenshot tool is built); what it wrote or why not, one line each, or "" for texts that
// are no screen dumps.
std::string golden_pictures(const std::string& name, const std::string& expected,
                            const std::string& actual);
