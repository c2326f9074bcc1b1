// tvfc-screenshot: a screen dump (TVFC_SCREEN_DUMP's form) as a PNG picture, the way the VGA
// shows text mode: 8 x 16 glyphs of a console font, the 16 VGA colours, the blink bit as a
// bright background; 640 x 400 for 80 x 25 (40-column modes twice as wide per cell).
//   tvfc-screenshot [--font FILE]... DUMP PNG
// DUMP "-" is standard input. The glyphs come from PSF console fonts looked up by their Unicode
// tables: the fonts given, else the VGA fonts of console-setup (/usr/share/consolefonts), each
// code page 437 glyph from the first font that has it. The picture is written whole or not at
// all (a temporary file renamed).
#include "platform/cp437.h"
#include "platform/pc/console.h"
#include "platform/usage.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int STATUS_BAD_DUMP = 1, STATUS_NO_FONT = 2, STATUS_CANNOT_WRITE = 3, STATUS_USAGE = 245;

constexpr uint32_t VGA_RGB[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The console-setup fonts with the VGA's glyphs, in the order they are asked; together they
// hold every glyph of code page 437 (Arabic-VGA16 only the triangles, as near forms).
constexpr const char* DEFAULT_FONTS[] = {
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",      "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz", "/usr/share/consolefonts/Uni1-VGA16.psf.gz",
    "/usr/share/consolefonts/Arabic-VGA16.psf.gz",
};

// Glyphs the fonts do not name by the code page's code point, and the near form they do have.
constexpr std::pair<uint32_t, uint32_t> NEAR_FORMS[] = {
    {0x25BA, 0x25B6}, // black right-pointing pointer: triangle
    {0x25C4, 0x25C0}, // black left-pointing pointer: triangle
};

using Glyph = std::array<uint8_t, 16>; // one byte a scan line, bit 7 leftmost

struct Font {
    std::string path;
    std::map<uint32_t, Glyph> by_code_point;
};

// Reads a PSF (version 1 or 2, gzip or plain) 8 x 16 font with a Unicode table.
bool font_read(const std::string& path, Font* font, std::string* why) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        *why = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::vector<uint8_t> d;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        d.insert(d.end(), buf, buf + n);
    const bool read_ok = n == 0;
    gzclose(f);
    if (!read_ok) {
        *why = "cannot be read";
        return false;
    }
    font->path = path;
    auto u32 = [&d](std::size_t at) {
        return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
               static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
    };
    std::size_t glyphs = 0, height = 0, size = 0, start = 0, table = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        glyphs = d[2] & 1 ? 512 : 256;
        height = size = d[3];
        start = 4;
        if (!(d[2] & 2)) {
            *why = "has no Unicode table";
            return false;
        }
    } else if (d.size() >= 32 && u32(0) == 0x864AB572) {
        psf2 = true;
        start = u32(8);
        glyphs = u32(16);
        size = u32(20);
        height = u32(24);
        if (u32(28) != 8 || !(u32(12) & 1)) {
            *why = "is not 8 pixels wide with a Unicode table";
            return false;
        }
    } else {
        *why = "is not a PSF font";
        return false;
    }
    if (height != 16 || size != 16) {
        *why = "is not 8 x 16";
        return false;
    }
    table = start + glyphs * size;
    if (table > d.size()) {
        *why = "is cut short";
        return false;
    }
    auto glyph_at = [&](std::size_t g) {
        Glyph out{};
        std::memcpy(out.data(), &d[start + g * size], 16);
        return out;
    };
    // The Unicode table: for each glyph its code points, then sequences, then an end mark.
    std::size_t at = table;
    for (std::size_t g = 0; g < glyphs && at < d.size(); ++g) {
        bool in_sequence = false;
        while (at < d.size()) {
            uint32_t cp;
            if (!psf2) {
                if (at + 1 >= d.size()) break;
                cp = static_cast<uint32_t>(d[at] | d[at + 1] << 8);
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
            } else {
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    ++at;
                    in_sequence = true;
                    continue;
                }
                const Utf8Char u =
                    utf8_decode(std::string_view(reinterpret_cast<const char*>(&d[at]),
                                                 std::min<std::size_t>(4, d.size() - at)));
                at += u.len ? u.len : 1;
                if (u.status != Utf8Status::OK) continue;
                cp = u.cp;
            }
            if (!in_sequence) font->by_code_point.emplace(cp, glyph_at(g));
        }
    }
    return true;
}

