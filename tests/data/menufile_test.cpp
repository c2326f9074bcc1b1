/*
 * Checks that menus read from a list file, and menus built in memory, come out as the expected
 * text, item lists and error reports. Most tests put a file on the scratch drive, read it into
 * numbered menus, then compare the menus or write them back. The fixture holds the two roots, the
 * main menu and the side menu: read() sets them, write() passes them on and TearDown releases
 * them, so a test that builds menus itself must store its root there. Later tests make allocations
 * fail one by one, fill the disk and nest menus to the limit.
 */
#include "data/menufile.h"

#include "data/menu_records.h"
#include "data/registry.h"
#include "data/test_support.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/pc/clock.h"

#include <cstring>
#include <filesystem>

namespace {
// Written files are compared byte for byte, so the line end must stay CR LF here and in every
// expected menu line.
const std::string kHeader = "Ferncast DOS Tovanel Menu File, Version 1\r\n";

// Applications 1 to 5 exist in every test, so an entry such as A 4 resolves while A 9 is reported
// as undefined.
class MenuFileTest : public DataTest {
  protected:
    // Stays null when a read gives 0 or less, or when the last menu could not be read; write()
    // then gets a null root.
    Menu* main_menu = nullptr;
    Menu* side_menu = nullptr;

    void SetUp() override {
        DataTest::SetUp();
        // Applications 1 to 5, named A1..A5.
        for (int16_t i = 1; i <= 5; ++i) {
            ASSERT_EQ(app_slot(i), 0);
            AppRecord* r = app_get(i);
            r->id = i;
            // Three bytes hold the letter, one digit and the closing zero, so the numbers must
            // stay below 10 or snprintf would cut them off.
            r->name = static_cast<char*>(far_alloc(3));
            std::snprintf(r->name, 3, "A%d", i);
        }
        app_count = 5;
    }
    void TearDown() override {
        menus_free_all(main_menu, side_menu);
        DataTest::TearDown();
    }
    int16_t read(const std::string& body, int16_t* side) {
        write_host(host("tvfcmenu.lst"), body);
        int16_t n = read_menu_file("C:\\tvfcmenu.lst", side);
        // The result is the number of the last menu in the file, which is the main one; *side is
        // the number of a menu that no other leads to, or 0.
        if (n > 0) main_menu = menu_get(n);
        if (*side > 0) side_menu = menu_get(*side);
        return n;
    }
    int16_t write() { return write_menu_file("C:\\tvfcmenu.lst", main_menu, side_menu); }
    std::string written() { return read_host(host("tvfcmenu.lst")); }
};

// Gives "name|title" and then type:text:value:help_topic for each item, so application 1 reads
// 8:A1:1:187. Null strings show as NULL, which keeps a missing title apart from an empty one.
std::string describe(const Menu* m) {
    std::string s = std::string(m->name ? m->name : "NULL") + "|" + (m->title ? m->title : "NULL");
    int16_t n = 0;
    for (const MenuItem* it = m->first; it; it = it->next) {
        // Also checks in passing that the items are numbered from 1 without gaps.
        EXPECT_EQ(it->index, ++n);
        s += ' ';
        s += std::to_string(it->type);
        s += ':';
        s += it->text ? it->text : "NULL";
        s += ':';
        s += std::to_string(it->value);
        s += ':';
        s += std::to_string(it->help_topic);
    }
    return s;
}

TEST_F(MenuFileTest, RoundTripSideTreeFirst) {
    const std::string file = kHeader +
                             " 1 \"Kept out\" NULL A 3\r\n"
                             " 2 \"Games\" \"Games Menu\" A 4 A 5\r\n"
                             " 3 \"Applications Menu\" \"Applications Menu\" A 1 M 2 A 2\r\n";
    // Starts at -1 so that the checks show the read itself stored the side number.
    int16_t side = -1;
    EXPECT_EQ(read(file, &side), 3);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(menu_count, 3);
    EXPECT_TRUE(reports().empty());
    // The exit item with value 1000 is not in the file: the read adds it to each menu, and the
    // write leaves it out again. It also makes item_count 4 for three entries.
    EXPECT_EQ(describe(main_menu), "Applications Menu|Applications Menu 8:A1:1:187 2:Games:2:189 "
                                   "8:A2:2:187 16:Exit to Main Menu:1000:186");
    EXPECT_EQ(describe(side_menu), "Kept out|NULL 8:A3:3:187 16:Exit to Main Menu:1000:186");
    EXPECT_EQ(main_menu->item_count, 4);
    EXPECT_EQ(main_menu->default_item, main_menu->first);
    EXPECT_EQ(main_menu->color, 2);
    EXPECT_EQ(main_menu->mode, 1);
    EXPECT_EQ(main_menu->req_row, -1);
    EXPECT_EQ(write(), 3);
    EXPECT_EQ(written(), file);
    // The backup holds the file as it was before the write; here that is the same text, since the
    // round trip changes nothing.
    EXPECT_EQ(read_host(host("tvfcmenu.bak")), file);
}

TEST_F(MenuFileTest, SideTreeAfterSubmenuIsRenumbered) {
    // Menu 3 leads to menu 1, nobody leads to menu 2: main 3, side 2, written side first.
    int16_t side = -1;
    EXPECT_EQ(read(kHeader + " 1 \"Games\" \"Games Menu\" A 4 A 5\r\n"
                             " 2 \"Kept out\" NULL A 3\r\n"
                             " 3 \"Applications Menu\" \"Applications Menu\" A 1 M 1 A 2\r\n",
                   &side),
              3);
    EXPECT_EQ(side, 2);
    EXPECT_EQ(write(), 3);
    // Numbers follow the writing order, so Games moves from 1 to 2 and the reference M 1 in the
    // main menu must become M 2.
    EXPECT_EQ(written(), kHeader +
                             " 1 \"Kept out\" NULL A 3\r\n"
                             " 2 \"Games\" \"Games Menu\" A 4 A 5\r\n"
                             " 3 \"Applications Menu\" \"Applications Menu\" A 1 M 2 A 2\r\n");
}

TEST_F(MenuFileTest, HeaderOnlyAndMissing) {
    int16_t side = -1;
    // A file with no menus is no error: the result is 0, both roots stay null, and writing them
    // gives the bare header. A file that cannot be opened gives -1 and a report.
    EXPECT_EQ(read(kHeader, &side), 0);
    EXPECT_EQ(side, 0);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(written(), kHeader);
    EXPECT_EQ(read_menu_file("C:\\none.lst", &side), -1);
    EXPECT_EQ(reports(),
              std::vector<std::string>{"Unable to open menu file:\nC:\\none.lst: <sys>"});
}

TEST_F(MenuFileTest, BadLinesAndEntries) {
    const std::string file = kHeader +
                             " 1 \"One\" \"T\" A 9 A 1 x A 2 M 1 M 7\r\n" // 9 unknown, own number
                             " 3 \"Wrong number\" \"T\"\r\n"
                             " 3 \"Three\" \"T\" M 2 M 1 M 1 A\r\n"
                             " 4 \"Four\" \"T\" M 1 A 3\r\n"
                             " 5 \"no title\r\n";
    int16_t side = -1;
    EXPECT_EQ(read(file, &side), 5);
    // The stray x in menu 1 is skipped without a report, and so is the last A of menu 3, which has
    // no number. The line numbered 3 in second place is dropped with two reports, which is why M 2
    // is undefined later. Menu 3 takes menu 1 with its first M 1, so its second M 1 and the one in
    // menu 4 are both refused.
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "Menu application 9 not defined\n",
                             "Sub menu 1 not defined\n",
                             "Sub menu 7 not defined\n",
                             "Error reading menus:\nid 3 should be 2",
                             "Error reading application menu 2\n",
                             "Sub menu 2 not defined\n",
                             "Sub menu 1 referenced more than once\n", // one owner
                             "Sub menu 1 referenced more than once\n",
                             "Error reading application menu 5\n",
                         }));
    EXPECT_EQ(menu_get(2), nullptr);
    EXPECT_EQ(menu_get(5), nullptr);
    EXPECT_EQ(describe(menu_get(1)), "One|T 8:A1:1:187 8:A2:2:187 16:Exit to Main Menu:1000:186");
    EXPECT_EQ(describe(menu_get(3)), "Three|T 2:One:1:189 16:Exit to Main Menu:1000:186");
    // Menu 4 is not led to either; the lower number is taken.
    EXPECT_EQ(side, 3); // menu 1 is led to, 2 is missing, 3 is not led to
    // The read returned 5 but menu 5 does not exist, so read() stored a null main menu. Menu 4 is
    // set by hand for TearDown.
    main_menu = menu_get(4);
}

