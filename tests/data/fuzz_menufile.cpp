// Fuzz target: the menu file reader over a small application list, then the writer.
#include "data/menufile.h"
#include "data/registry.h"
#include "fuzz_support.h"
#include "platform/heap.h"
#include "platform/pc/clock.h"

#include <cstdio>

namespace {
// Out of memory for a menu ends the program: here it ends only this input.
struct Ended {};
void end_input(uint8_t) {
    throw Ended{};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    dos_set_terminate_handler(end_input);
    pc_clock_set({1994, 3, 1, 0, 12, 0, 0, 0}); // the five seconds before the end pass at once
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    for (int16_t i = 1; i <= 5; ++i) {
        if (app_slot(i) < 0) std::abort();
        AppRecord* r = app_get(i);
        r->id = i;
        r->name = static_cast<char*>(far_alloc(3));
        std::snprintf(r->name, 3, "A%d", i);
    }
    app_count = 5;
    fuzz::put_file("C:\\tvfcmenu.lst", data, size);
    int16_t side = 0;
    int16_t n = -3;
    try {
        n = read_menu_file("C:\\tvfcmenu.lst", &side);
    } catch (const Ended&) {}
    Menu* main_menu = n > 0 ? menu_get(n) : nullptr;
    Menu* side_menu = side > 0 ? menu_get(side) : nullptr;
    // A write the writer refuses is an answer too: the fuzzer looks for crashes and leaks.
    if (n >= 0) (void)write_menu_file("C:\\out.lst", main_menu, side_menu);
    // The writer may release empty sub-menus; it forgets them in the table as it goes.
    menus_free_all(n > 0 ? menu_get(n) : nullptr, side > 0 ? menu_get(side) : nullptr);
    apps_free_all();
    return 0;
}
