// Writes the large seeds of the list-file fuzz targets: lists as long as identifiers go and
// beyond, lines longer than the 512-byte buffer, menus nested as deep as a file can number them,
// files whose lines end in CR only. Too large to keep in the repository, they are made at test
// time into <dir>/<target>/seeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// The folder is made first because std::ofstream does not create missing directories. Binary mode
// keeps CR LF pairs and lone CRs exactly as built.
void put(const fs::path& dir, const char* name, const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
}

// Expects text with LF line ends; a CR LF already present would gain a second CR.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    fs::path root = argv[1];
    const std::string apps = "Ferncast DOS Tovanel Application File, Version 1\n";
    const std::string menus = "Ferncast DOS Tovanel Menu File, Version 1\n";
    const std::string learned = "Ferncast DOS Tovanel Learned Application File, Version 1\n";
    const int limit = 32767;

    std::string many = apps, beyond;
    // Full records fall on 1, 1001, 2001 and so on up to 32001, which makes 33; the other lines
    // are EMPTY.
    for (int i = 1; i <= limit; ++i)
        many += i % 1000 == 1 ? " " + std::to_string(i) + " \"A\" \"A.EXE\" \"c:\" \"\\\" F 40000\n"
                              : " 0 EMPTY\n";
    beyond = many + " 0 EMPTY\n";
    // The 150 and 400 character runs alone pass the 512-byte buffer. A short, normal record
    // follows, so the reader also has to find its way back to a line start.
    std::string long_line = apps + " 1 \"" + std::string(150, 'x') + "\" \"A.EXE\" \"c:\" \"\\" +
                            std::string(400, 'D') +
                            "\\\" F 640\n 2 \"B\" \"B.EXE\" NULL NULL T 1\n";
    fs::path a = root / "applist" / "seeds";
    put(a, "at_limit", crlf(many));
    put(a, "beyond_limit", crlf(beyond));
    put(a, "long_line", crlf(long_line));
    // The cut at 4000 characters can fall inside a record, so the last line may be partial.
    std::string cr_only = many.substr(0, 4000);
    for (char& c : cr_only)
        if (c == '\n') c = '\r';
    put(a, "cr_only", cr_only);

    std::string deep = menus + " 1 \"M\" NULL A 1 A 2\n";
    // Each menu holds the one numbered just below it: 2 holds 1, 3 holds 2, and the last line is
    // the outermost.
    for (int i = 2; i <= limit; ++i)
        deep += " " + std::to_string(i) + " NULL NULL M " + std::to_string(i - 1) + " A 3\n";
    std::string wide = menus + " 1 \"Wide\" \"Wide\"";
    // 150 references of four characters make 600, again past the buffer. i % 5 + 1 cycles through
    // 1 to 5, the identifiers the menu target registers.
    for (int i = 0; i < 150; ++i)
        wide += " A " + std::to_string(i % 5 + 1);
    wide += "\n 2 NULL NULL M 1\n";
    fs::path m = root / "menufile" / "seeds";
    put(m, "deep", crlf(deep));
    put(m, "wide_line", crlf(wide));

    std::string taught = learned;
    for (int i = 0; i < 5000; ++i)
        taught +=
            " \"T" + std::to_string(i) + "\" \"T" + std::to_string(i) + "\" F 65535 32768 65535\n";
    taught += " \"" + std::string(700, 'L') + "\" \"L.EXE\" T 1 2 3\n";
    put(root / "learned" / "seeds", "many_and_long", crlf(taught));

    // The literal is split after \xBF because a hex escape swallows all hex digits that follow,
    // and the F and C of FC_ETC would join it.
    std::string config = "\xEF\xBB\xBF"
                         "FC_ETC = \"C:\\" +
                         std::string(600, 'E') + "\"\nFC_BIN = \"C:\\FERNCAST\"\nFC_USER = \"" +
                         std::string(300, 'u') +
                         "\"\nFC_COLOR = 99999\nFC_USE_DRAWER = 1\nFC_DELETE_MASK = 2\n"
                         "FC_USE_FOLDER = 3\n";
    put(root / "config" / "seeds", "long_lines", crlf(config));
    return 0;
}
