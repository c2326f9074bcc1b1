// Block transfers larger than one segment, the empty-floppy probe and the string helpers.
#include "doslib/dosserv.h"

#include "doslib/drives.h"
#include "platform/heap.h"
#include "platform/pc/bios.h"

#include <cstring>

namespace {

// Moves blocks of up to 2 GB between DOS handles and memory, probes floppy drives and supplies
// null-tolerant string helpers. The read_huge and write_huge overloads differ only in the platform
// call and far pointer they hand to huge_transfer, which does the checking for all of them. String
// copies are far-heap blocks that the caller must release.
constexpr uint16_t kChunk = 0xFFEC; // 65,516 bytes per DOS call

using Transfer = int16_t (*)(int16_t, FarPtr, int32_t, uint16_t, int32_t*);

// The DOS calls of 65,516 bytes each, in one call of the platform (which moves them together).
int32_t huge_transfer(Transfer op, int16_t handle, FarPtr buf, int32_t count) {
    if (handle < 0) {
        rt_set_errno(RT_EBADF);
        return -1;
    }
    if (!buf.seg) {
        rt_set_errno(RT_EFAULT);
        return -1;
    }
    if (count < 0) {
        rt_set_errno(RT_EINVAL);
        return -1;
    }
    int32_t total = 0;
    if (op(handle, buf, count, kChunk, &total) != DOSERR_OK) return -1;
    return total;
}

// One probe of the drive: empty when verifying a sector times out or sees a changed disk.
bool probe_empty(uint8_t dl) {
    if (bios_disk_status(dl) != 0) bios_disk_reset(dl);
    uint8_t status = 0;
    bool failed = bios_disk_verify(dl, 0, 0, 2, 1, &status);
    // Other failures, such as a bad sector, mean that a disk is present, so they do not count as
    // empty.
    return failed && (status == 0x06 || status == 0x80);
}

} // namespace

int32_t read_huge(int16_t handle, FarPtr buf, int32_t count) {
    return huge_transfer(&dos_read_block, handle, buf, count);
}

int32_t read_huge(int16_t handle, uint8_t* buf, int32_t count) {
    return huge_transfer(&dos_read_block, handle, FarPtr{buf, 0}, count);
}

int32_t write_huge(int16_t handle, FarPtr buf, int32_t count) {
    return huge_transfer(&dos_write_block, handle, buf, count);
}

int32_t write_huge(int16_t handle, const uint8_t* buf, int32_t count) {
    return huge_transfer(&dos_write_block, handle, FarPtr{const_cast<uint8_t*>(buf), 0}, count);
}

int16_t floppy_is_empty(int16_t d) {
    if (d < 1 || d > floppy_count()) return 0;
    // Drive 1 is BIOS unit 0.
    uint8_t dl = static_cast<uint8_t>(d - 1);
    // A disk just inserted can fail the first probe as changed and pass the second, so only two
    // failures in a row mean empty.
    bool first = probe_empty(dl);
    bool second = probe_empty(dl);
    return first && second ? 1 : 0;
}

char* dup_string(const char* s) {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(far_alloc(n));
    if (!copy) return nullptr;
    std::memcpy(copy, s, n);
    return copy;
}

char* dup_string(std::string_view text) {
    auto* copy = static_cast<char*>(far_alloc(text.size() + 1));
    if (!copy) return nullptr;
    // The view need not end in a zero, so exactly its size is copied and the zero is added
    // separately.
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

char* copy_string(char* dst, const char* src) {
    if (!dst) return nullptr;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    // memmove allows src to lie inside dst, as when leading characters are dropped in place. dst
    // must have room for the ending zero.
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

std::size_t string_length(const char* s) {
    return s ? std::strlen(s) : 0;
}

int16_t release_block(void* block) {
    if (!block) return 1;
    far_free(block);
    return 0;
}

std::string path_directory(std::string_view path) {
    // A colon also ends the directory part: C:WP.EXE gives C: and WP.EXE gives an empty string.
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}
