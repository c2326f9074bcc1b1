// Every screen module with state is put back by machine_reset: each is moved away from what a
// freshly started program finds, then one reset must bring every one of them back.
#include "support/machine_fixture.h"
#include "support/reset_check.h"

#include "platform/pc/keyboard.h"
#include "platform/reset.h"
#include "screen/cursor.h"
#include "screen/kbd.h"
#include "screen/mkey.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "screen/windraw.h"
#include "screen/winready.h"

#include <functional>
#include <string>

namespace {

using ResetTest = MachineTest;

int g_stops = 0;

bool screen_fresh() {
    for (int i = 0; i < 256; ++i)
        if (color_attr[i] != 0x07) return false;
    for (int i = 0; i < 200; ++i)
        if (color_palette[i] != i + 1) return false;
    return screen_segment == 0 && !snow_check;
}

bool drawing_fresh() {
    for (int d = 0; d < WIN_SLOTS; ++d)
        if (stacking[d] || dirty[d]) return false;
    for (const auto& row : owner_map)
        for (uint8_t owner : row)
            if (owner != OWNER_DESKTOP) return false;
    return !active_window && update_nesting == 0 && !map_pending && !repaint_pending;
}

bool slots_fresh() {
    for (const Window* w : window_slots)
        if (w) return false;
    return true;
}

void some_destroy_hook(Window*) {}

// Looks at the destroy hook and puts it back as it was.
bool no_destroy_hook() {
    const WinDestroyHook hook = win_set_destroy_hook(nullptr);
    win_set_destroy_hook(hook);
    return hook == nullptr;
}

// The stop key is gone when its key is delivered as any other.
bool stop_key_gone() {
    const int before = g_stops;
    kbd_host_push(KEY_F5);
    kbd_host_push(KEY_ENTER);
    const bool delivered = kbd_get() == KEY_F5;
    kbd_flush();
    return delivered && g_stops == before;
}

const ResetModule MODULES[] = {
    {"screen",
     [] {
         screen_open(0);
         screen_set_scheme(color_schemes[1]);
         color_palette[5] = 99;
     },
     screen_fresh},
    {"cursor", [] { cursor_set_shape(CURSOR_HALF_BLOCK); }, [] { return cursor_shape() == -1; }},
    {"window table",
     [] { EXPECT_NE(win_create("slot", 5, 5, 10, 3, 0, 0, COLOR_ROLE_BANNER, WIN_HIDE), nullptr); },
     slots_fresh},
    {"destroy hook", [] { win_set_destroy_hook(some_destroy_hook); }, no_destroy_hook},
    {"drawing",
     [] {
         Window* a = win_create("a", 2, 2, 20, 5, 0, 0, COLOR_ROLE_BANNER, WIN_FRONT);
         EXPECT_NE(win_create("b", 4, 4, 20, 5, 0, 0, COLOR_ROLE_BANNER, WIN_FRONT), nullptr);
         win_begin_update();
         win_show(a, WIN_FRONT);
         win_puts(a, 0, 0, 0, "deferred");
     },
     drawing_fresh},
    {"banners",
     [] {
         win_banner(1, "title", nullptr);
         win_banner(2, "status", "second line");
     },
     [] { return !title_window && !status_window; }},
    {"keyboard",
     [] {
         kbd_detect_enhanced();
         kbd_set_screen_blanked(true);
         kbd_set_idle_ticks(500);
     },
     [] {
         return !kbd_screen_blanked() && kbd_idle_ticks() == 0 && !in_key_wait && !enhanced_kbd;
     }},
    // Without a mouse the first look says there is no driver, later ones that there is no mouse.
    {"mouse keys", [] { mkey_get(); }, [] { return mkey_peek() == -1; }},
    {"stop key", [] { kbd_set_stop_key(KEY_F5, [] { ++g_stops; }); }, stop_key_gone, true},
};

TEST_F(ResetTest, EveryScreenModuleIsPutBackByOneReset) {
    expect_one_reset_puts_back(MODULES, ResetLook::keeps);
}

// The stop key check itself: while the key is set, it is taken, not delivered.
TEST_F(ResetTest, AStopKeyThatIsSetIsTakenNotDelivered) {
    kbd_set_stop_key(KEY_F5, [] { ++g_stops; });
    EXPECT_FALSE(stop_key_gone());
}

} // namespace
