/*
 * Tests the reader and writer of the learned-application list through files on drive C:. The
 * fixture puts raw text into tvfctch.lst, reads it into a linked list and frees that list at
 * teardown; written() fetches the bytes left on the drive after a write. Bad lines, a drive fault,
 * failed allocations and a full disk are provoked on purpose, and the tests then check which
 * records survive and which reports were made.
 */
#include "data/learned.h"

#include "data/test_support.h"
#include "platform/dos/dos_seams.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"

#include <filesystem>

namespace {
const std::string kHeader = "Ferncast DOS Tovanel Learned Application File, Version 1\r\n";

class LearnedTest : public DataTest {
  protected:
    // The list that teardown frees. Tests that keep a list in a local variable must free it
    // themselves.
    LearnedApp* head = nullptr;
    // head is still null in tests that read nothing, so learned_free_list has to accept an empty
    // list.
    void TearDown() override {
        learned_free_list(head);
        DataTest::TearDown();
    }
    // Replaces head without freeing what it held, so a second call is for tests whose earlier read
    // gave null.
    LearnedApp* read(const std::string& body) {
        write_host(host("tvfctch.lst"), body);
        head = read_learned_file("C:\\tvfctch.lst");
        return head;
    }
    std::string written() { return read_host(host("tvfctch.lst")); }
};

// A record without a title shows up as the text NULL, which keeps its place in the comparison.
std::vector<std::string> names(const LearnedApp* a) {
    std::vector<std::string> out;
    for (; a; a = a->next)
        out.push_back(a->name ? a->name : "NULL");
    return out;
}

TEST_F(LearnedTest, NewRecordDefaults) {
    LearnedApp* a = learned_new();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_EQ(a->pause, 0);
    EXPECT_EQ(a->memory, 640);
    EXPECT_EQ(a->min_size, 0);
    EXPECT_EQ(a->max_size, 6000);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->found_dirs[0], nullptr);
    EXPECT_EQ(learned_free(a), 0);
    EXPECT_EQ(learned_free(nullptr), -1);
    far_fail_at(1);
    EXPECT_EQ(learned_new(), nullptr);
}

// The pause words TRUE, f and True come back as T, F and T, and an empty title becomes a null name
// that is written as NULL. A second read of the written file would therefore give the same
// records.
TEST_F(LearnedTest, RoundTripNormalisesPauseAndEmptyTitle) {
    read(kHeader + " \"My Editor\" \"ME.EXE\" TRUE 512 10 90\r\n"
                   " \"\" \"TOOL\" f 640 0 6000\r\n"
                   " NULL \"X.COM\" True 48 1 2\r\n");
    ASSERT_EQ(names(head), (std::vector<std::string>{"My Editor", "NULL", "NULL"}));
    EXPECT_EQ(head->pause, 1);
    EXPECT_EQ(head->memory, 512);
    EXPECT_EQ(head->min_size, 10);
    EXPECT_EQ(head->max_size, 90);
    EXPECT_STREQ(head->next->program, "TOOL");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(write_learned_file("C:\\tvfctch.lst", head), 3);
    EXPECT_EQ(written(), kHeader + " \"My Editor\" \"ME.EXE\" T 512 10 90\r\n"
                                   " NULL \"TOOL\" F 640 0 6000\r\n"
                                   " NULL \"X.COM\" T 48 1 2\r\n");
    // The writer moved the previous file to the .bak name. Comparing its header is enough to show
    // that a list file landed there.
    EXPECT_EQ(read_host(host("tvfctch.bak")).substr(0, kHeader.size()), kHeader);
}

TEST_F(LearnedTest, BadLinesReportedWithLineNumberAndSkipped) {
    read(kHeader + " \"A\" \"A.EXE\" T 640 0 10\r\n"
                   " \"B\" \"B.EXE\"\r\n"
                   "\r\n"
                   " \"C\" NOPE\r\n"
                   " \"D\" \"D.EXE\" T\r\n"
                   " \"E\" \"E.EXE\" T 640\r\n"
                   " \"F\" \"F.EXE\" T 640 0\r\n"
                   " \"G\" \"G.EXE\" T 640 0 10");
    EXPECT_EQ(names(head), std::vector<std::string>{"A"});
    EXPECT_EQ(reports(),
              (std::vector<std::string>{
                  "\n\nError reading teach line 3:\nUnable to read pause value",
                  "\n\nError reading teach line 4:\nUnable to read teach application name",
                  "\n\nError reading teach line 5:\nUnable to read teach exe file name",
                  "\n\nError reading teach line 6:\nUnable to read maximum memory",
                  "\n\nError reading teach line 7:\nUnable to read mimimum file size",
                  "\n\nError reading teach line 8:\nUnable to read maximum file size",
                  "\n\nError reading teach line 9:\nUnable to read maximum file size",
              }));
}