TEST_F(MenuFileTest, WritePostOrderAndDropsEmptySubmenus) {
    main_menu = menu_create("Applications Menu", "Applications Menu", 255, 255, 0, 3, 1);
    Menu* sub = menu_create("Other Applications", "Other Applications", 255, 255, 0, 3, 1);
    Menu* empty = menu_create("Empty", "Empty", 255, 255, 0, 3, 1);
    ASSERT_EQ(menu_add_item(main_menu, "A1", 99, 1, APPLICATION, menu_app_data(1), 0, 187), 0);
    ASSERT_EQ(menu_add_item(main_menu, "Empty", 99, 0, SUBMENU, empty, 0, 189), 0);
    ASSERT_EQ(menu_add_item(main_menu, "Other Applications", 99, 0, SUBMENU, sub, 0, 189), 0);
    ASSERT_EQ(menu_add_item(main_menu, "Gone", 99, 0, SUBMENU, nullptr, 0, 189), 0);
    ASSERT_EQ(menu_add_item(empty, "Exit to Main Menu", 99, 1000, RETURN, nullptr, 0, 186), 0);
    ASSERT_EQ(menu_add_item(sub, "A2", 99, 2, APPLICATION, menu_app_data(2), 0, 187), 0);
    ASSERT_EQ(menu_add_item(sub, "A3", 99, 3, APPLICATION, menu_app_data(3), 0, 187), 0);
    // Empty holds nothing but its exit item and Gone has no menu behind it, so neither is written
    // and two menus remain. Other Applications comes first because a submenu is numbered before
    // the menu that leads to it.
    EXPECT_EQ(write(), 2);
    EXPECT_EQ(written(), kHeader + " 1 \"Other Applications\" \"Other Applications\" A 2 A 3\r\n"
                                   " 2 \"Applications Menu\" \"Applications Menu\" A 1 M 1\r\n");
    // The write takes the dropped entries out of the menu in memory too: of four items, A1 and
    // Other Applications are left.
    EXPECT_EQ(main_menu->item_count, 2);
    EXPECT_TRUE(reports().empty());
}

