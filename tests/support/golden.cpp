/*
 * Compares a text, such as a screen dump, byte for byte with a stored file and explains a
 * mismatch. expect_golden drives the rest: in update mode it just rewrites the file, otherwise it
 * reads it and, if the bytes differ, joins the output of golden_diff and golden_pictures into one
 * test failure. golden_diff works line by line and cell by cell, while golden_pictures hands both
 * texts to a separate drawing program.
 */
#include "support/golden.h"

#include "platform/pc/console.h"
#include "support/text_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef TVFC_GOLDEN_DIR
#error "each test program names its golden folder in TVFC_GOLDEN_DIR"
#endif

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    return text_lines(text);
}

// "row 3", "attribute row 3" or "line 60": where a line sits in a screen dump.
std::string place_of(const std::vector<std::string>& lines, std::size_t i) {
    // Without an "attributes" line the marker stays past the end, so every index is named as a
    // row.
    std::size_t marker = lines.size();
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == "attributes") {
            marker = k;
            break;
        }
    if (i < marker) return "row " + std::to_string(i);
    if (i > marker && i <= marker + 25) return "attribute row " + std::to_string(i - marker - 1);
    return "line " + std::to_string(i + 1);
}

bool update_wanted() {
    const char* v = std::getenv("TVFC_UPDATE_GOLDEN");
    return v && std::strcmp(v, "1") == 0;
}

// Written whole or not at all: a temporary file renamed over the old one.
bool write_whole(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path tmp = path;
    // The temporary file sits in the same folder, so the rename can replace the old file in one
    // step.
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings a late write error out while the old file is still untouched; the block
        // then closes the stream before the rename.
        out.flush();
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// The cells of a row: UTF-8 characters of a glyph row, hex pairs of an attribute row.
std::vector<std::string> cells_of(const std::string& row, bool attributes) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t len = 1;
        if (attributes) {
            len = 2;
        } else {
            const auto b = static_cast<unsigned char>(row[i]);
            // The lead byte gives the length: 0xE2 makes 3. A stray continuation byte counts as
            // one cell and substr clips a sequence cut off at the end, so malformed text still
            // advances.
            len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        }
        cells.push_back(row.substr(i, len));
        i += len;
    }
    return cells;
}

// "cells 3, 40-43": the columns where two rows differ.
std::string differing_cells(const std::string& x, const std::string& y, bool attributes) {
    const std::vector<std::string> a = cells_of(x, attributes), b = cells_of(y, attributes);
    std::string out;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t c = 0; c < n;) {
        auto differs = [&](std::size_t k) {
            // A column beyond the end of one row counts as different; the bounds are tested before
            // either cell is read.
            return k >= a.size() || k >= b.size() || a[k] != b[k];
        };
        if (!differs(c)) {
            ++c;
            continue;
        }
        // Neighbouring differences are merged: attribute rows 07071F and 07701E split into 07 07
        // 1F and 07 70 1E, so c = 1 stretches to end = 2 and gives "cells 1-2".
        std::size_t end = c;
        while (end + 1 < n && differs(end + 1))
            ++end;
        out += out.empty() ? "cells " : ", ";
        out += std::to_string(c);
        if (end > c) {
            out += '-';
            out += std::to_string(end);
        }
        c = end + 1;
    }
    return out;
}

} // namespace

std::string golden_screen() {
    return console_screen_dump();
}

std::string golden_diff(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = lines_of(expected), a = lines_of(actual);
    std::string out;
    for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string* x = i < e.size() ? &e[i] : nullptr;
        const std::string* y = i < a.size() ? &a[i] : nullptr;
        if (x && y && *x == *y) continue;
        const std::string place = place_of(x ? e : a, i);
        out += place + ":\n";
        out += "  expected: " + (x ? "|" + *x + "|" : std::string("(none)")) + "\n";
        out += "  actual:   " + (y ? "|" + *y + "|" : std::string("(none)")) + "\n";
        const bool glyphs = place.rfind("row ", 0) == 0;
        const bool attributes = place.rfind("attribute row ", 0) == 0;
        if (x && y && (glyphs || attributes))
            out += "  " + differing_cells(*x, *y, attributes) + "\n";
    }
    // Equal line lists can still come from unequal texts; without this the caller would report a
    // mismatch with no reason.
    if (out.empty() && expected != actual) out = "the texts differ in their last newline\n";
    return out;
}

void expect_golden(const std::string& name, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(TVFC_GOLDEN_DIR) / (name + ".txt");
    // Decided before the file is opened, so a golden file that does not exist yet can be created
    // this way.
    if (update_wanted()) {
        EXPECT_TRUE(write_whole(path, actual)) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no golden file " << path
                      << "; run the test with TVFC_UPDATE_GOLDEN=1 to make it, then review it";
        return;
    }
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (expected == actual) return;
    ADD_FAILURE() << "the screen differs from " << path << " (TVFC_UPDATE_GOLDEN=1 rewrites it):\n"
                  << golden_diff(expected, actual) << golden_pictures(name, expected, actual);
}

std::filesystem::path golden_picture_dir() {
    // Beside the test's output: the build folder's golden-mismatch/<test folder>/.
    return std::filesystem::path(TVFC_BIN_DIR).parent_path() / "golden-mismatch" /
           std::filesystem::path(TVFC_GOLDEN_DIR).parent_path().filename();
}

std::string golden_pictures(const std::string& name, const std::string& expected,
                            const std::string& actual) {
    DumpScreen d;
    // Parsing serves just as a test of the format; the parsed screen in d is not used.
    if (!console_dump_parse(expected, &d, nullptr) || !console_dump_parse(actual, &d, nullptr))
        return ""; // not screen dumps (a terminal's rows): no pictures
    const std::filesystem::path tool = std::filesystem::path(TVFC_BIN_DIR) / "tvfc-screenshot";
    if (!std::filesystem::exists(tool)) return "(no pictures: tvfc-screenshot is not built)\n";
    const std::filesystem::path dir = golden_picture_dir();
    std::string said;
    for (const auto& [kind, text] :
         {std::pair<const char*, const std::string&>{"expected", expected},
          std::pair<const char*, const std::string&>{"actual", actual}}) {
        const std::filesystem::path txt = dir / (name + "." + kind + ".txt");
        const std::filesystem::path png = dir / (name + "." + kind + ".png");
        if (!write_whole(txt, text)) return "(no pictures: cannot write " + txt.string() + ")\n";
        const pid_t pid = [&] {
            // These strings own the characters argv points at, so they must live until posix_spawn
            // returns.
            const std::string t = tool.string(), in = txt.string(), out = png.string();
            std::vector<char*> argv = {const_cast<char*>(t.c_str()), const_cast<char*>(in.c_str()),
                                       const_cast<char*>(out.c_str()), nullptr};
            pid_t p = -1;
            return posix_spawn(&p, t.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? p : -1;
        }();
        int status = 0;
        // The pid test has to come first, since waitpid with -1 would wait for any child of the
        // test program. One failed picture ends the attempt with this note.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return "(no pictures: tvfc-screenshot failed for " + txt.string() + ")\n";
        said += std::string(kind) + " picture: " + png.string() + "\n";
    }
    return said;
}
