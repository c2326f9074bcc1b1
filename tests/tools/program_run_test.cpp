// The runner every suite starts programs with: words reach the program as they are, the
// environment is only what the test gives, and the status, output and error text come back apart.
#include "support/program_run.h"

#include <gtest/gtest.h>

namespace {

using namespace test_support;

// The third word after -c becomes the script's $0, so `words` start at $1 and "$@" gives back
// exactly them; without "sh" the first word would be lost as the script's name.
ProgramCall shell(const std::string& script, std::vector<std::string> words = {}) {
    ProgramCall c;
    c.program = "/bin/sh";
    c.args = {"-c", script, "sh"};
    c.args.insert(c.args.end(), words.begin(), words.end());
    return c;
}

TEST(ProgramRunner, WordsStatusOutputAndErrorComeBackUnchanged) {
    Scratch s;
    // printf repeats its format for each word, so a bar closes every one and the empty word shows
    // as two bars in a row.
    ProgramCall c = shell("printf '%s|' \"$@\"; printf 'said\\n' >&2; exit 7",
                          {"a b", "it's", "$HOME", "C:\\*.*", "", "\"q\""});
    c.scratch = s.root();
    const ProgramRun r = program_run(c);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "a b|it's|$HOME|C:\\*.*||\"q\"|");
    EXPECT_EQ(r.err, "said\n");
    EXPECT_TRUE(fs::is_empty(s.root())) << "the caught output is not left behind";
}

TEST(ProgramRunner, EnvironmentFolderKeysAndInput) {
    Scratch s;
    fs::create_directories(s / "c");
    ProgramCall c;
    c.program = "/usr/bin/env";
    c.env = {"TVFC_DRIVE_C=/x y", "PATH=/bin"};
    c.keys = "F1 \"q\"";
    c.dump = s / "dump.txt";
    c.scratch = s.root();
    ProgramRun r = program_run(c);
    EXPECT_EQ(r.status, 0) << r.err;
    // `env` prints what it was started with, so this text also fixes the order: PATH comes first
    // although it was given second.
    EXPECT_EQ(r.out, "PATH=/bin\nTVFC_DRIVE_C=/x y\nTVFC_KEYS=F1 \"q\"\nTVFC_SCREEN_DUMP=" +
                         (s / "dump.txt").string() + "\n");

    // The folder, the name the program is called by, and no input.
    ProgramCall named;
    named.program = "/usr/bin/cat";
    named.name = "Tvfcsrch";
    named.args = {"/proc/self/cmdline", "-"};
    named.cwd = s / "c";
    r = program_run(named);
    // The words in cmdline are each ended by a NUL, so the length must be given or the string
    // would stop at the first one: 9 + 19 + 2 = 30. The "-" makes cat read its input too, which
    // must add nothing.
    EXPECT_EQ(r.out, std::string("Tvfcsrch\0/proc/self/cmdline\0-\0", 30));
    ProgramCall folder = shell("pwd -P");
    folder.cwd = s / "c";
    // `pwd -P` resolves symbolic links, so the expected path is resolved as well.
    EXPECT_EQ(program_run(folder).out, fs::canonical(s / "c").string() + "\n");

    // The test's own environment, less what is unset.
    setenv("TVFC_RUNNER_PROBE", "kept", 1);
    setenv("TVFC_RUNNER_GONE", "gone", 1);
    // The form ${X-unset} gives "unset" only for a variable that does not exist; one left empty
    // would print nothing.
    ProgramCall kept = shell("echo \"${TVFC_RUNNER_PROBE-unset} ${TVFC_RUNNER_GONE-unset}\"");
    kept.clean_env = false;
    kept.unset = {"TVFC_RUNNER_GONE"};
    EXPECT_EQ(program_run(kept).out, "kept unset\n");
    unsetenv("TVFC_RUNNER_PROBE");
    unsetenv("TVFC_RUNNER_GONE");
}

TEST(ProgramRunner, MergedOutputKeepsItsOrderAndAHangIsEnded) {
    ProgramCall c = shell("echo one; echo two >&2; echo three");
    c.merge_err = true;
    EXPECT_EQ(program_run(c).out, "one\ntwo\nthree\n");
    // merge_err is still set here, so the text of both streams has to be dropped.
    c.keep_out = false;
    const ProgramRun quiet = program_run(c);
    EXPECT_EQ(quiet.out + quiet.err, "");

    ProgramCall hang = shell("sleep 30");
    hang.timeout_seconds = 1;
    EXPECT_EQ(program_run(hang).status, -1);

    ProgramCall missing;
    missing.program = "/nonexistent/program";
    EXPECT_EQ(program_run(missing).status, 127);
}

} // namespace
