// Where the help and version options count: as the program reads its options, so an argument of
// an option, a drive or a program's own command tail is never taken for one.
#include "platform/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void no_text(std::FILE*) {}

// As the search tool reads its options: -n takes two arguments, a word without a dash ends them.
int two_after_n(const char* arg) {
    if (arg[0] != '-') return -1;
    return arg[1] == 'n' ? 2 : arg[1] == 's' ? 0 : -1;
}

// As the screenshot tool reads them: --font takes a file, the files come anywhere.
int font_takes_one(const char* arg) {
    return std::string(arg) == "--font" ? 1 : 0;
}

UsageOption asked(const ProgramUsage& program, std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& a : args)
        argv.push_back(a.data());
    return usage_asked(program, static_cast<int>(argv.size()), argv.data());
}

TEST(Usage, TheFiveOptionsAreSpelledOneWay) {
    for (const char* a : {"--help", "-h", "-?", "/?"})
        EXPECT_EQ(usage_option(a), USAGE_HELP) << a;
    EXPECT_EQ(usage_option("--version"), USAGE_VERSION);
    for (const char* a : {"--HELP", "-help", "-H", "/h", "/H", "--help=x", "-?x", "-v", "-V",
                          "--version ", "--Version", "help", ""})
        EXPECT_EQ(usage_option(a), USAGE_NONE) << a;
    EXPECT_EQ(usage_option(nullptr), USAGE_NONE);
}

TEST(Usage, TheOptionsCountWhereTheProgramReadsItsOptions) {
    const ProgramUsage anywhere{.name = "p", .print = no_text};
    const ProgramUsage first{.name = "p", .print = no_text, .where = USAGE_FIRST_ARGUMENT};
    const ProgramUsage one{.name = "p", .print = no_text, .where = USAGE_ONE_ARGUMENT};
    const ProgramUsage search{.name = "p", .print = no_text, .option_arguments = two_after_n};
    const ProgramUsage shot{.name = "p", .print = no_text, .option_arguments = font_takes_one};
    struct Case {
        const ProgramUsage* program;
        std::vector<std::string> args;
        UsageOption expected;
    } cases[] = {
        {&anywhere, {}, USAGE_NONE},
        {&anywhere, {"x", "y", "-?"}, USAGE_HELP},
        {&anywhere, {"--version", "--help"}, USAGE_VERSION}, // the first one found
        {&anywhere, {"/?", "--version"}, USAGE_HELP},
        {&first, {"--help", "x"}, USAGE_HELP},
        {&first, {"x", "--help"}, USAGE_NONE},
        {&first, {"--version"}, USAGE_VERSION},
        {&one, {"--help"}, USAGE_HELP},
        {&one, {"--help", "x"}, USAGE_NONE}, // two arguments: both the program's own
        {&one, {"x", "--version"}, USAGE_NONE},
        {&search, {"-s", "-?"}, USAGE_HELP},
        {&search, {"-n", "--help", "wp.exe"}, USAGE_NONE}, // a title, not an option
        {&search, {"-n", "Title", "--help", "c"}, USAGE_NONE},
        {&search, {"-n", "a", "b", "--version"}, USAGE_VERSION},
        {&search, {"c", "--help"}, USAGE_NONE},  // after the first drive
        {&search, {"-x", "--help"}, USAGE_NONE}, // after an option refused
        {&search, {"-n", "--help"}, USAGE_NONE}, // -n short of its arguments
        {&shot, {"a.txt", "-h", "b.png"}, USAGE_HELP},
        {&shot, {"--font", "--help", "a", "b"}, USAGE_NONE}, // a font file so named
        {&shot, {"--font", "f", "--version"}, USAGE_VERSION},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(asked(*c.program, c.args), c.expected);
    }
}

TEST(Usage, NoneAskedRunsOn) {
    const ProgramUsage program{.name = "p", .print = no_text};
    char prog[] = "p", word[] = "x";
    char* argv[] = {prog, word};
    EXPECT_EQ(usage_answer(program, 2, argv), USAGE_RUN_ON);
    EXPECT_EQ(usage_answer(program, 1, argv), USAGE_RUN_ON);
}

void some_text(std::FILE* out) {
    std::fputs("usage: p [options]\n", out);
}

// The answer ends the program with 0 when it was written, with 1 when it could not be (a full
// disk here), for the help text and for the version alike.
TEST(Usage, AnAnswerThatCannotBeWrittenIsAFailure) {
    const ProgramUsage program{.name = "p", .print = some_text};
    char prog[] = "p", help[] = "--help", version[] = "--version";
    for (char* option : {help, version}) {
        SCOPED_TRACE(option);
        char* argv[] = {prog, option};
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(usage_answer(program, 2, argv, file), 0);
        std::rewind(file);
        char line[80] = {};
        ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
        EXPECT_EQ(line[0], option == help ? 'u' : 'p') << line;
        std::fclose(file);
        std::FILE* full = std::fopen("/dev/full", "w");
        if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
        EXPECT_EQ(usage_answer(program, 2, argv, full), 1);
        std::fclose(full);
    }
}

} // namespace
