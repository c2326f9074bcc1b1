// Menu building in-process: the item rules and the out-of-memory path.
#include "data/registry.h"
#include "platform/heap.h"
#include "platform/reset.h"
#include "search/drive_scan.h"
#include "search/menu_build.h"
#include "search/search_data.h"
#include "support/machine_fixture.h"
#include "widgets/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Flattens one menu into a string for comparison: an application becomes A and its id, a submenu a
// bare M, other items their text. It doesn't descend into submenus, so a nested application shows
// only as its parent's M.
std::string items(const Menu* m) {
    std::string s;
    for (const MenuItem* it = m->first; it; it = it->next) {
        if (!s.empty()) s += ",";
        if (it->type == APPLICATION)
            s.append("A").append(std::to_string(menu_item_app_id(it)));
        else if (it->type == SUBMENU)
            s += "M";
        else
            s += it->text;
    }
    return s;
}

TEST(MenuBuild, ItemsGoInFrontOfTheTrailingSubMenuAndReturn) {
    Menu* m = new_other_menu();
    Menu* sub = new_other_menu();
    ASSERT_TRUE(m && sub);
    EXPECT_EQ(items(m), "Exit");
    EXPECT_EQ(add_app_item(m, 1), 0);
    EXPECT_EQ(add_submenu_item(m, sub), 0);
    // The second application lands before the submenu added earlier, giving A1,A2,M,Exit rather
    // than A1,M,A2,Exit.
    EXPECT_EQ(add_app_item(m, 2), 0);
    EXPECT_EQ(items(m), "A1,A2,M,Exit");
    EXPECT_EQ(add_app_item(sub, 7), 0);
    // Application 7 sits only in the submenu, so this lookup, and the renumbering below, must
    // follow the M item down from the main menu.
    EXPECT_TRUE(menu_has_app(m, 7));
    EXPECT_FALSE(menu_has_app(m, 3));
    EXPECT_EQ(menu_renumber_app(m, 7, 5), 1);
    EXPECT_TRUE(menu_has_app(m, 5));
    // The first call left no 7 behind, so the same renumbering now finds nothing and returns 0.
    EXPECT_EQ(menu_renumber_app(m, 7, 5), 0);
    // Four items are present already; ids 3 to 23 add 21 more, so the last item's index becomes
    // 25. One more application reaches 26, and after that both kinds of add return -2.
    for (int16_t id = 3; id <= 23; ++id)
        ASSERT_EQ(add_app_item(m, id), 0);
    EXPECT_EQ(m->last->index, 25);
    EXPECT_EQ(add_app_item(m, 24), 0);
    EXPECT_EQ(m->last->index, 26);
    EXPECT_EQ(add_app_item(m, 25), -2) << "26 items, the RETURN item included, fill a menu";
    EXPECT_EQ(add_submenu_item(m, sub), -2);
    menu_free(sub);
    menu_free(m);
}

using MenuBuildMachine = MachineTest;

TEST_F(MenuBuildMachine, NoMemoryForTheMainMenuIsReportedTwice) {
    bool searched[27] = {};
    far_fail_at(1, true);
    ::testing::internal::CaptureStderr();
    Menu* m = build_menus(false, searched, nullptr, nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Ends the simulated failure before the checks, so that nothing after this test's build
    // inherits it.
    far_fail_at(0);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(err, "out of memory in menu build\nout of memory in menu build\n");
}

// Sixty new applications fill the main menu and two "Other Applications" menus. Whichever
// allocation fails, the build either holds every application or ends, reported, with nothing
// to store: an item the build could not add never just goes missing from the menus.
TEST_F(MenuBuildMachine, NoMemoryForAnItemEndsTheBuild) {
    constexpr int16_t kApps = 60;
    const bool searched[27] = {};
    // Rebuilds the same starting state for each round, since the build before it may have stopped
    // halfway. A name such as "Tool 01" is seven characters plus the terminator, exactly the 8
    // bytes allocated.
    auto list_apps = [] {
        machine_reset();
        for (int16_t id = 1; id <= kApps; ++id) {
            ASSERT_EQ(app_slot(id), 0);
            AppRecord* r = app_get(id);
            r->id = id;
            r->name = static_cast<char*>(far_alloc(8));
            ASSERT_NE(r->name, nullptr);
            std::snprintf(r->name, 8, "Tool %02d", id);
        }
        app_count = kApps;
        // With an old count of 0, all sixty ids count as new to the build.
        set_old_count(0);
    };
    list_apps();
    far_fail_at(0);
    ASSERT_NE(build_menus(true, searched, nullptr, nullptr), nullptr);
    // The successful build tells how many allocations there are to fail, which bounds the loop
    // below.
    const long needed = far_alloc_count();
    int ended = 0;
    for (long n = 1; n <= needed; ++n) {
        list_apps();
        // Set only after list_apps, whose own allocations for the names must succeed.
        far_fail_at(n);
        ::testing::internal::CaptureStderr();
        Menu* m = build_menus(true, searched, nullptr, nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        far_fail_at(0);
        if (m == nullptr) {
            ++ended;
            EXPECT_NE(err.find("out of memory in menu build\n"), std::string::npos) << n;
            continue;
        }
        for (int16_t id = 1; id <= kApps; ++id)
            EXPECT_TRUE(menu_has_app(m, id)) << "application " << id << ", allocation " << n;
    }
    // Without this, the loop would also pass if no failed allocation ever ended a build.
    EXPECT_GT(ended, 0);
    machine_reset();
}

} // namespace
