/*
 * Builds small help files in memory, writes them to the host directory behind the emulated C:
 * drive and checks what the help reader makes of them. An image is a banner ended by Ctrl+Z, an
 * index of 32-bit file offsets, then one record per topic. Tests install an image, open it by its
 * DOS path and read topics as strings, where a failure shows up as its error number. The open file
 * is state shared between calls, so each test's teardown closes it.
 */
#include "widgets/helpfile.h"

#include "data/config.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "widgets/widgets_support.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// Stores v low byte first over bytes that already exist; the string must reach at least at + 4,
// since nothing is appended.
void put32(std::string& s, std::size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// A help file in the usual layout; tests then bend single bytes of it.
struct HelpImage {
    std::string bytes;
    std::size_t index = 0;
    std::map<int, std::size_t> record; // topic -> record offset

    // Topics count from 1, and 4 * topic must not exceed HELP_INDEX_SIZE, or the entry would land
    // outside the index.
    explicit HelpImage(const std::map<int, std::string>& topics,
                       const std::string& banner = "Help text\r\n") {
        bytes = banner + '\x1a';
        index = bytes.size();
        bytes.append(HELP_INDEX_SIZE, '\0');
        for (const auto& [topic, text] : topics) {
            std::size_t at = bytes.size();
            record[topic] = at;
            // Topic 5 has its entry at index + 16. Topics not given keep offset 0, which reads
            // back as error 1002.
            put32(bytes, index + 4 * static_cast<std::size_t>(topic - 1),
                  static_cast<uint32_t>(at));
            bytes.append(8, '\0');
            // The 8-byte header repeats the record's own offset, then the topic and the text
            // length, 16 bits each, low byte first; the reader can thus check a record against its
            // index entry.
            put32(bytes, at, static_cast<uint32_t>(at));
            bytes[at + 4] = static_cast<char>(topic & 0xFF);
            bytes[at + 5] = static_cast<char>(topic >> 8);
            bytes[at + 6] = static_cast<char>(text.size() & 0xFF);
            bytes[at + 7] = static_cast<char>(text.size() >> 8);
            bytes += text;
        }
    }
};

class HelpFileTest : public WidgetTest {
  protected:
    void TearDown() override {
        // The result is ignored because a test may have closed the file already, or never opened
        // one.
        help_close();
        WidgetTest::TearDown();
    }
    void install(const std::string& bytes, const char* name = "tvfchelp.msg") {
        write_host(host(name), bytes);
    }
    // help_read as a string; "<null>" and the error when it fails.
    std::string read(int16_t topic) {
        // The text belongs to the caller, so it is copied before being freed.
        char* text = help_read(topic);
        if (!text) return "<null " + std::to_string(help_last_error()) + ">";
        std::string s(text);
        far_free(text);
        return s;
    }
};

TEST_F(HelpFileTest, ReadsTopicsByNumberAndGivesEmptyEntriesAsErrors) {
    install(HelpImage({{1, "First topic"}, {9, "Line one\nLine two"}, {242, "Last"}}).bytes);
    ASSERT_EQ(help_open("C:\\TVFCHELP.MSG"), 0);
    EXPECT_EQ(read(9), "Line one\nLine two");
    EXPECT_EQ(read(1), "First topic");
    EXPECT_EQ(read(242), "Last");
    EXPECT_EQ(read(2), "<null 1002>"); // index entry 0
    EXPECT_EQ(read(0), "<null 1002>");
    EXPECT_EQ(read(243), "<null 1002>");
    EXPECT_EQ(help_close(), 0);
    EXPECT_EQ(read(1), "<null 1004>");
    EXPECT_EQ(help_close(), -1);
    EXPECT_EQ(help_last_error(), HELP_ERR_NOT_OPEN);
}

TEST_F(HelpFileTest, BannerMustEndWithinTheFirst255Bytes) {
    struct Case {
        std::string banner;
        int16_t result;
    };
    const Case cases[] = {
        {std::string(254, 'b'), 0},  // Ctrl+Z is byte 255
        {std::string(255, 'b'), -2}, // Ctrl+Z is byte 256
        {"", 0},                     // the file starts with Ctrl+Z
    };
    for (const Case& c : cases) {
        install(HelpImage({{3, "topic three"}}, c.banner).bytes);
        EXPECT_EQ(help_open("C:\\tvfchelp.msg"), c.result) << c.banner.size();
        if (c.result == 0) {
            EXPECT_EQ(read(3), "topic three");
        } else {
            EXPECT_EQ(help_last_error(), HELP_ERR_FORMAT);
            // The case before left its file open, so 1004 also shows that a refused open drops the
            // earlier file.
            EXPECT_EQ(read(3), "<null 1004>"); // a refused file is not kept
        }
    }
    install("short file, no end mark");
    EXPECT_EQ(help_open("C:\\tvfchelp.msg"), -2);
    EXPECT_EQ(help_open("C:\\NOFILE.MSG"), -1);
    EXPECT_EQ(help_last_error(), HELP_ERR_OPEN);
    EXPECT_EQ(help_open(nullptr), -1);
}

TEST_F(HelpFileTest, RefusesRecordsThatDoNotMatchTheirIndexEntry) {
    const HelpImage good({{5, "five"}, {6, "six"}});
    const std::size_t rec = good.record.at(5);
    struct Case {
        const char* what;
        std::function<void(std::string&)> bend;
    };
    // Each bend damages topic 5 only. 0x07D1 is 2001, one above the longest text accepted, and
    // gives 1002 rather than the 1010 of a text cut short.
    const Case cases[] = {
        {"record names another offset",
         [&](std::string& b) { put32(b, rec, static_cast<uint32_t>(rec + 1)); }},
        {"record names another topic", [&](std::string& b) { b[rec + 4] = 6; }},
        {"length 2001", [&](std::string& b) { b[rec + 6] = char(0xD1), b[rec + 7] = 0x07; }},
        {"index entry past the end", [&](std::string& b) { put32(b, good.index + 16, 1u << 20); }},
    };
    for (const Case& c : cases) {
        std::string bytes = good.bytes;
        c.bend(bytes);
        install(bytes);
        // Opening succeeds although a record is bad: the mismatch shows only when that topic is
        // read.
        ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
        EXPECT_EQ(read(5), "<null 1002>") << c.what;
        EXPECT_EQ(read(6), "six") << c.what;
    }
}

TEST_F(HelpFileTest, TextOf2000BytesIsReadAndAShortTextIsAnError) {
    std::string big(2000, 'x');
    HelpImage img({{7, big}, {8, "eight"}});
    install(img.bytes);
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(read(7), big);

    // The last record claims more text than the file holds.
    HelpImage cut({{7, "seven"}, {8, "eight"}});
    // Three of the five bytes of "eight" remain, while the header still says 5.
    cut.bytes.resize(cut.bytes.size() - 2);
    install(cut.bytes);
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(read(8), "<null 1010>");
    EXPECT_EQ(read(7), "seven");
}

TEST_F(HelpFileTest, NoMemoryForTheTextIsError1020) {
    install(HelpImage({{4, "four"}}).bytes);
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    // Set after the open, so that the allocation that fails is the one made by the read.
    far_fail_at(1);
    EXPECT_EQ(read(4), "<null 1020>");
    far_fail_at(0);
    EXPECT_EQ(read(4), "four");
}

TEST_F(HelpFileTest, DefaultFileComesFromTheProgramDirectoryAndFailureIsReported) {
    install(HelpImage({{2, "two"}}).bytes, "BIN/tvfchelp.msg");
    EXPECT_EQ(config_set_path("C:\\tvfc.cfg"), 0);
    // "C:\BIN\" is 7 characters and the terminator, exactly 8 bytes. The file name is appended
    // directly, so the trailing backslash is needed.
    settings.FC_BIN = static_cast<char*>(far_alloc(8));
    std::snprintf(settings.FC_BIN, 8, "C:\\BIN\\");
    ASSERT_EQ(help_open_default(), 0);
    EXPECT_EQ(read(2), "two");
    EXPECT_TRUE(reports().empty());

    std::snprintf(settings.FC_BIN, 8, "C:\\XX\\");
    EXPECT_EQ(help_open_default(), -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "Unable to open help file C:\\XX\\tvfchelp.msg\nError: <sys>\n\n"
                            "This means there will be no help");

    // A file that opens but has no banner: the reason named is a bad argument, not "no error".
    install("no banner end here", "XX/tvfchelp.msg");
    // Cleared so that the missing file above cannot be the source of the error checked below.
    rt_set_errno(0);
    EXPECT_EQ(help_open_default(), -1);
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_EQ(rt_errno(), RT_EINVAL);
}

} // namespace
