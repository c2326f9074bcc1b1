// The search data in-process: program kinds, the have index and the memory failures.
#include "data/registry.h"
#include "doslib/dosserv.h"
#include "platform/heap.h"
#include "search/drive_scan.h"
#include "search/search_data.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The table covers the edges of the suffix rule: ".exe" is just long enough to match, "EXE" is too
// short, "WP.EXE.BAK" ends in ".BAK", and a null name is accepted as the other kind.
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
    // A first byte above 127 must come back as 0x81 (129), not as the negative number a signed
    // char would give.
    EXPECT_EQ(bucket_key("\x81"
                         "X.EXE"),
              0x81);
}

// Fills one registry record the way a loaded list would, with a null program allowed. app_count
// only ever grows here, to the highest id listed.
void list_app(int16_t id, const char* program, const char* drive, const char* dir) {
    ASSERT_GE(app_slot(id), 0);
    AppRecord* a = app_get(id);
    a->id = id;
    a->name = dup_string("App");
    a->program = program ? dup_string(program) : nullptr;
    a->drive = dup_string(drive);
    a->directory = dup_string(dir);
    a->memory = 640;
    if (app_count < id) app_count = id;
}

using HaveIndex = MachineTest;

TEST_F(HaveIndex, MarksOnlyTheSameProgramInTheSameDirectory) {
    list_app(1, "WP.EXE", "c:", "\\WP51\\");
    list_app(2, nullptr, "c:", "\\NONE\\");
    list_app(3, "GO.BAT", "D:", "\\BAT\\");
    build_search_data(false, true);
    // Record 2 counts as old even though it has no program to match.
    EXPECT_EQ(old_count(), 3);
    // The lookups that must miss come first, so the flag check after them shows that a miss marks
    // nothing.
    EXPECT_EQ(have_mark("wp.exe", 0, "c:\\OLD\\"), 0) << "another directory";
    EXPECT_EQ(have_mark("WP.EXE", 1, "c:\\WP51\\"), 0) << "another kind";
    EXPECT_FALSE(have_flag(1));
    EXPECT_EQ(have_mark("wp.exe", 0, "C:\\wp51\\"), 1) << "case does not count";
    EXPECT_TRUE(have_flag(1));
    EXPECT_EQ(have_mark("go.bat", 2, "d:\\BAT\\"), 1);
    EXPECT_TRUE(have_flag(3));
    // An empty name, with the directory of record 2, must not be taken as equal to that record's
    // null program.
    EXPECT_EQ(have_mark("", 2, "c:\\NONE\\"), 0) << "a record without a program";
    EXPECT_FALSE(have_flag(2));
}

TEST_F(HaveIndex, NoMemoryForTheHaveFlagsEndsWithStatus244) {
    far_fail_at(1);
    ::testing::internal::CaptureStderr();
    // This failure ends the program instead of returning, so the call runs inside ends_program,
    // which hands back the exit status.
    const int status = ends_program([] { build_search_data(false, true); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 244);
    EXPECT_EQ(err, "out of memory building search data\n");
}

TEST_F(HaveIndex, NoMemoryForTheHaveIndexIsReportedAndTheSearchGoesOn) {
    list_app(1, "WP.EXE", "c:", "\\WP51\\");
    // Counting starts after list_app has made its copies: allocation 1 is the have flags, 2 the
    // have index.
    far_fail_at(2);
    ::testing::internal::CaptureStderr();
    int16_t rc = build_search_data(false, true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    far_fail_at(0);
    EXPECT_EQ(rc, -3);
    EXPECT_EQ(err, "out of memory in have list build\n");
    // Record 1 matches in name, kind and directory, yet without the index nothing is found, so the
    // program is treated as not listed.
    EXPECT_EQ(have_mark("WP.EXE", 0, "c:\\WP51\\"), 0);
}

} // namespace
