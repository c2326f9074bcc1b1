// formdemo: a small order form with typed and list fields, a clock in the corner and the screen
// blanker; at the end the values the form handed back are written to the file given (or to the
// standard output after the screen is given back).
//
//   formdemo [OUTFILE]
#include "data/error_report.h"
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

int16_t error_report(const char* format, const char* argument) {
    std::fprintf(stderr, "formdemo: %s\n", error_report_text(format, argument, "").c_str());
    return 0;
}

int16_t program_help(int16_t) {
    return 0;
}

namespace {

int16_t name_enter(Form*, FormField*) {
    edit_mode_set(EDIT_CAPITALIZED);
    return 1;
}

int16_t path_enter(Form*, FormField*) {
    edit_mode_set(EDIT_PATH);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    char name[21] = "";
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
    int16_t result = -1;
    if (form) {
        form_add_field(form, "Name:  ", "%s", name, nullptr, nullptr, 1, 2, 20, TEXT, 99, 0, 0,
                       name_enter, nullptr);
        form_add_field(form, "Copies:", "%u", &copies, &copies_lo, &copies_hi, 2, 2, 3, BYTE, 99, 0,
                       0, nullptr, nullptr);
        form_add_field(form, "Path:  ", "%s", path, nullptr, nullptr, 3, 2, 30, TEXT, 99, 0, 0,
                       path_enter, nullptr);
        form_add_field(form, "Colour:", "", form_list_number(0), &colour, nullptr, 5, 2, 0, LIST,
                       99, 0, 0, nullptr, nullptr);
        form_add_list_item(form, "Red", 0, 5, 12, 1, 99, 0, 0);
        form_add_list_item(form, "Green", 0, 5, 20, 2, 99, 0, 0);
        form_add_list_item(form, "Blue", 0, 5, 30, 3, 99, 0, 0);
        result = form_run(form);
        form_free(form);
    }
    clk_detach();
    win_destroy(clock_window);
    screen_close();

    char out[256];
    std::snprintf(out, sizeof out, "result=%d\nname=%s\ncopies=%u\npath=%s\ncolour=%d\n", result,
                  name, copies, path, colour);
    if (argc > 1) {
        FILE* f = std::fopen(argv[1], "w");
        if (!f || std::fputs(out, f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "formdemo: cannot write %s\n", argv[1]);
            return 2;
        }
    } else {
        std::fputs(out, stdout);
    }
    return result == 1 ? 0 : 1;
}
