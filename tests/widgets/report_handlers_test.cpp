// error_report and program_help reach the handler the program registered; without one, the
// report goes onto the error stream and help does nothing.
#include "data/error_report.h"
#include "screen/program_help.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Globals, because a handler is a plain function pointer and gets no context argument; SetUp
// empties both lists so that no test sees another's calls.
std::vector<std::string> g_seen;
std::vector<int16_t> g_topics;

int16_t seen_report(const char* format, const char* argument) {
    g_seen.push_back(error_report_text(format, argument, "<sys>"));
    // 7 here and 3 in seen_help differ from each other and from the 0 the defaults return, so a
    // result shows which handler answered.
    return 7;
}

int16_t seen_help(int16_t topic) {
    g_topics.push_back(topic);
    return 3;
}

// Puts back whatever handlers the test program had, whatever the test does.
struct Handlers : ::testing::Test {
    ErrorReportHandler saved_error = nullptr;
    ProgramHelpHandler saved_help = nullptr;
    void SetUp() override {
        g_seen.clear();
        g_topics.clear();
        // One call does two jobs: it returns the handler in place, kept for TearDown, and leaves
        // the default active, which each test relies on as its starting point.
        saved_error = error_report_set_handler(nullptr);
        saved_help = program_help_set_handler(nullptr);
    }
    void TearDown() override {
        error_report_set_handler(saved_error);
        program_help_set_handler(saved_help);
    }
};

TEST_F(Handlers, RegisteredHandlersGetTheCallsAndTheirResults) {
    // The setter returns the previous handler. SetUp passed null, yet the result is not null, so
    // null selects a default function rather than being stored.
    EXPECT_NE(error_report_set_handler(seen_report), nullptr) << "the default was in place";
    EXPECT_EQ(error_report("Unable to open %s", "C:\\A.LST"), 7);
    EXPECT_NE(program_help_set_handler(seen_help), nullptr) << "the default was in place";
    EXPECT_EQ(program_help(12), 3);
    EXPECT_EQ(g_seen, std::vector<std::string>{"Unable to open C:\\A.LST"});
    EXPECT_EQ(g_topics, std::vector<int16_t>{12});
}

TEST_F(Handlers, TheDefaultsPrintTheReportAndIgnoreHelp) {
    ::testing::internal::CaptureStderr();
    // The inner newline stays, %% prints as one percent sign, and the default ends the report with
    // a newline of its own.
    EXPECT_EQ(error_report("Unable to read %s\n100%% sure", "TVFC.CFG"), 0);
    EXPECT_EQ(program_help(5), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to read TVFC.CFG\n100% sure\n");
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(g_topics.empty());
}

TEST_F(Handlers, NullPutsTheDefaultBack) {
    error_report_set_handler(seen_report);
    program_help_set_handler(seen_help);
    EXPECT_EQ(error_report_set_handler(nullptr), &seen_report);
    EXPECT_EQ(program_help_set_handler(nullptr), &seen_help);
    ::testing::internal::CaptureStderr();
    // A null argument goes with a format that has no %s to fill.
    error_report("gone", nullptr);
    program_help(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "gone\n");
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(g_topics.empty());
}

} // namespace
