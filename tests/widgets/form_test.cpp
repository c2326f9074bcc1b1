// Forms: walking the fields, typed and list fields, hooks and the range message.
#include "field_fixture.h"

#include "platform/heap.h"
#include "screen/window.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/menu.h"
#include "widgets_support.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every field left, as (index, key), in order.
std::vector<std::pair<int, int>> g_visits;
// Passed as a post_hook by the tests below. It hands the key back unchanged, so the leave goes
// ahead; a return of -1 would hold the user in the field, as refuse_once shows.
int16_t record_visit(Form*, FormField* f, int16_t key) {
    g_visits.emplace_back(f->index, key);
    return key;
}

// Holds one form at a time for TearDown to free. A test that frees its form early must set the
// pointer to null again, or the same form would be freed twice.
class FormTest : public FieldTest {
  protected:
    Form* form = nullptr;
    // Twelve characters, the width make() gives the field, plus the terminating zero.
    char name[13] = "";
    char town[13] = "";
    void SetUp() override {
        FieldTest::SetUp();
        // The list is a global and outlives each test, so it starts empty here.
        g_visits.clear();
    }
    void TearDown() override {
        form_free(form);
        // The handler slots belong to no form, so a handler set in one test would still answer in
        // the next. Slots run from 1 to 12.
        for (int n = 1; n <= 12; ++n)
            form_set_fkey_handler(static_cast<int16_t>(n), nullptr);
        FieldTest::TearDown();
    }
    // Builds a form of one or two text fields. Position 99 lies past the end, so each field is
    // appended and the second gets index 2. A failed ASSERT in here leaves only this helper, not
    // the test that called it.
    void make(int fields) {
        form = form_create("Test Form", "Address", -1, -1, 40, 7, 1);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form_add_field(form, "Name:", "%s", name, nullptr, nullptr, 1, 2, 12, TEXT, 99, 0,
                                 0, nullptr, record_visit),
                  0);
        if (fields > 1) {
            ASSERT_EQ(form_add_field(form, "Town:", "%s", town, nullptr, nullptr, 3, 2, 12, TEXT,
                                     99, 0, 0, nullptr, record_visit),
                      0);
        }
    }
    // All keys are queued before the form starts, because form_run does not return until the form
    // ends. The script must therefore hold enough keys to end it.
    int16_t run(const char* script) {
        keys(script);
        return form_run(form);
    }
};

TEST_F(FormTest, OneFieldCompletesWithEnterAndCancelsWithUpOrEscape) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    // Moving forward from the last field completes the form with 1, and moving back from the first
    // cancels it with 0. PgDn and PgUp only jump between fields: on a single field they end
    // nothing, so those two scripts need a second key.
    for (const Case& c : {Case{"Enter", 1}, Case{"Down", 1}, Case{"Up", 0}, Case{"Esc", 0},
                          Case{"PgDn Enter", 1}, Case{"PgUp Up", 0}}) {
        make(1);
        EXPECT_EQ(run(c.keys), c.result) << c.keys;
        EXPECT_EQ(form->window, nullptr) << "the window goes with the run";
        form_free(form);
        form = nullptr;
    }
}

TEST_F(FormTest, WalkingTwoFields) {
    struct Case {
        const char* keys;
        int16_t result;
        std::vector<std::pair<int, int>> visits;
    };
    // The second number of each visit is the key that left the field: 13 is Enter, and the others
    // are the scan codes 72 Up, 80 Down, 73 PgUp and 81 PgDn. In the first case Enter leaves field
    // 1, Up leaves field 2, and Up from field 1 cancels.
    const std::vector<Case> cases = {
        {"Enter Up Up", 0, {{1, 13}, {2, 72}, {1, 72}}},
        {"Down Down", 1, {{1, 80}, {2, 80}}},
        {"PgDn Up Enter Enter", 1, {{1, 81}, {2, 72}, {1, 13}, {2, 13}}},
        {"Enter PgUp Esc", 0, {{1, 13}, {2, 73}, {1, 72}}}, // Escape comes back as Up
    };
    for (const Case& c : cases) {
        make(2);
        // SetUp clears the list once for the whole test, so each case has to clear it again.
        g_visits.clear();
        EXPECT_EQ(run(c.keys), c.result) << c.keys;
        EXPECT_EQ(g_visits, c.visits) << c.keys;
        form_free(form);
        form = nullptr;
    }
}