// The 256 glyphs of code page 437 from the fonts; names the bytes no font has.
bool glyphs_of(const std::vector<Font>& fonts, std::array<Glyph, 256>* out, std::string* why) {
    std::string missing;
    for (int b = 0; b < 256; ++b) {
        uint32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
        if (b == 0) cp = 0x20;
        const Glyph* found = nullptr;
        for (int pass = 0; pass < 2 && !found; ++pass) {
            for (const Font& f : fonts) {
                auto it = f.by_code_point.find(cp);
                if (it != f.by_code_point.end()) {
                    found = &it->second;
                    break;
                }
            }
            if (!found && pass == 0) {
                bool near = false;
                for (const auto& [from, to] : NEAR_FORMS)
                    if (from == cp) {
                        cp = to;
                        near = true;
                    }
                if (!near) break;
            }
        }
        if (found) {
            (*out)[static_cast<std::size_t>(b)] = *found;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%s%02Xh", missing.empty() ? "" : " ", b);
            missing += hex;
        }
    }
    if (!missing.empty()) {
        *why = "no glyph in the fonts for " + missing;
        return false;
    }
    return true;
}

// The picture's pixels, RGB rows.
std::vector<uint8_t> render(const DumpScreen& s, const std::array<Glyph, 256>& glyphs, int* width,
                            int* height) {
    const int scale = s.cols == 40 ? 2 : 1;
    *width = s.cols * 8 * scale;
    *height = s.rows * 16;
    std::vector<uint8_t> px(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) *
                            3);
    const bool mono = s.mode == 7;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * s.cols + c) * 2;
            const uint8_t ch = s.cells[i], a = s.cells[i + 1];
            uint32_t fg, bg;
            bool underline = false;
            if (mono) {
                // The monochrome adapter: 00h, 08h, 80h, 88h blank; x7xh reverse; x1h underline.
                const int f = a & 7, b = (a >> 4) & 7;
                const uint32_t bright = a & 8 ? 0xFFFFFF : 0xAAAAAA;
                if (f == 0 && b == 0) {
                    fg = bg = 0;
                } else if (b == 7 && f == 0) {
                    fg = 0;
                    bg = 0xAAAAAA;
                } else {
                    fg = bright;
                    bg = 0;
                    underline = f == 1 && b == 0;
                }
            } else {
                fg = VGA_RGB[a & 15];
                bg = VGA_RGB[((a >> 4) & 7) | (a & 0x80 ? 8 : 0)]; // blink as bright background
            }
            const Glyph& g = glyphs[ch];
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = g[static_cast<std::size_t>(y)];
                if (underline && y == 14) bits = 0xFF;
                uint8_t* row =
                    &px[static_cast<std::size_t>(((r * 16 + y) * *width + c * 8 * scale) * 3)];
                for (int x = 0; x < 8 * scale; ++x) {
                    const uint32_t v = bits & (0x80 >> (x / scale)) ? fg : bg;
                    row[x * 3] = static_cast<uint8_t>(v >> 16);
                    row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                    row[x * 3 + 2] = static_cast<uint8_t>(v);
                }
            }
        }
    return px;
}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// The picture into `f`; libpng reports its errors by longjmp, so nothing here lives across it
// but the write structures, freed on either way out.
bool png_to(FILE* f, const std::vector<uint8_t>& px, int width, int height) {
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    if (setjmp(png_jmpbuf(w.png)) != 0) return false;
    png_init_io(w.png, f);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    for (int y = 0; y < height; ++y)
        png_write_row(w.png,
                      &px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3]);
    png_write_end(w.png, nullptr);
    return true;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& px, int width, int height,
               std::string* why) {
    const std::string tmp = path + ".new";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = png_to(f, px, width, height);
    if (std::fflush(f) != 0) ok = false;
    const int err = errno;
    if (std::fclose(f) != 0) ok = false;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        *why = ec ? ec.message() : std::strerror(err ? err : EIO);
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

void print_usage(std::FILE* out) {
    std::fputs(
        "Usage: tvfc-screenshot [--font FILE]... DUMP PNG\n"
        "Draws a screen dump (the form TVFC_SCREEN_DUMP writes; DUMP - is standard input) as\n"
        "a PNG picture in the VGA's text mode: 8 x 16 glyphs, the 16 VGA colours, the blink\n"
        "bit as a bright background; 640 x 400 for 80 x 25. The glyphs come from PSF console\n"
        "fonts by their Unicode tables: each --font given, else the VGA fonts of console-setup\n"
        "(Debian package console-setup-linux) in /usr/share/consolefonts.\n"
        "\n"
        "  --font FILE  a PSF font (8 x 16, with a Unicode table; gzip or plain)\n"
        "  --help       this text\n"
        "  --version    the version\n"
        "\n"
        "Exit status: 0 written; 1 the dump cannot be read; 2 no usable font or a glyph\n"
        "missing; 3 the picture cannot be written; 245 bad usage.\n",
        out);
}

// Options and the two files may come in any order; a font's file is never taken for an option,
// and an unknown option ends the run before anything after it is looked at.
int option_arguments(const char* arg) {
    if (std::strcmp(arg, "--font") == 0) return 1;
    return arg[0] == '-' && arg[1] != '\0' ? -1 : 0;
}

const ProgramUsage screenshot_usage{
    .name = "tvfc-screenshot", .print = print_usage, .option_arguments = option_arguments};

} // namespace

