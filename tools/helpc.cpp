// Help compiler: turns a readable help source into the help file tvfchelp.msg, and prints a
// help file back as source.
//
//   helpc SOURCE OUTPUT     compile (OUTPUT is written whole or not at all)
//   helpc --dump FILE       print FILE as source on standard output
//
// Source, in code page 437 like the help file itself, one line at a time:
//   banner TEXT   optional first line: the banner before the Ctrl+Z (default below)
//   # ...         a comment, only before the first topic
//   == N          starts topic N (1..242); the lines up to the next "== " line are its text,
//                 joined with newlines (an empty last line gives the text a final newline)
// In banner and text, \\ is one backslash and \xHH the byte HH; the dump writes every control
// byte but the tab that way, and writes a text line beginning with "==" as "\x3D=...".
// A CR before the line feed is dropped. A file in the layout helpc writes (banner, index,
// records in topic order) prints as source that compiles back to the same bytes.
#include "platform/usage.h"
#include "widgets/helpfile.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compiles help source into a binary help file and turns such a file back into source. Both
// directions meet in HelpText: compile reads the source, parse_source fills the banner and topics,
// and build_file lays out the bytes, which go to a temporary file and are renamed into place. The
// dump goes the other way, finding each record through the index with help_locate, and prints only
// after every topic has been read. It then runs build_file on what it read to tell whether the
// file had the layout compile gives. Failures are reported on standard error, and main returns the
// status.
constexpr const char* DEFAULT_BANNER = "Ferncast DOS Tovanel Help File, Version 1\r\n";

// The map keeps topics sorted by number, and both build_file and dump rely on that for their
// output order.
struct HelpText {
    std::string banner = DEFAULT_BANNER;
    std::map<int, std::string> topics; // topic -> text
};

constexpr const char* USAGE = "Usage: helpc SOURCE OUTPUT\n       helpc --dump FILE\n";

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

void print_usage(std::FILE* out) {
    std::fputs(USAGE, out);
    std::fputs("Compiles a help source into the help file tvfchelp.msg (written whole or\n"
               "not at all), or prints a help file back as source. Source lines: an\n"
               "optional first line \"banner TEXT\"; \"# ...\" comments before the first\n"
               "topic; \"== N\" starts topic N (1..242), whose text is the lines up to the\n"
               "next heading (at most 2000 bytes). In banner and text, \\\\ is a\n"
               "backslash and \\xHH the byte HH.\n"
               "\n"
               "  --dump     print FILE as source\n"
               "  --help     this text\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 done; 1 a bad source or file (named with its line) or a\n"
               "failed write; 2 bad arguments.\n",
               out);
}

// The options come first: --dump and its file, or none before the source.
int option_arguments(const char* arg) {
    return std::string_view(arg) == "--dump" ? 1 : -1;
}

const ProgramUsage helpc_usage{
    .name = "helpc", .print = print_usage, .option_arguments = option_arguments};

// An empty file counts as read: inserting nothing sets the fail bit of ss, but only the state of
// the input stream is tested, so the caller gets an empty string and true.
bool read_host_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return !in.bad();
}

// Gives -1 for anything but a hex digit, which unescape tests before it uses the value. Both
// letter cases are accepted, though escape writes capitals.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes the escapes of one line; false with `why` on a bad escape.
bool unescape(const std::string& line, std::string* out, std::string* why) {
    out->clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        // The bounds are tested before each look ahead, so a lone backslash or a cut-off "\x4" at
        // the end of a line is a bad escape. For "\x1A" the digits give 1 * 16 + 10 = 26; i moves
        // on by 3 and the loop steps past the last digit.
        if (i + 1 < line.size() && line[i + 1] == '\\') {
            *out += '\\';
            ++i;
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex_digit(line[i + 2]) >= 0 &&
                   hex_digit(line[i + 3]) >= 0) {
            *out += static_cast<char>(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
            i += 3;
        } else {
            *why = "bad escape (use \\\\ or \\xHH)";
            return false;
        }
    }
    return true;
}

// `line_start` is true for topic lines, where a leading "==" could be read as a heading, and false
// for the banner, which follows the word "banner" on its line. A carriage return comes out as
// \x0D, so the parser, which drops only a raw one at a line's end, keeps it.
std::string escape(const std::string& text, bool line_start) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because with a signed char the bytes from 80h up would be negative, pass the
        // test for control bytes and index `hex` out of range.
        auto b = static_cast<unsigned char>(text[i]);
        bool heading = line_start && i == 0 && b == '=' && text.size() > 1 && text[1] == '=';
        if (b == '\\') {
            out += "\\\\";
        } else if ((b < 0x20 && b != '\t') || b == 0x7F || heading) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// "== N" with optional blanks around N: the topic number, or false.
