// dos_fgets at the end of a file leaves the caller's buffer as it was, as the C run-time does.
#include "files_fixture.h"

#include <cstring>

namespace {

using FgetsEof = FilesTest;

TEST_F(FgetsEof, EndOfFileLeavesTheBufferUntouched) {
    struct Case {
        const char* bytes;
        const char* mode;
        int lines; // lines read before the end
    } cases[] = {
        {"", "r", 0},           {"one\r\n", "r", 1},
        {"one\r\ntwo", "r", 2}, {"one\r\n\x1atail", "r", 1}, // Ctrl-Z ends a text file
        {"one\n", "rb", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        put("F.TXT", c.bytes);
        DosStreamPtr f(dos_fopen("F.TXT", c.mode));
        ASSERT_TRUE(f);
        char line[16];
        for (int i = 0; i < c.lines; ++i)
            ASSERT_EQ(dos_fgets(line, sizeof line, f.get()), line);
        std::memcpy(line, "previous line\n", 15);
        EXPECT_EQ(dos_fgets(line, sizeof line, f.get()), nullptr);
        EXPECT_STREQ(line, "previous line\n");
        EXPECT_TRUE(dos_feof(f.get()));
        EXPECT_EQ(dos_fgets(line, sizeof line, f.get()), nullptr) << "and again";
        EXPECT_STREQ(line, "previous line\n");
    }
}

} // namespace
