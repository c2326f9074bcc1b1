// The host side of DOS paths, for the platform, tools and tests only: where a DOS path lives on
// the host and which DOS path a host path has.
#pragma once

#include <cstdint>
#include <string>

struct HostPath {
    uint16_t drive = 0; // 1 = A:
    std::string dos;    // canonical DOS path as shown, "C:\WP51\WP.EXE"
    std::string host;   // host path of the file or directory
    bool exists = false;
};
// Resolves a DOS path to the host. With `for_create` the last component may be new; it then gets
// the name as written (its case kept). Fails with DOS's code where DOS would refuse the path.
int16_t plat_resolve(const char* dos_path, bool for_create, HostPath* out);
// The DOS path of a host path inside some drive's folder, or "" when it lies outside all of them.
std::string plat_dos_path_of_host(const std::string& host_path);
