// Block transfers beyond 64 KB, the empty-floppy test, and null-tolerant string and heap helpers.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads or writes `count` bytes at a far buffer in DOS transfers of at most 65,516 bytes, each
// kept inside one segment. Bytes moved (short at the end of the file or on a full disk), or -1:
// with the run-time error number RT_EBADF for a negative handle, RT_EFAULT for a null buffer,
// RT_EINVAL for a negative count, or DOS's error (the bytes already moved are then lost).
int32_t read_huge(int16_t handle, FarPtr buf, int32_t count);
int32_t read_huge(int16_t handle, uint8_t* buf, int32_t count);
[[nodiscard]] int32_t write_huge(int16_t handle, FarPtr buf, int32_t count);
[[nodiscard]] int32_t write_huge(int16_t handle, const uint8_t* buf, int32_t count);

// 1 when floppy drive d (1-based) holds no readable disk, else 0 (also when in doubt).
int16_t floppy_is_empty(int16_t d);

// A far-heap copy of s; null for null or when memory runs out.
[[nodiscard]] char* dup_string(const char* s);
// A far-heap copy of text with its ending zero; null when memory runs out.
[[nodiscard]] char* dup_string(std::string_view text);
// Copies src into dst and returns dst; null for a null dst; an empty dst for a null src.
char* copy_string(char* dst, const char* src);
// Length of s, 0 for null.
std::size_t string_length(const char* s);
// Frees a far-heap block: 1 for null (nothing freed), 0 after freeing.
int16_t release_block(void* block);

// Drive and directory of a DOS file path, ending in its separator ("C:\TOOLS\"); "" when none.
std::string path_directory(std::string_view path);
