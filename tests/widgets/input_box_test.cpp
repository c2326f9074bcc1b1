// The one-line input box.
#include "field_fixture.h"

#include "screen/cursor.h"
#include "screen/window.h"
#include "screen/windraw.h"
#include "widgets/edit.h"
#include "widgets_support.h"

#include <string>

namespace {

using InputBoxTest = FieldTest;

TEST_F(InputBoxTest, NameBoxAsTheInstallerShowsIt) {
    char name[41] = "";
    snap_at_key(10); // the Enter
    // The two Lefts put the cursor on the h; x is inserted before it, giving "joxhn", and Del then
    // removes the h.
    keys("j o h n Left Left Ins x Del Enter");
    const int16_t before = cursor_shape();
    EXPECT_EQ(input_box(EDIT_NO_QUOTE, "< Enter Your Name >", "", name, "%40c", -1, -1, 40, 0),
              EDIT_END_ENTER);
    EXPECT_STREQ(name, "joxn");
    expect_golden("input_box_name", KeySnapshot::taken());
    // Afterwards the window is gone and the mode and cursor are as they were.
    EXPECT_EQ(cursor_shape(), before);
    // The box ran with EDIT_NO_QUOTE, so EDIT_FREE here shows that the mode was put back.
    EXPECT_EQ(edit_mode_get(), EDIT_FREE);
    for (Window* w : window_slots)
        EXPECT_EQ(w, nullptr);
}

TEST_F(InputBoxTest, PlaceWidthAndTheFieldsColour) {
    char text[11] = "abc";
    snap_at_key(1);
    keys("Esc");
    EXPECT_EQ(input_box(EDIT_FREE, "Title", "Prompt:", text, "%s", 4, -1, 10, 7), EDIT_END_ESCAPE);
    EXPECT_STREQ(text, "abc");
    // Column (77 - 7 - 10) / 2 = 30, width 7 + 10 + 5 = 22, row 4; the field after "Prompt: ".
    const std::string& s = KeySnapshot::taken();
    // The low byte of a cell is its character and the mask drops the colour; row 5, column 30 lies
    // where the box stood.
    EXPECT_EQ(screen_cell(5, 30) & 0xFF, DESKTOP_CHAR) << "the window is gone after the edit";
    EXPECT_NE(s.find("Prompt: abc"), std::string::npos);
    expect_golden("input_box_prompt", s);
}

TEST_F(InputBoxTest, F1AsksTheProgramsHelpForTheTopic) {
    help_requests().clear();
    char text[6] = "";
    // Neither F1 ends the edit or enters text: topic 42, the last argument, is asked for once
    // before and once after the "a".
    keys("F1 a F1 Enter");
    EXPECT_EQ(input_box(EDIT_FREE, "T", "P", text, "%s", -1, -1, 5, 42), EDIT_END_ENTER);
    EXPECT_EQ(help_requests(), (std::vector<int16_t>{42, 42}));
    EXPECT_STREQ(text, "a");
}

} // namespace
