// The help viewer: variants, the help box, "Unable to get help", the F1 handlers.
#include "widgets/help.h"

#include "data/config.h"
#include "support/golden.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/menu_select.h"
#include "widgets/screen_support.h"

#include <string>

namespace {

// Index and records for the given topics (the help file layout).
std::string help_file(const std::vector<std::pair<int, std::string>>& topics) {
    // The banner ends with the byte 1Ah, and the index starts right behind it, here at offset 7.
    std::string b = "Help\r\n\x1a";
    const std::size_t index = b.size();
    // Entries stay 0 for topics that are not given. The test for missing text relies on that when
    // it asks for topic 2.
    b.append(HELP_INDEX_SIZE, '\0');
    // Writes n bytes of v, lowest byte first: 1234h with n = 2 becomes 34h 12h. It overwrites
    // bytes that exist already, so the string must have been extended before.
    auto put = [&](std::size_t at, uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    for (const auto& [topic, text] : topics) {
        std::size_t at = b.size();
        // Index entries are 4 bytes wide and topics count from 1, so topic 3 has its entry at
        // index + 8. Topic 0 would land in front of the index.
        put(index + 4 * static_cast<std::size_t>(topic - 1), static_cast<uint32_t>(at), 4);
        b.append(8, '\0');
        // A record starts with its own offset in the file, then come the topic and the text length
        // with 2 bytes each, and then the text without a closing zero.
        put(at, static_cast<uint32_t>(at), 4);
        put(at + 4, static_cast<uint32_t>(topic), 2);
        put(at + 6, static_cast<uint32_t>(text.size()), 2);
        b += text;
    }
    return b;
}

class HelpTest : public ScreenTest {
  protected:
    // The open help file and the menu handlers outlive a single test, so both are dropped here,
    // even after a failed ASSERT. Form handlers are not covered.
    void TearDown() override {
        help_close();
        menu_select_reset();
        ScreenTest::TearDown();
    }
};

// With topic 9 the drawer setting adds 1 and the folder setting 2, so both together show 12. Other
// topics have fewer variants: 25 changes only when both are set. Topics outside 1 to 242 show
// topic 5.
TEST(HelpVariant, DirectoryWordsPickTheVariant) {
    struct Case {
        int16_t drawer, folder, topic, shown;
    };
    const Case cases[] = {
        {0, 0, 9, 9},   {1, 0, 9, 10},  {0, 1, 9, 11},    {1, 1, 9, 12},
        {1, 1, 25, 26}, {0, 1, 25, 25}, {1, 0, 199, 200}, {1, 1, 163, 166},
        {1, 1, 10, 10}, {0, 0, 0, 5},   {1, 1, 243, 5},   {1, 1, -1, 5},
    };
    for (const Case& c : cases) {
        settings.FC_USE_DRAWER = c.drawer;
        settings.FC_USE_FOLDER = c.folder;
        EXPECT_EQ(help_variant(c.topic), c.shown) << c.drawer << c.folder << " " << c.topic;
    }
    // The settings are global and this test has no fixture, so without these lines the 1 and 1 of
    // the last row would carry over into later tests.
    settings.FC_USE_DRAWER = 0;
    settings.FC_USE_FOLDER = 1;
}

TEST_F(HelpTest, ALongTopicShowsItsFirstElevenWrappedLines) {
    start("Esc");
    // Heading, blank line and eight paragraphs of two lines each make 18 lines, well over the
    // eleven that are shown.
    std::string text = "Choosing a colour scheme\n\n";
    for (int i = 1; i <= 8; ++i)
        text += "Paragraph " + std::to_string(i) +
                " of a help text that is long enough to wrap onto a second line.\n";
    write_host(host("tvfchelp.msg"), help_file({{231, text}}));
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(help_show(231), 0);
    ASSERT_EQ(shots().size(), 1u);
    expect_golden("help_long_topic", shots()[0]);
}

TEST_F(HelpTest, MissingTextGivesUnableToGetHelp) {
    // Each of the two failing calls puts up a message that waits for one key, hence two keys and
    // two shots.
    start("x y");
    write_host(host("tvfchelp.msg"), help_file({{1, "one"}}));
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(help_show(2), -1); // index entry 0
    help_close();
    EXPECT_EQ(help_show(1), -1); // no file open
    ASSERT_EQ(shots().size(), 2u);
    expect_golden("help_unable", shots()[0]);
    EXPECT_EQ(shots()[1], shots()[0]);
}

TEST_F(HelpTest, MenuF1HandlerShowsTheItemsTopicOrTopic2) {
    // A shot is taken as each key is read, before it acts. Shot 0 is the bare menu at F1, shot 1
    // the help box waiting for x, and shot 4 the box waiting for y, after Down has moved to
    // "Games".
    start("F1 x Down F1 y Esc");
    write_host(host("tvfchelp.msg"),
               help_file({{2, "General help for menus."}, {187, "Help for this application."}}));
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(menu_set_fkey_handler(1, help_for_menu_item), nullptr);
    Menu* m = menu_create("Apps", "Applications Menu", 255, 255, 0, 3, 1);
    EXPECT_EQ(menu_add_item(m, "Word Processor", 1, 1, APPLICATION, nullptr, 0, 187), 0);
    EXPECT_EQ(menu_add_item(m, "Games", 2, 2, SUBMENU, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_run(m), 0);
    ASSERT_EQ(shots().size(), 6u);
    expect_golden("help_menu_item", shots()[1]);    // the item's own topic over the menu
    expect_golden("help_menu_general", shots()[4]); // topic 0: the general topic 2
    menu_free(m);
}

TEST_F(HelpTest, FormF1HandlerShowsTheFieldsTopicOrTopic3) {
    start("F1 x Enter F1 y Enter");
    write_host(host("tvfchelp.msg"),
               help_file({{3, "General help for forms."}, {54, "Type the drive letter."}}));
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(form_set_fkey_handler(1, help_for_form_field), nullptr);
    // The form gets pointers to these arrays and not copies of its own making here, so they must
    // live until form_run has returned.
    char drive[4] = "C";
    char dir[20] = "\\FERNCAST";
    Form* form = form_create("Install", "Install Where", -1, -1, 40, 6, 1);
    ASSERT_EQ(form_add_field(form, "Drive:", "%s", drive, nullptr, nullptr, 1, 2, 2, TEXT, 1, 1, 54,
                             nullptr, nullptr),
              0);
    ASSERT_EQ(form_add_field(form, "Path:", "%s", dir, nullptr, nullptr, 3, 2, 16, TEXT, 2, 0, 0,
                             nullptr, nullptr),
              0);
    EXPECT_EQ(form_run(form), 1);
    ASSERT_EQ(shots().size(), 6u);
    expect_golden("help_form_field", shots()[1]);   // the field's own topic over the form
    expect_golden("help_form_general", shots()[4]); // topic 0: the general topic 3
    // TearDown resets only the menu handlers, so the form handler has to be taken out by hand, or
    // it would stay set for later tests.
    form_set_fkey_handler(1, nullptr);
    form_free(form);
}

} // namespace