TEST_F(FormTest, FieldsAreLinkedInACircleAndNumbered) {
    make(2);
    // The arguments after TEXT are the position, the default flag and the help topic. Position 2
    // puts Zip where Town was, and Town is renumbered from 2 to 3.
    ASSERT_EQ(form_add_field(form, "Zip:", "%s", name, nullptr, nullptr, 2, 2, 5, TEXT, 2, 1, 0,
                             nullptr, nullptr),
              0); // before the field of index 2, and the new default
    EXPECT_EQ(form->field_count, 3);
    EXPECT_STREQ(form->first->label, "Name:");
    EXPECT_STREQ(form->first->next->label, "Zip:");
    EXPECT_STREQ(form->last->label, "Town:");
    EXPECT_EQ(form->last->next, form->first);
    EXPECT_EQ(form->first->prev, form->last);
    EXPECT_EQ(form->first->next->index, 2);
    EXPECT_EQ(form->last->index, 3);
    EXPECT_STREQ(form->default_field->label, "Zip:");
    // Input starts one cell after the label: column 2 plus the four characters of "Zip:" plus 1
    // gives 7. "Name:" is one longer and gives 8.
    EXPECT_EQ(form->first->next->input_col, 2 + 4 + 1);
    EXPECT_EQ(form->first->input_col, 2 + 5 + 1);
}