bool heading_number(const std::string& line, long* topic, bool* bad) {
    if (line.compare(0, 3, "== ") != 0) return false;
    std::size_t a = line.find_first_not_of(' ', 3);
    std::size_t b = line.find_last_not_of(" \t");
    long n = 0;
    *bad = true;
    if (a != std::string::npos && b != std::string::npos && b >= a) {
        auto [p, ec] = std::from_chars(line.data() + a, line.data() + b + 1, n);
        *bad = ec != std::errc() || p != line.data() + b + 1;
    }
    *topic = n;
    return true;
}

struct SourceError {
    std::string where, what;
};

// Stops at the first error, with `err` filled in and `out` perhaps holding the topics finished so
// far. `out` must come in without topics, since a number already in its map is reported as given
// twice.
bool parse_source(const std::string& name, const std::string& src, HelpText* out,
                  SourceError* err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A newline at the very end of the source starts no further line: "a\n" is one line and
    // "a\n\n" is two, the second empty.
    while (start < src.size()) {
        std::size_t nl = src.find('\n', start);
        std::string line = src.substr(start, nl == std::string::npos ? nl : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto fail = [&](std::size_t line_no, std::string what) {
        err->where = name + ":" + std::to_string(line_no);
        err->what = std::move(what);
        return false;
    };
    // 0 means that no heading has been seen yet; real topics start at 1.
    int topic = 0;
    std::size_t topic_line = 0;
    std::vector<std::string> text_lines;
    // Closes the open topic. Newlines go between the lines and not after the last, so "a" followed
    // by an empty line becomes "a\n", and a heading with no lines gives an empty text. A text that
    // is too long is reported at its heading's line.
    auto finish_topic = [&]() {
        std::string text;
        for (std::size_t i = 0; i < text_lines.size(); ++i) {
            if (i) text += '\n';
            text += text_lines[i];
        }
        if (text.size() > HELP_TEXT_MAX)
            return fail(topic_line, "topic " + std::to_string(topic) + " has " +
                                        std::to_string(text.size()) + " bytes of text, at most " +
                                        std::to_string(HELP_TEXT_MAX));
        out->topics[topic] = std::move(text);
        text_lines.clear();
        return true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::size_t line_no = i + 1;
        long n = 0;
        bool bad = false;
        if (heading_number(line, &n, &bad)) {
            if (bad) return fail(line_no, "a topic heading is \"== N\" with a number N");
            // Checked while n is still a long, before it is narrowed to int.
            if (n < 1 || n > HELP_TOPIC_COUNT)
                return fail(line_no, "topic " + std::to_string(n) + " is outside 1.." +
                                         std::to_string(HELP_TOPIC_COUNT));
            // The open topic must be stored before the duplicate test below; otherwise "== 5"
            // directly followed by another "== 5" would not be noticed.
            if (topic && !finish_topic()) return false;
            if (out->topics.count(static_cast<int>(n)))
                return fail(line_no, "topic " + std::to_string(n) + " is given twice");
            topic = static_cast<int>(n);
            topic_line = line_no;
            continue;
        }
        std::string text, why;
        // Once a topic is open every line that is not a heading is text, including blank lines and
        // those starting with "#".
        if (topic) {
            if (!unescape(line, &text, &why)) return fail(line_no, why);
            text_lines.push_back(std::move(text));
        } else if (i == 0 && line.compare(0, 7, "banner ") == 0) {
            // No line ending is added to the banner: a source that wants the CR LF of the default
            // must write \x0D\x0A itself.
            if (!unescape(line.substr(7), &text, &why)) return fail(line_no, why);
            // Tested after the escapes are undone, since \x1A would otherwise bring in the byte
            // that ends the banner.
            if (text.find(static_cast<char>(HELP_BANNER_END)) != std::string::npos)
                return fail(line_no, "the banner cannot hold the byte 26 (Ctrl+Z)");
            // The added 1 is the Ctrl+Z, which has to fall within the first HELP_BANNER_MAX bytes
            // as well.
            if (text.size() + 1 > static_cast<std::size_t>(HELP_BANNER_MAX))
                return fail(line_no, "the banner is longer than " +
                                         std::to_string(HELP_BANNER_MAX - 1) + " bytes");
            out->banner = text;
        } else if (!line.empty() && line[0] != '#') {
            return fail(line_no, "text before the first topic heading \"== N\"");
        }
    }
    // No heading follows the last topic, so it is closed here. A source without topics is accepted
    // and gives an index of zeros.
    return !topic || finish_topic();
}

// Low byte first, whatever the byte order of the host.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// The canonical layout: banner, Ctrl+Z, index, records in topic order.
std::string build_file(const HelpText& help) {
    std::string out = help.banner;
    out += static_cast<char>(HELP_BANNER_END);
    const uint32_t index_start = static_cast<uint32_t>(out.size());
    // Entries of topics that are not given stay 0, which dump takes as "no such topic".
    out.append(HELP_INDEX_SIZE, '\0');
    for (const auto& [topic, text] : help.topics) {
        auto offset = static_cast<uint32_t>(out.size());
        // Four bytes for each topic, counted from 1: topic 3 has its entry at index_start + 8.
        const std::size_t entry = index_start + 4 * static_cast<std::size_t>(topic - 1);
        for (unsigned i = 0; i < 4; ++i)
            out[entry + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        // The record opens with its own offset, the same value as in the index, then the topic
        // number and the text length: 8 bytes before the text.
        put32(out, offset);
        put16(out, static_cast<uint16_t>(topic));
        put16(out, static_cast<uint16_t>(text.size()));
        out += text;
    }
    return out;
}

// Lets help_locate read from a string in memory. It holds a reference, so the string must outlive
// it and stay unchanged.
struct MemorySource final : HelpSource {
    const std::string& bytes;
    std::size_t pos = 0;
    explicit MemorySource(const std::string& b) : bytes(b) {}
    bool seek(int32_t offset) override {
        if (offset < 0) return false;
        pos = static_cast<std::size_t>(offset);
        return true;
    }
    int32_t read(void* buf, uint16_t n) override {
        // A seek may go past the end. This test makes such a read return 0 and keeps the
        // subtraction below from wrapping around.
        if (pos >= bytes.size()) return 0;
        std::size_t k = std::min<std::size_t>(n, bytes.size() - pos);
        bytes.copy(static_cast<char*>(buf), k, pos);
        pos += k;
        return static_cast<int32_t>(k);
    }
};

int dump(const std::string& path) {
    std::string bytes;
    if (!read_host_file(path, &bytes)) {
        std::fprintf(stderr, "helpc: cannot read %s\n", path.c_str());
        return 1;
    }
    int32_t start = help_index_start(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (start < 0) {
        std::fprintf(stderr, "helpc: %s: no Ctrl+Z ends a banner within the first %d bytes\n",
                     path.c_str(), HELP_BANNER_MAX);
        return 1;
    }
    HelpText help;
    help.banner = bytes.substr(0, static_cast<std::size_t>(start - 1));
    MemorySource src(bytes);
    for (int16_t topic = 1; topic <= HELP_TOPIC_COUNT; ++topic) {
        std::size_t entry =
            static_cast<std::size_t>(start) + 4 * static_cast<std::size_t>(topic - 1);
        if (entry + 4 > bytes.size()) {
            std::fprintf(stderr, "helpc: %s: the index ends early\n", path.c_str());
            return 1;
        }
        if (help_get32(reinterpret_cast<const uint8_t*>(bytes.data()) + entry) == 0) continue;
        int32_t offset = 0;
        uint16_t length = 0;
        // The second test catches a text that runs past the end of the file, which substr would
        // silently shorten.
        if (help_locate(src, start, topic, &offset, &length) != HELP_OK ||
            static_cast<std::size_t>(offset) + length > bytes.size()) {
            std::fprintf(stderr, "helpc: %s: topic %d: bad record\n", path.c_str(), topic);
            return 1;
        }
        help.topics[topic] = bytes.substr(static_cast<std::size_t>(offset), length);
    }
    // Written even for an empty banner, because leaving the line out would bring in the default
    // one on compiling.
    std::string out = "banner " + escape(help.banner, false) + "\n";
    for (const auto& [topic, text] : help.topics) {
        out += "== " + std::to_string(topic) + "\n";
        if (text.empty()) continue;
        std::size_t a = 0;
        // Writes one line more than the text has newlines: "a\n" prints as "a" and an empty line,
        // which the parser joins back to "a\n".
        for (;;) {
            std::size_t nl = text.find('\n', a);
            out += escape(text.substr(a, nl == std::string::npos ? nl : nl - a), true);
            out += '\n';
            if (nl == std::string::npos) break;
            a = nl + 1;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return 1;
    // A different layout only earns a note; the status stays 0 because the source has been
    // printed.
    if (build_file(help) != bytes)
        std::fprintf(stderr,
                     "helpc: note: %s is not in the layout helpc writes; compiling this "
                     "source gives the same topics in other bytes\n",
                     path.c_str());
    return 0;
}

int compile(const std::string& source, const std::string& output) {
    std::string src;
    if (!read_host_file(source, &src)) {
        std::fprintf(stderr, "helpc: cannot read %s\n", source.c_str());
        return 1;
    }
    HelpText help;
    SourceError err;
    if (!parse_source(source, src, &help, &err)) {
        std::fprintf(stderr, "helpc: %s: %s\n", err.where.c_str(), err.what.c_str());
        return 1;
    }
    std::string bytes = build_file(help);
    // Beside the output, so that the rename stays within one directory and an existing output is
    // untouched until the new bytes are complete.
    std::string tmp = output + ".helpc-tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes out the buffered bytes so that a full disk shows in the test below. A failed open
        // ends up there too, as the stream is then already in a failed state.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            std::fprintf(stderr, "helpc: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, output, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        std::fprintf(stderr, "helpc: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (int done = usage_answer(helpc_usage, argc, argv); done != USAGE_RUN_ON) return done;
    if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
    // A first argument starting with "-" is not taken as a source name, so a mistyped option gets
    // the usage text and status 2.
    if (argc == 3 && argv[1][0] != '-') return compile(argv[1], argv[2]);
    return usage();
}
