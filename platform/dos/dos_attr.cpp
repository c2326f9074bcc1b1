// DOS attributes of host entries: the rule, and the extended attribute that stores three of them.
#include "platform/dos/dos_attr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

uint8_t dosattr_parse(std::string_view value) {
    // Read as the C library reads a number: the value ends at a NUL byte.
    char buf[64];
    std::string big;
    char* text = buf;
    // A value of up to 63 bytes fits with its terminating NUL. A longer one goes through the
    // string, whose data also ends in a NUL, so strtoul stops within the value.
    if (value.size() < sizeof buf) {
        std::memcpy(buf, value.data(), value.size());
        buf[value.size()] = 0;
    } else {
        big.assign(value);
        text = big.data();
    }
    if (!(text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text + 2, &end, 16);
    // No digit after the prefix means no bits, and so does a digit run that ends in anything but a
    // NUL or a blank: "0x22 abc" gives 0x22, "0x22z" gives 0.
    if (end == text + 2 || (*end != 0 && *end != ' ')) return 0;
    return static_cast<uint8_t>(v & DOSATTR_STORED);
}

std::string dosattr_format(uint8_t stored) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(stored & DOSATTR_STORED));
    return text;
}

uint8_t dosattr_of_host(uint8_t stored, mode_t mode, std::string_view host_name) {
    // Read-only and directory bits in the argument are dropped, so those two come from the mode
    // alone.
    uint8_t a = stored & DOSATTR_STORED;
    if (S_ISDIR(mode)) a |= DOS_ATTR_DIRECTORY;
    if (!(mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
    if (!host_name.empty() && host_name[0] == '.') a |= DOS_ATTR_HIDDEN;
    return a;
}

int dosattr_write(const std::string& host, uint8_t stored) {
    stored &= DOSATTR_STORED;
    if (stored) {
        std::string text = dosattr_format(stored);
        // Flags of 0 create the attribute or replace the one already there.
        return setxattr(host.c_str(), DOSATTR_XATTR, text.data(), text.size(), 0) == 0 ? 0 : errno;
    }
    if (removexattr(host.c_str(), DOSATTR_XATTR) == 0 || errno == ENODATA || errno == ENOTSUP)
        return 0;
    return errno;
}
