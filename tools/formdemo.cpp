// formdemo: a small order form with typed and list fields, a clock in the corner and the screen
// blanker; at the end the values the form handed back are written to the file given (or to the
// standard output after the screen is given back).
//
//   formdemo [OUTFILE]
#include "data/error_report.h"
#include "platform/profile.h"
#include "platform/usage.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "widgets/clockwin.h"
#include "widgets/edit.h"
#include "widgets/form.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Installed first thing in main, in place of the default. It puts the program's name before the
// finished text and returns 0, as the default handler does.
int16_t formdemo_error(const char* format, const char* argument) {
    std::fprintf(stderr, "formdemo: %s\n", error_report_text(format, argument, "").c_str());
    return 0;
}

// The edit mode is one setting of the edit module, not a property of a field, so the name and path
// fields each bring a hook that selects their own.
int16_t name_enter(Form*, FormField*) {
    edit_mode_set(EDIT_CAPITALIZED);
    return 1;
}

int16_t path_enter(Form*, FormField*) {
    edit_mode_set(EDIT_PATH);
    return 1;
}

void print_usage(std::FILE* out) {
    std::fputs("Usage: formdemo [OUTFILE]\n"
               "Shows a small order form with typed and list fields, a clock in the corner and\n"
               "the screen blanker. At the end the values the form handed back are written to\n"
               "OUTFILE, or to the standard output once the screen is given back.\n"
               "\n"
               "  --help     this text (also -h, -?, /?)\n"
               "  --version  the version\n"
               "\n"
               "Exit status: 0 the form was completed; 1 left before the first field; 2 OUTFILE\n"
               "cannot be written; 255 headless and the key script was used up.\n"
               "\n",
               out);
    std::fputs(plat_profile_usage(), out);
}

// Its one argument is a file: the options come before it or not at all.
const ProgramUsage formdemo_usage{
    .name = "formdemo", .print = print_usage, .where = USAGE_FIRST_ARGUMENT};

} // namespace

int main(int argc, char** argv) {
    error_report_set_handler(formdemo_error);
    // Answered before screen_open, so the help or version text goes to the plain output and the
    // program ends without touching the screen.
    if (int done = usage_answer(formdemo_usage, argc, argv); done != USAGE_RUN_ON) return done;
    // Room for the field's 20 characters and the terminating NUL; path below pairs 31 bytes with a
    // width of 30 in the same way.
    char name[21] = "";
    // The form gets pointers to all three: the value, then its limits 1 and 99. They are uint8_t
    // to match the BYTE field type.
    uint8_t copies = 1, copies_lo = 1, copies_hi = 99;
    char path[31] = "\\";
    int16_t colour = 0;

    screen_open(1);
    kbd_detect_enhanced();
    win_banner(1, "Order Form Demo", nullptr);
    win_banner(2, "Enter, Up, Down, PgUp, PgDn walk the fields; Escape on the first leaves",
               "Ins switches insert and overwrite");

    Window* clock_window = win_create("Clock", 3, 54, 24, 5, 0, 0, COLOR_ROLE_MESSAGE, WIN_FRONT);
    if (clock_window) clk_attach(clock_window, 1, 2, 2, 2, 3, 2);

    Form* form = form_create("Order Form", "Order", 8, -1, 50, 10, 1);
    // Stays -1 when no form could be created; the values are then written out unchanged and the
    // exit status is 1.
    int16_t result = -1;
    if (form) {
        form_add_field(form, "Name:  ", "%s", name, nullptr, nullptr, 1, 2, 20, TEXT, 99, 0, 0,
                       name_enter, nullptr);
        form_add_field(form, "Copies:", "%u", &copies, &copies_lo, &copies_hi, 2, 2, 3, BYTE, 99, 0,
                       0, nullptr, nullptr);
        form_add_field(form, "Path:  ", "%s", path, nullptr, nullptr, 3, 2, 30, TEXT, 99, 0, 0,
                       path_enter, nullptr);
        // A list field passes form_list_number(0) where the others pass their buffer, and colour,
        // which receives the choice, comes after it. The three items below name the same list 0.
        form_add_field(form, "Colour:", "", form_list_number(0), &colour, nullptr, 5, 2, 0, LIST,
                       99, 0, 0, nullptr, nullptr);
        form_add_list_item(form, "Red", 0, 5, 12, 1, 99, 0, 0);
        form_add_list_item(form, "Green", 0, 5, 20, 2, 99, 0, 0);
        form_add_list_item(form, "Blue", 0, 5, 30, 3, 99, 0, 0);
        result = form_run(form);
        // The entered values live in main's own variables, so they outlast the form and can be
        // printed below.
        form_free(form);
    }
    // The clock lets go of its window before that window is destroyed; in the other order it would
    // still hold a window that is gone.
    clk_detach();
    win_destroy(clock_window);
    screen_close();

    char out[256];
    // The longest result fits easily: lines of at most 14, 26, 11, 36 and 14 characters make 101,
    // or 102 bytes with the NUL.
    std::snprintf(out, sizeof out, "result=%d\nname=%s\ncopies=%u\npath=%s\ncolour=%d\n", result,
                  name, copies, path, colour);
    if (argc > 1) {
        FILE* f = std::fopen(argv[1], "w");
        // The result of fclose counts too, because buffered text may reach the disk only then, and
        // a full disk would show up there.
        if (!f || std::fputs(out, f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "formdemo: cannot write %s\n", argv[1]);
            return 2;
        }
    } else {
        std::fputs(out, stdout);
    }
    // Just a result of 1 counts as completed; any other value, -1 included, gives status 1, though
    // the values have been written by then.
    return result == 1 ? 0 : 1;
}