int main(int argc, char** argv) {
    if (int done = usage_answer(screenshot_usage, argc, argv); done != USAGE_RUN_ON) return done;
    std::vector<std::string> font_paths, args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--font" && i + 1 < argc) {
            font_paths.emplace_back(argv[++i]);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "tvfc-screenshot: unknown option %s\n", host_printable(a).c_str());
            return STATUS_USAGE;
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) {
        std::fputs("Usage: tvfc-screenshot [--font FILE]... DUMP PNG\n", stderr);
        return STATUS_USAGE;
    }
    std::string text;
    if (args[0] == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(args[0], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tvfc-screenshot: cannot read %s: %s\n",
                         host_printable(args[0]).c_str(), std::strerror(errno));
            return STATUS_BAD_DUMP;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    DumpScreen screen;
    std::string why;
    if (!console_dump_parse(text, &screen, &why)) {
        std::fprintf(stderr, "tvfc-screenshot: %s is not a screen dump: %s\n",
                     host_printable(args[0]).c_str(), why.c_str());
        return STATUS_BAD_DUMP;
    }
    const bool given = !font_paths.empty();
    if (!given)
        for (const char* p : DEFAULT_FONTS)
            font_paths.emplace_back(p);
    std::vector<Font> fonts;
    for (const std::string& p : font_paths) {
        Font f;
        if (font_read(p, &f, &why)) {
            fonts.push_back(std::move(f));
        } else if (given) {
            std::fprintf(stderr, "tvfc-screenshot: font %s %s\n", host_printable(p).c_str(),
                         why.c_str());
            return STATUS_NO_FONT;
        }
    }
    if (fonts.empty()) {
        std::fputs("tvfc-screenshot: none of the VGA console fonts in /usr/share/consolefonts "
                   "can be read; install console-setup-linux or give --font\n",
                   stderr);
        return STATUS_NO_FONT;
    }
    std::array<Glyph, 256> glyphs{};
    if (!glyphs_of(fonts, &glyphs, &why)) {
        std::fprintf(stderr, "tvfc-screenshot: %s\n", why.c_str());
        return STATUS_NO_FONT;
    }
    int width = 0, height = 0;
    const std::vector<uint8_t> px = render(screen, glyphs, &width, &height);
    if (!write_png(args[1], px, width, height, &why)) {
        std::fprintf(stderr, "tvfc-screenshot: cannot write %s: %s\n",
                     host_printable(args[1]).c_str(), why.c_str());
        return STATUS_CANNOT_WRITE;
    }
    return 0;
}