TEST_F(FormTest, ListNumbersAndBadArguments) {
    make(1);
    int16_t choice = 0;
    // A list field passes form_list_number(n) where other fields pass the address of their value;
    // the chosen number goes to the next argument, here choice. The two calls after it get -2, one
    // because list 3 is taken and one because 10 is no list number.
    EXPECT_EQ(form_add_field(form, "Colour", "", form_list_number(3), &choice, nullptr, 4, 2, 0,
                             LIST, 99, 0, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(form_add_field(form, "Again", "", form_list_number(3), &choice, nullptr, 5, 2, 0,
                             LIST, 99, 0, 0, nullptr, nullptr),
              -2);
    EXPECT_EQ(form_add_field(form, "Ten", "", form_list_number(10), &choice, nullptr, 5, 2, 0, LIST,
                             99, 0, 0, nullptr, nullptr),
              -2);
    EXPECT_EQ(form_add_field(nullptr, "X", "", name, nullptr, nullptr, 1, 1, 5, TEXT, 99, 0, 0,
                             nullptr, nullptr),
              -3);
    // An item can only join a list that a field has already claimed. List 3 exists and gives 1;
    // list 4 has no field, so it gives -3, as do number 10 and a null form.
    EXPECT_EQ(form_add_list_item(form, "Red", 3, 4, 10, 1, 99, 0, 0), 1);
    EXPECT_EQ(form_add_list_item(form, "Red", 4, 4, 10, 1, 99, 0, 0), -3);
    EXPECT_EQ(form_add_list_item(form, "Red", 10, 4, 10, 1, 99, 0, 0), -3);
    EXPECT_EQ(form_add_list_item(nullptr, "Red", 3, 4, 10, 1, 99, 0, 0), -3);
    const FormField* list = form->last;
    // A list field has no input cell after its label. Its input column is the label's own, 2, and
    // its width is the six letters of "Colour", although 0 was passed.
    EXPECT_EQ(list->input_col, 2);
    EXPECT_EQ(list->width, 6);
    EXPECT_EQ(form_run(nullptr), 0);
    Form* empty = form_create("E", "E", 1, 1, 20, 5, 9);
    EXPECT_EQ(empty->color, 0) << "a colour outside 1..3 is the first";
    // A form without fields is refused with -2, which tells it apart from the 0 of a null form or
    // a cancelled run.
    EXPECT_EQ(form_run(empty), -2);
    form_free(empty);
    // Freeing the form gives its list number back.
    form_free(form);
    // Cleared because make() below stores a new form here, and its success with list 3 shows that
    // the number is free again.
    form = nullptr;
    EXPECT_EQ(form_list_menu(3), nullptr);
    make(1);
    EXPECT_EQ(form_add_field(form, "Colour", "", form_list_number(3), &choice, nullptr, 4, 2, 0,
                             LIST, 99, 0, 0, nullptr, nullptr),
              0);
}

TEST_F(FormTest, NoMemoryLeavesTheFormAsItWas) {
    make(1);
    // far_fail_at(n) makes the nth allocation from now fail, and 0 turns that off. It is armed
    // again before each step that is meant to fail.
    far_fail_at(1);
    EXPECT_EQ(form_add_field(form, "Town:", "%s", town, nullptr, nullptr, 3, 2, 12, TEXT, 99, 0, 0,
                             nullptr, nullptr),
              -1);
    // Here the field itself is allocated and only its menu fails, so the field must be given up
    // again. The count of 1 and the null menu for list 1 below check that nothing half-built stays
    // behind.
    far_fail_at(2); // the field, then its list menu
    EXPECT_EQ(form_add_field(form, "List", "", form_list_number(1), nullptr, nullptr, 3, 2, 0, LIST,
                             99, 0, 0, nullptr, nullptr),
              -1);
    far_fail_at(0);
    EXPECT_EQ(form->field_count, 1);
    EXPECT_EQ(form_list_menu(1), nullptr);
    far_fail_at(1);
    EXPECT_EQ(form_create("F", "T", 1, 1, 20, 5, 1), nullptr);
    far_fail_at(1); // the window
    EXPECT_EQ(form_run(form), -1);
    far_fail_at(0);
    // A failed run must leave no window pointer, since the same form is run again on the next
    // line.
    EXPECT_EQ(form->window, nullptr);
    EXPECT_EQ(run("Enter"), 1) << "the next run works";
}

TEST_F(FormTest, CentredPlaceIsComputedOnTheFirstRunAndKept) {
    make(1);
    EXPECT_EQ(run("Enter"), 1);
    // The form is 40 wide and 7 high, so on a screen of 80 by 25 the place is (25 - 7) / 2 = 9 and
    // (80 - 40) / 2 = 20. These replace the -1 values given to form_create.
    EXPECT_EQ(form->row, 9);
    EXPECT_EQ(form->col, 20);
}

// A form with typed fields and a list field, filled in.
TEST_F(FormTest, TypedAndListFields) {
    form = form_create("Order Form", "Order", -1, -1, 44, 9, 2);
    ASSERT_NE(form, nullptr);
    // An old value shows that typing replaces it: the first character typed clears "Old", so the
    // result is "Ann" and not a mixture.
    std::strcpy(name, "Old");
    // Bounds are passed by address and have the same type as their value, uint8_t for BYTE and
    // int16_t for INT16. The values are written in place during the run.
    uint8_t copies = 1, copies_lo = 1, copies_hi = 99;
    int16_t offset = 0, offset_lo = -100, offset_hi = 100;
    int16_t colour = 0;
    ASSERT_EQ(form_add_field(form, "Name:  ", "%s", name, nullptr, nullptr, 1, 2, 12, TEXT, 99, 0,
                             0, nullptr, record_visit),
              0);
    ASSERT_EQ(form_add_field(form, "Copies:", "%u", &copies, &copies_lo, &copies_hi, 2, 2, 3, BYTE,
                             99, 0, 0, nullptr, record_visit),
              0);
    ASSERT_EQ(form_add_field(form, "Offset:", "%d", &offset, &offset_lo, &offset_hi, 3, 2, 6, INT16,
                             99, 0, 0, nullptr, record_visit),
              0);
    ASSERT_EQ(form_add_field(form, "Colour:", "", form_list_number(0), &colour, nullptr, 5, 2, 0,
                             LIST, 99, 0, 0, nullptr, record_visit),
              0);
    EXPECT_EQ(form_add_list_item(form, "Red", 0, 5, 12, 1, 99, 0, 0), 1);
    EXPECT_EQ(form_add_list_item(form, "Green", 0, 5, 20, 2, 99, 0, 0), 1);
    EXPECT_EQ(form_add_list_item(form, "Blue", 0, 5, 30, 3, 99, 0, 0), 1);

    // "Ann", 12 copies corrected to 5, -7, then Green from the list.
    snap_at_key(15); // the Enter that takes Green
    // The script holds fifteen keys: four for the name, six for the copies, three for the offset
    // and two for the list. Change it and the number given to snap_at_key must change too.
    EXPECT_EQ(run("\"Ann\" Enter \"12\" Bksp Bksp 5 Enter - 7 Enter Down Enter"), 1);
    EXPECT_STREQ(name, "Ann");
    EXPECT_EQ(copies, 5);
    EXPECT_EQ(offset, -7);
    EXPECT_EQ(colour, 2);
    // The list is left with 80, the code of Down, although Enter took the item. A post_hook on a
    // list field therefore does not see 13 for a choice.
    EXPECT_EQ(g_visits, (std::vector<std::pair<int, int>>{{1, 13}, {2, 13}, {3, 13}, {4, 80}}));
    expect_golden("form_typed_and_list", KeySnapshot::taken());
}

TEST_F(FormTest, RefusedValueShowsItsRangeAndKeepsTheField) {
    form = form_create("Copies Form", "Print", -1, -1, 30, 5, 3);
    ASSERT_NE(form, nullptr);
    uint8_t copies = 3, lo = 1, hi = 99;
    // 250 fits into a byte, so it is the upper bound of 99 that refuses it and not the type.
    ASSERT_EQ(form_add_field(form, "Copies:", "%u", &copies, &lo, &hi, 1, 2, 3, BYTE, 99, 0, 0,
                             nullptr, record_visit),
              0);
    // Keys 1 to 4 are 2, 5, 0 and Enter, so the message is on the screen when key 5, the space, is
    // read.
    snap_at_key(5); // the key that closes the message
    EXPECT_EQ(run("\"250\" Enter Space \"50\" Enter"), 1);
    EXPECT_EQ(copies, 50);
    EXPECT_EQ(g_visits, (std::vector<std::pair<int, int>>{{1, 13}})) << "no leave for 250";
    EXPECT_NE(KeySnapshot::taken().find(" Valid range: 1 to 99. "), std::string::npos);
    expect_golden("form_range_message", KeySnapshot::taken());
}

int g_declines = 0;
// As a pre_hook, a return of 0 means the field is not entered. The counter shows how often the
// form asked.
int16_t decline(Form*, FormField*) {
    ++g_declines;
    return 0;
}
int g_refusals = 0;
// Counts its calls, not its refusals: the first call returns -1 and later ones let the key
// through.
int16_t refuse_once(Form*, FormField*, int16_t key) {
    return g_refusals++ == 0 ? int16_t{-1} : key;
}

TEST_F(FormTest, HooksDeclineRefuseAndJudge) {
    make(2);
    // A field whose pre_hook declines is passed over the way the user goes: Enter on the first
    // field passes the second, which completes the form.
    form->last->pre_hook = decline;
    g_declines = 0;
    EXPECT_EQ(run("Enter"), 1);
    EXPECT_EQ(g_declines, 1);
    // Up from the first field: cancelled before the declining field is reached.
    EXPECT_EQ(run("Up"), 0);
    form->last->pre_hook = nullptr;

    // A post_hook that refuses keeps the user in the field.
    form->first->post_hook = refuse_once;
    g_refusals = 0;
    // The first Enter is refused and the second leaves the field, which makes the two calls
    // checked below. The third completes the form from the second field. The text "ab" survives
    // the refusal.
    EXPECT_EQ(run("\"ab\" Enter Enter Enter"), 1);
    EXPECT_EQ(g_refusals, 2);
    EXPECT_STREQ(name, "ab");
}

int16_t g_hook_results[8];
int g_hook_calls = 0;
// Sees the result the form is about to end with. A return of -1 keeps the form running, and
// another value becomes the result of form_run. The remainder by 8 keeps the index inside the
// array if the form calls more often than expected.
int16_t form_judge(Form*, int16_t result) {
    g_hook_results[g_hook_calls++ % 8] = result;
    return g_hook_calls == 1 ? int16_t{-1} : int16_t(result + 40); // first: keep going
}

TEST_F(FormTest, FormHookSeesEveryStepResult) {
    make(1);
    g_hook_calls = 0;
    EXPECT_EQ(form_set_hook(form, form_judge), nullptr);
    // Up would cancel with 0, but the first call turns that into -1 and the form goes on. Enter
    // then gives 1, and the second call makes it 1 + 40 = 41.
    EXPECT_EQ(run("Up Enter"), 41);
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(g_hook_results[0], 0);
    EXPECT_EQ(g_hook_results[1], 1);
    // Setting a hook returns the one it replaces, so this checks that form_judge was still in
    // place.
    EXPECT_EQ(form_set_hook(form, nullptr), form_judge);
    EXPECT_EQ(form_set_hook(nullptr, nullptr), nullptr);
}

std::vector<std::pair<int, std::string>> g_f1;
// Notes the field and the form it was called for, which shows that the handler gets the current
// field and not the first one.
int16_t on_f1(Form* f, FormField* field) {
    g_f1.emplace_back(field->index, f->name);
    return 0;
}

TEST_F(FormTest, F1CallsTheFormsFirstFunctionKeyHandler) {
    make(2);
    g_f1.clear();
    EXPECT_EQ(form_set_fkey_handler(1, on_f1), nullptr);
    EXPECT_EQ(form_get_fkey_handler(1), on_f1);
    // Slots outside 1 to 12 are ignored: setting 13 stores nothing, so reading it back gives null,
    // and so does 0.
    EXPECT_EQ(form_set_fkey_handler(13, on_f1), nullptr);
    EXPECT_EQ(form_get_fkey_handler(13), nullptr);
    EXPECT_EQ(form_get_fkey_handler(0), nullptr);
    // F1 does not leave the field, so each field still needs its own Enter.
    EXPECT_EQ(run("F1 Enter F1 Enter"), 1);
    EXPECT_EQ(g_f1, (std::vector<std::pair<int, std::string>>{{1, "Test Form"}, {2, "Test Form"}}));
    form_set_fkey_handler(1, nullptr);
    EXPECT_EQ(run("F1 Enter Enter"), 1) << "an empty slot does nothing";
}

TEST_F(FormTest, EscapeInAListFieldGoesBack) {
    make(1);
    int16_t choice = 0;
    ASSERT_EQ(form_add_field(form, "Pick", "", form_list_number(2), &choice, nullptr, 4, 2, 0, LIST,
                             99, 0, 0, nullptr, record_visit),
              0);
    form_add_list_item(form, "One", 2, 4, 10, 1, 99, 0, 0);
    form_add_list_item(form, "Two", 2, 4, 16, 2, 99, 0, 0);
    // Into the list, Escape back to the name, into the list again and take Two.
    EXPECT_EQ(run("Enter Esc Enter Down Enter"), 1);
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(g_visits, (std::vector<std::pair<int, int>>{{1, 13}, {2, 72}, {1, 13}, {2, 80}}));
}

} // namespace
