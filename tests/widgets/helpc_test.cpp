// The help compiler as a program: source in, help file out, and back with --dump.
#include "widgets/helpfile.h"

#include "platform/heap.h"
#include "support/program_run.h"
#include "widgets/widgets_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Outcome = test_support::ProgramRun;

class HelpcTest : public WidgetTest {
  protected:
    // The tests read the compiled file in their own process through help_open. Closing here also
    // covers a test that stopped at an ASSERT with the file still open.
    void TearDown() override {
        help_close();
        WidgetTest::TearDown();
    }
    // Runs the built program as a separate process, so exit status, output and error text are
    // checked as a user would get them.
    Outcome helpc(const std::vector<std::string>& args) {
        test_support::ProgramCall c;
        c.program = test_support::built_program("helpc");
        c.args = args;
        c.clean_env = false;
        c.scratch = host("");
        return test_support::program_run(c);
    }
    // The source name is fixed because error messages repeat its path, and each call writes to the
    // same output file. That lets a test see whether a failed run touched the earlier output.
    Outcome compile(const std::string& source) {
        write_host(host("help.src"), source);
        return helpc({host("help.src"), host("tvfchelp.msg")});
    }
    // help_read hands over a block that the caller must release with far_free, so the text is
    // copied first. "<null>" keeps a topic that is absent apart from one that is present but
    // empty, as topics 2 and 12 are below.
    std::string topic(int16_t t) {
        char* text = help_read(t);
        if (!text) return "<null>";
        std::string s(text);
        far_free(text);
        return s;
    }
};

// Everything the source can say: banner, comments, escapes, blank lines, a final newline,
// a text line that looks like a heading, an empty topic.
const char* const SOURCE = "banner Ferncast help\\x0D\\x0A\n"
                           "# comments come before the first topic\n"
                           "== 1\n"
                           "The first topic.\n"
                           "\n"
                           "A back\\\\slash and a tab\there.\n"
                           "== 9\n"
                           "\\x3D= not a heading\n"
                           "Control \\x01 byte and \\x7F.\n"
                           "\n"
                           "== 12\n"
                           "== 242\n"
                           "Last topic.\n";

TEST_F(HelpcTest, CompiledFileReadsBackAndDumpsToTheSameBytes) {
    Outcome r = compile(SOURCE);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = read_host(host("tvfchelp.msg"));
    // The 13 characters of the banner, CR, LF and the end byte 1Ah make 16. The source does not
    // contain the 1Ah; the compiler adds it.
    ASSERT_EQ(bytes.substr(0, 16), std::string("Ferncast help\r\n\x1a"));

    ASSERT_EQ(help_open("C:\\TVFCHELP.MSG"), 0);
    // The line break in front of the next heading is not part of the text. Topic 1 thus ends
    // without one, while topic 9, which has a blank line before "== 12", keeps exactly one.
    EXPECT_EQ(topic(1), "The first topic.\n\nA back\\slash and a tab\there.");
    EXPECT_EQ(topic(9), "== not a heading\nControl \x01 byte and \x7f.\n");
    EXPECT_EQ(topic(12), "");
    EXPECT_EQ(topic(242), "Last topic.");
    EXPECT_EQ(topic(2), "<null>");
    help_close();

    Outcome d = helpc({"--dump", host("tvfchelp.msg")});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.err, "");
    // Comments are not stored in the help file, so they are the one thing the dump cannot give
    // back. The rest must match to the letter, including the \x3D that keeps a text line from
    // being read as a heading.
    std::string without_comment = SOURCE;
    without_comment.erase(without_comment.find("# comments"),
                          std::string("# comments come before the first topic\n").size());
    EXPECT_EQ(d.out, without_comment);

    Outcome again = compile(d.out);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_host(host("tvfchelp.msg")), bytes);
}

TEST_F(HelpcTest, RefusesBadSourcesNamingFileAndLine) {
    const std::string big(2001, 'x');
    struct Case {
        std::string source;
        std::string message; // after "helpc: <path>:"
    };
    const Case cases[] = {
        {"== 1\nok\n== 243\n", "3: topic 243 is outside 1..242"},
        {"== 0\n", "1: topic 0 is outside 1..242"},
        {"== 1\nok\n== 5\n" + big + "\n== 6\n", "3: topic 5 has 2001 bytes of text, at most 2000"},
        {"== 4\n== 4\n", "2: topic 4 is given twice"},
        {"text first\n== 1\n", "1: text before the first topic heading \"== N\""},
        {"== 1\nbad \\q escape\n", "2: bad escape (use \\\\ or \\xHH)"},
        {"== one\n", "1: a topic heading is \"== N\" with a number N"},
        {"banner with \\x1A inside\n", "1: the banner cannot hold the byte 26 (Ctrl+Z)"},
    };
    for (const Case& c : cases) {
        // The old content is put back before each case, so the last check proves that a refused
        // source neither empties nor replaces an existing output file.
        write_host(host("tvfchelp.msg"), "old file");
        Outcome r = compile(c.source);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "helpc: " + host("help.src") + ":" + c.message + "\n");
        EXPECT_EQ(read_host(host("tvfchelp.msg")), "old file") << "output left alone";
    }
}

// The largest text that is accepted. The source line is 2001 bytes long with its line break, which
// shows that the final break does not count towards the limit.
TEST_F(HelpcTest, TopicOf2000BytesIsTaken) {
    Outcome r = compile("== 7\n" + std::string(2000, 'y') + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(help_open("C:\\tvfchelp.msg"), 0);
    EXPECT_EQ(topic(7), std::string(2000, 'y'));
}

TEST_F(HelpcTest, DumpOfAFileInAnotherLayoutSaysSo) {
    ASSERT_EQ(compile("== 3\nthree\n").status, 0);
    std::string bytes = read_host(host("tvfchelp.msg"));
    // Extra bytes at the end leave the topics readable, so the dump still succeeds and only warns
    // on the error stream. The banner it prints is the one helpc puts in when the source has none.
    write_host(host("tvfchelp.msg"), bytes + "trailing bytes");
    Outcome d = helpc({"--dump", host("tvfchelp.msg")});
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.out, "banner Ferncast DOS Tovanel Help File, Version 1\\x0D\\x0A\n== 3\nthree\n");
    EXPECT_NE(d.err.find("not in the layout helpc writes"), std::string::npos) << d.err;

    // Without the 1Ah that ends the banner there is no way to find the index, so this is an error
    // with no output, unlike the case above.
    write_host(host("bad.msg"), "no banner end");
    Outcome bad = helpc({"--dump", host("bad.msg")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
}

TEST_F(HelpcTest, SaysHowToUseIt) {
    Outcome h = helpc({"--help"});
    EXPECT_EQ(h.status, 0);
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the usage line.
    EXPECT_EQ(h.out.rfind("Usage: helpc SOURCE OUTPUT\n", 0), 0u) << h.out;
    for (const char* alias : {"-h", "-?", "/?"}) {
        Outcome a = helpc({alias});
        EXPECT_EQ(a.status, 0) << alias;
        EXPECT_EQ(a.out, h.out) << alias;
    }
    Outcome v = helpc({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "helpc (Tovanel for Linux) " TVFC_VERSION "\n");
    // A wrong call gives status 2 and the usage on the error stream, which sets it apart from a
    // bad source with status 1 and from --help, which prints to the normal output.
    Outcome bad = helpc({"only-one"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("Usage: helpc", 0), 0u);
}

} // namespace
