// The one rule for the DOS attributes of host files and folders:
//   directory  - a host folder;
//   read-only  - the owner-write bit is missing;
//   hidden     - stored, or a host name beginning with '.';
//   hidden, system, archive as stored: the extended attribute user.DOSATTRIB, "0x" and hex
//              digits (text after a blank is ignored, any other form means none).
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

inline constexpr const char* DOSATTR_XATTR = "user.DOSATTRIB";
// The bits the extended attribute keeps.
inline constexpr uint8_t DOSATTR_STORED = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

// The stored bits of an extended attribute's value.
uint8_t dosattr_parse(std::string_view value);
// The value that stores `stored` ("0x22").
std::string dosattr_format(uint8_t stored);
// All DOS attribute bits of a host entry from its stored bits, its mode and its host name.
uint8_t dosattr_of_host(uint8_t stored, mode_t mode, std::string_view host_name);
// Stores the bits (removes the attribute for none): 0, or the errno of the failure. Removing an
// attribute that is not there, or from a file system that keeps none, succeeds.
int dosattr_write(const std::string& host, uint8_t stored);
