// The screen fixture of the widget tests.
#include "widgets/screen_support.h"

#include "screen/kbd.h"
#include "screen/screen.h"
#include "support/golden.h"

std::vector<std::string>& shots() {
    static std::vector<std::string> s;
    return s;
}

namespace {
void take_shot() {
    shots().push_back(golden_screen());
}
} // namespace

void ScreenTest::start(const char* keys, const char* mouse) {
    profile({{"TVFC_KEYS", keys}, {"TVFC_MOUSE", mouse}});
    // The list is static and outlives a test, so shots of an earlier start must go.
    shots().clear();
    screen_open(0);
    KbdClockHooks hooks;
    hooks.refresh = take_shot;
    // Hooked in last, so that opening the screen adds no shot.
    kbd_set_clock_hooks(hooks);
}

void ScreenTest::TearDown() {
    // Empty hooks end the shots before the machine goes.
    kbd_set_clock_hooks(KbdClockHooks{});
    WidgetTest::TearDown();
}
