// The colour scheme choice: stored, written, repainted; with and without "Exit to Main Menu".
#include "widgets/colorchoice.h"

#include "data/config.h"
#include "platform/heap.h"
#include "screen/winready.h"
#include "support/golden.h"
#include "widgets/menu_select.h"
#include "widgets/msgbox.h"
#include "widgets/screen_support.h"

#include <string>

namespace {

class ColorChoiceTest : public ScreenTest {
  protected:
    void boot(const char* keys) {
        start(keys);
        ASSERT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
        // A screen as the installer has it: the title window and the instructions panel.
        win_banner(1, "Ferncast DOS Tovanel Installation", "");
        const Instructions base{"Instructions", "Follow the steps", "Escape = Exit"};
        instructions_swap(nullptr, &base);
    }
    std::string config_file() { return read_host(host("tvfc.cfg")); }
};

TEST_F(ColorChoiceTest, EachSchemeIsStoredWrittenAndShown) {
    // From scheme n - 1 one Down chooses scheme n; the next call shows the menu in its colours.
    std::string keys;
    for (int n = 2; n <= 6; ++n)
        keys += "Down Enter Esc ";
    keys += "Home Enter Esc";
    boot(keys.c_str());
    for (int16_t n = 2; n <= 6; ++n) {
        EXPECT_EQ(color_choice(nullptr), 1) << n;
        EXPECT_EQ(settings.FC_COLOR, n);
        EXPECT_NE(config_file().find("FC_COLOR = " + std::to_string(n) + "\r\n"), std::string::npos)
            << config_file();
        EXPECT_EQ(color_choice(nullptr), 0) << n; // Escape
    }
    EXPECT_EQ(color_choice(nullptr), 1); // Home: back to scheme 1
    EXPECT_EQ(settings.FC_COLOR, 1);
    EXPECT_EQ(color_choice(nullptr), 0);
    // Every second key read is the Escape of a menu shown in the scheme chosen just before.
    ASSERT_EQ(shots().size(), 18u);
    expect_golden("color_scheme_1", shots()[0]);
    for (std::size_t n = 2; n <= 6; ++n)
        expect_golden("color_scheme_" + std::to_string(n), shots()[3 * (n - 2) + 2]);
}

TEST_F(ColorChoiceTest, TheSchemeInUseAndEscapeChangeNothing) {
    boot("Enter Esc");
    settings.FC_COLOR = 3;
    EXPECT_EQ(color_choice(nullptr), 0); // the menu opens on scheme 3: Enter chooses it again
    EXPECT_EQ(color_choice(nullptr), 0);
    EXPECT_EQ(config_file(), ""); // never written
    EXPECT_EQ(settings.FC_COLOR, 3);
}

TEST_F(ColorChoiceTest, F1DoesNothingWithoutAHandler) {
    boot("F1 Esc");
    EXPECT_EQ(color_choice(nullptr), 0);
    EXPECT_TRUE(help_requests().empty());
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_EQ(shots()[0], shots()[1]);
}

TEST_F(ColorChoiceTest, WithAParentExitToMainMenuIsOffered) {
    boot("End Enter");
    Menu* parent = menu_create("Main", "Main Menu", 255, 255, 0, 3, 1);
    EXPECT_EQ(menu_add_item(parent, "Colors", 1, 0, CUSTOM, nullptr, 0, 0), 0);
    EXPECT_EQ(color_choice(parent), 1000);
    ASSERT_EQ(shots().size(), 2u);
    expect_golden("color_choice_exit", shots()[1]);
    EXPECT_EQ(config_file(), "");
    menu_free(parent);
}

TEST_F(ColorChoiceTest, ASecondCallOpensOnTheSchemeChosenFirst) {
    boot("Down Down Enter Enter");
    EXPECT_EQ(color_choice(nullptr), 1);
    EXPECT_EQ(settings.FC_COLOR, 3);
    EXPECT_EQ(color_choice(nullptr), 0); // Enter at once: scheme 3 again
    Menu* m = color_choice_menu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->item_count, 6); // no parent at the first call: no exit item
    EXPECT_EQ(m->default_item->value, 3);
}

TEST_F(ColorChoiceTest, AFailedWriteIsReportedAndTheSchemeStillApplies) {
    boot("Down Enter");
    ASSERT_EQ(config_set_path("C:\\NODIR\\tvfc.cfg"), 0);
    EXPECT_EQ(color_choice(nullptr), 1);
    EXPECT_EQ(settings.FC_COLOR, 2);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "Unable to write configuration file C:\\NODIR\\tvfc.cfg\nError: <sys>");
}

} // namespace