TEST_F(MenuFileTest, WriteReportsInvalidItems) {
    main_menu = menu_create("M", "T", 255, 255, 0, 3, 1);
    ASSERT_EQ(menu_add_item(main_menu, "Back", 99, 1000, RETURN, nullptr, 0, 186), 0);
    ASSERT_EQ(menu_add_item(main_menu, "Do", 99, 0, ACTION, nullptr, 0, 0), 0);
    // Bad items are reported and passed over; the menu itself still counts as written.
    EXPECT_EQ(write(), 1);
    EXPECT_EQ(reports(),
              (std::vector<std::string>{"Invalid menu entry ( type RETURN )\nnamed \"Back\"",
                                        "Invalid menu entry type 4"}));
}

TEST_F(MenuFileTest, ManyEntriesKeepFileOrder) {
    std::string line = " 1 \"Big\" \"Big\"";
    for (int i = 0; i < 120; ++i)
        line += " A " + std::to_string(i % 5 + 1);
    int16_t side = -1;
    EXPECT_EQ(read(kHeader + line + "\r\n", &side), 1);
    ASSERT_EQ(main_menu->item_count, 121);
    int n = 0;
    // Stops before the last item, the added exit, which is the 121st. Entry 0 is application 1,
    // entry 4 is application 5, and entry 5 starts again at 1.
    for (const MenuItem* it = main_menu->first; it->next; it = it->next, ++n)
        EXPECT_EQ(it->value, n % 5 + 1) << n;
    EXPECT_EQ(main_menu->last->type, RETURN);
    EXPECT_EQ(write(), 1);
    EXPECT_EQ(written(), kHeader + line + "\r\n");
}

TEST_F(MenuFileTest, OutOfMemoryForCountsAndMenus) {
    const std::string file = kHeader + " 1 \"a\" \"b\" A 1\r\n 2 \"c\" \"d\" M 1\r\n";
    write_host(host("tvfcmenu.lst"), file);
    pc_clock_set({1994, 3, 1, 0, 12, 0, 0, 0});
    int fatal_ends = 0;
    for (long n = 1; n <= 30; ++n) {
        menus_free_all(nullptr, nullptr);
        reports().clear();
        int16_t side = 0;
        // No read returns 99, so a value left over from a read that never finished cannot pass for
        // a result.
        int16_t rc = 99;
        // Makes the n-th allocation from here fail; 0 switches this off again before the checks.
        far_fail_at(n);
        const uint32_t before = bios_tick_count();
        const int status = ends_program([&] { rc = read_menu_file("C:\\tvfcmenu.lst", &side); });
        far_fail_at(0);
        if (status >= 0) { // no memory for a menu: reported, five seconds, status 1
            ++fatal_ends;
            EXPECT_EQ(status, 1) << n;
            // The PC timer ticks about 18.2 times a second, so five seconds are 91 ticks.
            EXPECT_EQ(bios_tick_count() - before, 91u) << n;
            ASSERT_FALSE(reports().empty());
            EXPECT_EQ(reports().back(), "Fatal error: not enough memory for menus");
            continue;
        }
        EXPECT_TRUE(rc >= -2 && rc <= 2) << n;
        if (rc == -2) {
            EXPECT_EQ(reports().back(), "Out of memory reading Applications Menu");
        }
    }
    // Without this the loop would pass even if no round had reached the fatal branch.
    EXPECT_GT(fatal_ends, 0);
}