TEST_F(LearnedTest, ReadErrorKeepsRecordsReadSoFar) {
    std::string file = kHeader;
    for (int i = 1; i <= 300; ++i)
        file += " \"App " + std::to_string(i) + "\" \"A.EXE\" T 640 0 10\r\n";
    write_host(host("tvfctch.lst"), file);
    plat_set_drive_fault(3, FAULT_NOT_READY, 3);
    head = read_learned_file("C:\\tvfctch.lst");
    plat_clear_faults();
    std::size_t kept = names(head).size();
    // Both bounds matter: they show that the fault struck in the middle of the file, neither
    // before the first records nor after the end.
    ASSERT_GT(kept, 1u);
    ASSERT_LT(kept, 300u);
    EXPECT_EQ(names(head).back(), "App " + std::to_string(kept));
    // The failing line is the one after the last record kept (the header is line 1).
    EXPECT_EQ(reports(), std::vector<std::string>{"\n\nError reading teach line " +
                                                  std::to_string(kept + 2) + ":\nFile read error"});
}

TEST_F(LearnedTest, HeaderOnlyMissingAndWrongHeader) {
    // A valid empty list and a failed read both return null; the presence of a report is what
    // tells them apart.
    EXPECT_EQ(read(kHeader), nullptr);
    EXPECT_TRUE(reports().empty());
    // Zero is the number of records written, not an error. The file then holds just the header.
    EXPECT_EQ(write_learned_file("C:\\tvfctch.lst", nullptr), 0);
    EXPECT_EQ(written(), kHeader);
    EXPECT_EQ(read_learned_file("C:\\nothere.lst"), nullptr);
    EXPECT_EQ(reports(),
              std::vector<std::string>{"Unable to open teach file:\nC:\\nothere.lst: <sys>"});
    reports().clear();
    EXPECT_EQ(read("Ferncast DOS Tovanel Application File, Version 1\r\n"), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    // The first 33 characters are the message up to and including its line break; the quoted
    // headers after it are not compared here.
    EXPECT_EQ(reports()[0].substr(0, 33), "Invalid teach file header string\n");
    EXPECT_EQ(write_learned_file("C:\\NO\\tvfctch.lst", nullptr), -1);
    EXPECT_EQ(reports().back(),
              "Unable to open teach file for storing:\nC:\\NO\\tvfctch.lst: <sys>");
}

TEST_F(LearnedTest, OutOfMemorySkipsLineWithoutLeak) {
    write_host(host("tvfctch.lst"),
               kHeader + " \"A\" \"A.EXE\" T 640 0 10\r\n \"B\" \"B\" F 1 2 3\r\n");
    // Makes a different allocation fail in each round. The failure is switched off before the list
    // is examined and freed, so it cannot spill into the next step.
    for (long n = 1; n <= 12; ++n) {
        reports().clear();
        far_fail_at(n);
        LearnedApp* list = read_learned_file("C:\\tvfctch.lst");
        far_fail_at(0);
        EXPECT_LE(names(list).size(), 2u) << n;
        learned_free_list(list);
    }
    // The record itself failing: code 2.
    reports().clear();
    far_fail_at(1);
    LearnedApp* list = read_learned_file("C:\\tvfctch.lst");
    far_fail_at(0);
    EXPECT_EQ(names(list), std::vector<std::string>{"B"});
    learned_free_list(list);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "\n\nError reading teach line 2:\nOut of memory for teach list"});
}
} // namespace

namespace {
TEST_F(LearnedTest, FullDiskKeepsTheOldFile) {
    const std::string file = kHeader + " \"A\" \"A.EXE\" T 640 0 10\r\n \"B\" \"B\" F 1 2 3\r\n";
    read(file);
    // Leaves room for exactly the header, so the write breaks on record A, the one named in the
    // report. The old content must survive and the partial tvfctch.$$$ must be gone.
    plat_set_drive_space(3, static_cast<long long>(kHeader.size()));
    EXPECT_EQ(write_learned_file("C:\\tvfctch.lst", head), -1);
    plat_set_drive_space(3, -1);
    EXPECT_EQ(written(), file);
    EXPECT_FALSE(std::filesystem::exists(host("tvfctch.$$$")));
    EXPECT_EQ(reports(),
              (std::vector<std::string>{
                  "\nError writing taught application\ncalled \"A\"\nfile name \"A.EXE\""}));
}

// Sizes and memory from 32768 to 65535 are read, so they are written so that they read back.
TEST_F(LearnedTest, UnsignedValuesRoundTrip) {
    // 32768 and 65535 do not fit a signed 16-bit integer. Printed as signed they would come out as
    // -32768 and -1, and the comparison with the original text would fail.
    const std::string file = kHeader + " \"Big\" \"BIG.EXE\" F 65535 32768 65535\r\n";
    read(file);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->min_size, 32768);
    EXPECT_EQ(head->max_size, 65535);
    EXPECT_EQ(write_learned_file("C:\\tvfctch.lst", head), 1);
    EXPECT_EQ(written(), file);
}
} // namespace
