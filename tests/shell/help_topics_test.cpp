// The compiled help file holds a text for every topic a user can reach in the shell, and each
// text shows in the help box as it is written: at most eleven lines, none wider than the box.
#include "platform/heap.h"
#include "shell/shell_help.h"
#include "support/machine_fixture.h"
#include "support/text_lines.h"
#include "widgets/helpfile.h"
#include "widgets/msgbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int HELP_BOX_LINES = 11;
constexpr int HELP_BOX_WRAP = 55;

std::vector<std::string> source_lines(const std::string& text) {
    std::vector<std::string> lines = text_lines(text);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

class HelpTopics : public MachineTest {};

TEST_F(HelpTopics, EveryTopicOfTheShellHasATextThatFitsTheHelpBox) {
    std::filesystem::copy_file(std::filesystem::path(TVFC_BIN_DIR) / "Tvfchelp.msg",
                               host("TVFCHELP.MSG"));
    ASSERT_EQ(help_open("C:\\TVFCHELP.MSG"), 0);
    for (int16_t topic : SHELL_HELP_TOPICS) {
        SCOPED_TRACE("topic " + std::to_string(topic));
        char* text = help_read(topic);
        ASSERT_NE(text, nullptr) << "error " << help_last_error();
        const std::string t(text);
        far_free(text);
        EXPECT_FALSE(t.empty());
        const std::vector<std::string> wrapped = msg_wrap_lines(t, HELP_BOX_WRAP, 100);
        EXPECT_LE(wrapped.size(), static_cast<std::size_t>(HELP_BOX_LINES)) << t;
        // No line had to be wrapped: the text shows with the breaks it was written with.
        const std::vector<std::string> written = source_lines(t);
        EXPECT_EQ(wrapped.size(), written.size()) << t;
        for (const std::string& line : written)
            EXPECT_LE(line.size(), static_cast<std::size_t>(HELP_BOX_WRAP)) << line;
    }
    EXPECT_EQ(help_close(), 0);
}

// The fields' common help says what Escape does in a form: the field gets its old value back
// and the previous field is edited; only from the first field does the form end.
TEST_F(HelpTopics, TheFieldHelpTellsWhatEscapeDoes) {
    std::filesystem::copy_file(std::filesystem::path(TVFC_BIN_DIR) / "Tvfchelp.msg",
                               host("TVFCHELP.MSG"));
    ASSERT_EQ(help_open("C:\\TVFCHELP.MSG"), 0);
    char* text = help_read(3);
    ASSERT_NE(text, nullptr);
    const std::string t(text);
    far_free(text);
    EXPECT_NE(t.find("Escape puts back\nwhat this field held and goes back to the one before;\n"
                     "in the first field it leaves the form."),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("without keeping"), std::string::npos) << t;
    EXPECT_EQ(help_close(), 0);
}

} // namespace