// Memory that runs out for an item (or for the reference counts) leaves the file unreadable:
// a read that ends as whole holds every item, so what is written back loses nothing.
TEST_F(MenuFileTest, OutOfMemoryForAnItemLeavesTheFileUnreadable) {
    const std::string file = kHeader + " 1 \"Games\" \"Games Menu\" A 4 A 5\r\n" +
                             " 2 \"Main\" \"Main\" A 1 M 1 A 2\r\n";
    write_host(host("tvfcmenu.lst"), file);
    pc_clock_set({1994, 3, 1, 0, 12, 0, 0, 0}); // the five seconds of a fatal end pass at once
    int16_t side = 0;
    far_fail_at(0);
    const long start = far_alloc_count();
    ASSERT_EQ(read_menu_file("C:\\tvfcmenu.lst", &side), 2);
    ASSERT_TRUE(menu_get(1) && menu_get(2));
    // A read without failures counts the allocations it needs, so the loop below fails each of
    // them once.
    const long needed = far_alloc_count() - start;
    const std::string whole = describe(menu_get(2)) + " / " + describe(menu_get(1));
    int unreadable = 0;
    for (long n = 1; n <= needed; ++n) {
        menus_free_all(nullptr, nullptr);
        reports().clear();
        // The state outlasts a read, so a round that follows an unreadable one must start from
        // whole.
        list_set_read_state(LIST_READ_WHOLE);
        int16_t rc = 99;
        far_fail_at(n);
        const int status = ends_program([&] { rc = read_menu_file("C:\\tvfcmenu.lst", &side); });
        far_fail_at(0);
        if (status >= 0) continue; // no memory for a menu itself: the program ends
        if (list_read_state() == LIST_READ_UNREADABLE) { // the table or an item could not grow
            ++unreadable;
            if (rc == -2) {
                ASSERT_FALSE(reports().empty()) << n;
                EXPECT_EQ(reports().back(), "Out of memory reading Applications Menu") << n;
            }
            continue;
        }
        // The program did not end and the list counts as whole, so the menus must match the
        // undisturbed read in full.
        ASSERT_EQ(rc, 2) << n;
        ASSERT_TRUE(menu_get(1) && menu_get(2)) << n;
        EXPECT_EQ(describe(menu_get(2)) + " / " + describe(menu_get(1)), whole) << n;
    }
    EXPECT_GT(unreadable, 0);
}
} // namespace

namespace {
TEST_F(MenuFileTest, FullDiskKeepsTheOldFile) {
    const std::string old = kHeader + " 1 \"Old\" \"Old\" A 1\r\n";
    write_host(host("tvfcmenu.lst"), old);
    main_menu = menu_create("Main", "Main", 255, 255, 0, 3, 1);
    ASSERT_EQ(menu_add_item(main_menu, "A1", 99, 1, APPLICATION, menu_app_data(1), 0, 187), 0);
    // Drive 3 is C:. The free space is exactly the header's size, so the header fits and the first
    // menu line does not.
    plat_set_drive_space(3, static_cast<long long>(kHeader.size()));
    EXPECT_EQ(write(), -1);
    plat_set_drive_space(3, -1);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back(), "Error writing execute menu 1,\ncalled \"Main\"");
    EXPECT_EQ(written(), old);
    // A failed write may leave neither a backup nor a half-written file beside the old list.
    EXPECT_FALSE(std::filesystem::exists(host("tvfcmenu.bak")));
    EXPECT_FALSE(std::filesystem::exists(host("tvfcmenu.$$$")));
}

// A chain of sub-menus as deep as a file can make is written and released without recursion.
TEST_F(MenuFileTest, DeepNestingIsWrittenAndFreed) {
    constexpr int kDepth = INT16_MAX; // as many menus as the file can number
    std::string file = kHeader + " 1 \"M1\" NULL A 1\r\n";
    // The counter is an int because it must go one past INT16_MAX to end the loop.
    for (int i = 2; i <= kDepth; ++i) {
        std::string n = std::to_string(i);
        // Each menu leads to the one before it, so the submenu-first order gives back the same
        // numbers and the same text.
        file.append(" ").append(n).append(" \"M").append(n).append("\" NULL M ");
        file.append(std::to_string(i - 1)).append("\r\n");
    }
    write_host(host("tvfcmenu.lst"), file);
    int16_t side = -1;
    ASSERT_EQ(read_menu_file("C:\\tvfcmenu.lst", &side), kDepth);
    // Storing the top of the chain lets TearDown release all 32767 menus, which is the other half
    // of this test.
    main_menu = menu_get(kDepth);
    EXPECT_EQ(write(), kDepth);
    EXPECT_EQ(written(), file);
}
} // namespace
