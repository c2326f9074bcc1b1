// The search data in-process: program kinds, the have index and the memory failures.
#include "data/registry.h"
#include "platform/heap.h"
#include "search/drive_scan.h"
#include "search/search_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ProgramKind, ComparesTheLastFourCharactersWithoutCase) {
    struct Case {
        const char* name;
        int16_t kind;
    };
    const Case cases[] = {
        {"WP.EXE", PROGRAM_KIND_EXE},       {"wp.Exe", PROGRAM_KIND_EXE},
        {".exe", PROGRAM_KIND_EXE},         {"A.COM", PROGRAM_KIND_COM},
        {"GO.BAT", PROGRAM_KIND_OTHER},     {"A.EX", PROGRAM_KIND_OTHER},
        {"EXE", PROGRAM_KIND_OTHER},        {"WP", PROGRAM_KIND_OTHER},
        {"WP.EXE.BAK", PROGRAM_KIND_OTHER}, {nullptr, PROGRAM_KIND_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program_kind(c.name), c.kind) << (c.name ? c.name : "null");
    EXPECT_EQ(bucket_key("WP.EXE"), 'w');
    EXPECT_EQ(bucket_key("wp.exe"), 'w');
    EXPECT_EQ(bucket_key("1DIR.COM"), '1');
    EXPECT_EQ(bucket_key("\x81"
                         "X.EXE"),
              0x81);
}

void list_app(int16_t id, const char* program, const char* drive, const char* dir) {
    ASSERT_GE(app_slot(id), 0);
    AppRecord* a = app_get(id);
    a->id = id;
    a->name = far_copy("App");
    a->program = program ? far_copy(program) : nullptr;
    a->drive = far_copy(drive);
    a->directory = far_copy(dir);
    a->memory = 640;
    if (app_count < id) app_count = id;
}

class HaveIndex : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HaveIndex, MarksOnlyTheSameProgramInTheSameDirectory) {
    EXPECT_EXIT(
        {
            list_app(1, "WP.EXE", "c:", "\\WP51\\");
            list_app(2, nullptr, "c:", "\\NONE\\");
            list_app(3, "GO.BAT", "D:", "\\BAT\\");
            build_search_data(false, true);
            bool ok = old_count() == 3 && have_mark("wp.exe", 0, "c:\\OLD\\") == 0 &&
                      have_mark("WP.EXE", 1, "c:\\WP51\\") == 0 && !have_flag(1) &&
                      have_mark("wp.exe", 0, "C:\\wp51\\") == 1 && have_flag(1) &&
                      have_mark("go.bat", 2, "d:\\BAT\\") == 1 && have_flag(3) &&
                      have_mark("", 2, "c:\\NONE\\") == 0 && !have_flag(2);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HaveIndex, NoMemoryForTheHaveFlagsEndsWithStatus244) {
    EXPECT_EXIT(
        {
            far_fail_at(1);
            build_search_data(false, true);
        },
        ::testing::ExitedWithCode(244), "^out of memory building search data\n$");
}

TEST_F(HaveIndex, NoMemoryForTheHaveIndexIsReportedAndTheSearchGoesOn) {
    EXPECT_EXIT(
        {
            list_app(1, "WP.EXE", "c:", "\\WP51\\");
            far_fail_at(2);
            int16_t rc = build_search_data(false, true);
            far_fail_at(0);
            bool ok = rc == -3 && have_mark("WP.EXE", 0, "c:\\WP51\\") == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^out of memory in have list build\n$");
}

} // namespace
