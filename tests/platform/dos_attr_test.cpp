// The one attribute rule for host entries, without any file: the stored value and the mode.
#include "platform/dos/dos_attr.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

TEST(DosAttr, StoredValuesReadAsTheyAreWritten) {
    struct Case {
        std::string value;
        uint8_t bits;
    };
    const Case cases[] = {
        {"0x2", DOS_ATTR_HIDDEN},
        {"0X26", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE},
        {"0x20 written by another tool", DOS_ATTR_ARCHIVE}, // text after a blank is ignored
        {"0x3f", DOSATTR_STORED}, // read-only, volume and directory are never stored
        {std::string("0x4\0junk", 8), DOS_ATTR_SYSTEM}, // the value ends at a NUL byte
        {"", 0},
        {"0x", 0},
        {"22", 0},
        {"0x2z", 0},
        {"0xzz", 0},
        {std::string(100, '0'), 0},
        {"0x" + std::string(100, '0') + "2", DOS_ATTR_HIDDEN}, // a long value is read whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosattr_parse(c.value), c.bits) << c.value;
    for (unsigned bits = 0; bits < 0x40; ++bits)
        EXPECT_EQ(dosattr_parse(dosattr_format(static_cast<uint8_t>(bits))), bits & DOSATTR_STORED);
}

TEST(DosAttr, ModeAndNameAddTheirBits) {
    struct Case {
        uint8_t stored;
        mode_t mode;
        const char* name;
        uint8_t attr;
    };
    const Case cases[] = {
        {0, S_IFREG | 0644, "FILE.TXT", 0},
        {0, S_IFREG | 0444, "FILE.TXT", DOS_ATTR_READONLY},
        {0, S_IFREG | 0466, "FILE.TXT", DOS_ATTR_READONLY}, // only the owner's write bit counts
        {0, S_IFDIR | 0755, "DIR", DOS_ATTR_DIRECTORY},
        {0, S_IFREG | 0644, ".profile", DOS_ATTR_HIDDEN},
        {0, S_IFDIR | 0555, ".git", DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY | DOS_ATTR_HIDDEN},
        {DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE, S_IFREG | 0644, "IO.SYS",
         DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE},
        {DOS_ATTR_HIDDEN, S_IFREG | 0644, ".x", DOS_ATTR_HIDDEN},
        {0, S_IFREG | 0644, "", 0}, // the root has no name
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosattr_of_host(c.stored, c.mode, c.name), c.attr) << c.name << " " << c.mode;
}

} // namespace
