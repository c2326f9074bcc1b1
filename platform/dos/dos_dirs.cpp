// Directory and name services: make and remove directories, delete, rename, set attributes.
#include "platform/cp437.h"
#include "platform/dos/dos_attr.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxDir = 64;

// For a caller that needs a directory, a missing last name is reported as a missing path rather
// than a missing file.
int16_t resolve_existing(const char* path, Resolved* r, bool dir_expected) {
    int16_t rc = fs_resolve(path, false, r);
    if (rc == DOSERR_FILE_NOT_FOUND && dir_expected) rc = DOSERR_PATH_NOT_FOUND;
    return rc;
}

// Callers run this only after the host change succeeded and while they still hold the fs_mutex()
// lock.
void invalidate(const Resolved& r) {
    if (!r.parent_host.empty()) fs_invalidate(r.parent_host);
}

} // namespace

int16_t dos_mkdir(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(path), DISK_WRITE)) return dos_fail(e);
    Resolved r;
    int16_t rc = fs_resolve(path, true, &r);
    if (rc) return dos_fail(rc);
    if (r.exists) return dos_fail(DOSERR_ACCESS_DENIED);
    // The 2 is the drive letter and colon: "C:\GAMES" counts as 6, the leading backslash included.
    if (r.dos().size() - 2 > kMaxDir) return dos_fail(DOSERR_PATH_NOT_FOUND);
    if (mkdir(r.host.c_str(), 0777) != 0) return dos_fail(dos_error_from_host(errno));
    invalidate(r);
    return DOSERR_OK;
}

int16_t dos_rmdir(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(path), DISK_WRITE)) return dos_fail(e);
    Resolved r;
    if (int16_t rc = resolve_existing(path, &r, true)) return dos_fail(rc);
    if (!r.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
    // The root has no components. It is tested before the current directory, so it gives access
    // denied even when it is current.
    if (r.comps.empty()) return dos_fail(DOSERR_ACCESS_DENIED);
    if (fs_is_current_dir(r.host)) return dos_fail(DOSERR_CURRENT_DIR);
    if (rmdir(r.host.c_str()) != 0) return dos_fail(dos_error_from_host(errno));
    invalidate(r);
    // The removed folder's own path is invalidated as well as its parent's.
    fs_invalidate(r.host);
    return DOSERR_OK;
}

int16_t dos_unlink(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(path), DISK_WRITE)) return dos_fail(e);
    Resolved r;
    if (int16_t rc = resolve_existing(path, &r, false)) return dos_fail(rc);
    if (r.is_dir) return dos_fail(DOSERR_ACCESS_DENIED);
    struct stat st {};
    if (stat(r.host.c_str(), &st) != 0) return dos_fail(DOSERR_FILE_NOT_FOUND);
    // The host's unlink goes by the permissions of the folder, not of the file, so a read-only
    // file has to be refused here.
    if (!(st.st_mode & S_IWUSR)) return dos_fail(DOSERR_ACCESS_DENIED); // read-only
    if (unlink(r.host.c_str()) != 0) return dos_fail(dos_error_from_host(errno));
    invalidate(r);
    return DOSERR_OK;
}

int16_t dos_rename(const char* from, const char* to) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(from), DISK_WRITE)) return dos_fail(e);
    Resolved a, b;
    if (int16_t rc = resolve_existing(from, &a, false)) return dos_fail(rc);
    if (a.comps.empty()) return dos_fail(DOSERR_ACCESS_DENIED);
    if (fs_path_drive(to) != a.drive) return dos_fail(DOSERR_NOT_SAME_DEVICE);
    int16_t rc = fs_resolve(to, true, &b);
    if (rc) return dos_fail(rc);
    if (b.comps.empty()) return dos_fail(DOSERR_ACCESS_DENIED);
    // Renaming a name onto itself only changes the case of the host name.
    if (b.exists && b.host != a.host) return dos_fail(DOSERR_ACCESS_DENIED);
    if (a.is_dir && fs_is_current_dir(a.host)) return dos_fail(DOSERR_ACCESS_DENIED);
    if (b.exists) {
        // Same entry: it takes the name as written.
        std::string_view t(to);
        // The last component starts after the last separator or the drive colon: in
        // "C:\DIR\New.txt" the cut is 6 and the name starts at 7. With no separator the whole text
        // is the name.
        size_t cut = t.find_last_of("\\/:");
        std::string written;
        if (!dosname_component(t.substr(cut == std::string_view::npos ? 0 : cut + 1), nullptr,
                               &written))
            return dos_fail(DOSERR_ACCESS_DENIED);
        b.host = b.parent_host + "/" + cp437_text_to_utf8(written);
        if (b.host == a.host) return DOSERR_OK;
    }
    // RENAME_NOREPLACE makes the host refuse a target that the lookup did not report, for instance
    // one made by another process since; a plain rename would replace it.
    if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EEXIST) return dos_fail(DOSERR_ACCESS_DENIED);
        return dos_fail(dos_error_from_host(err));
    }
    invalidate(a);
    invalidate(b);
    if (a.is_dir) fs_invalidate(a.host);
    return DOSERR_OK;
}

// The request is split in two: hidden, system and archive go to the extended attribute, read-only
// to the write bits of the mode. The mode is set last, because the attribute needs a writable
// file.
int16_t dos_set_attr(const char* path, uint16_t attr) {
    std::lock_guard<std::recursive_mutex> lock(fs_mutex());
    if (int16_t e = dos_enter(fs_path_drive(path), DISK_WRITE)) return dos_fail(e);
    Resolved r;
    if (int16_t rc = resolve_existing(path, &r, false)) return dos_fail(rc);
    struct stat st {};
    if (stat(r.host.c_str(), &st) != 0) return dos_fail(DOSERR_FILE_NOT_FOUND);
    bool dir = S_ISDIR(st.st_mode);
    // Refused are the root, the volume label bit, the two top bits of the low byte, and the
    // directory bit on a file. On a folder the directory bit is accepted and changes nothing.
    if (r.comps.empty() || (attr & DOS_ATTR_VOLUME) || (!dir && (attr & DOS_ATTR_DIRECTORY)) ||
        (attr & 0xC0))
        return dos_fail(DOSERR_ACCESS_DENIED);

    const uint8_t want_bits = attr & DOSATTR_STORED;
    const uint8_t have_bits = fs_xattr_bits(r.host, st.st_dev);
    mode_t mode = st.st_mode & 07777;
    // Read-only clears all three write bits, but clearing it restores only the owner's: 0664
    // becomes 0444, then 0644.
    mode_t final_mode = (attr & DOS_ATTR_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (want_bits != have_bits) {
        // A read-only file takes no extended attribute: lift the write bit while setting it.
        bool lifted = false;
        if (!(mode & S_IWUSR)) {
            if (chmod(r.host.c_str(), mode | S_IWUSR) != 0) return dos_fail(DOSERR_ACCESS_DENIED);
            lifted = true;
        }
        if (dosattr_write(r.host, want_bits) != 0) {
            // On failure the file gets its old mode back, so a refused call does not leave it
            // writable.
            if (lifted) chmod(r.host.c_str(), mode);
            return dos_fail(DOSERR_ACCESS_DENIED);
        }
    }
    // An unchanged mode still needs this when the owner-write bit was missing, since it may have
    // been lifted above: hiding a 0444 file makes it 0644 for a moment, and this puts 0444 back.
    if (final_mode != mode || !(mode & S_IWUSR)) {
        if (chmod(r.host.c_str(), final_mode) != 0) return dos_fail(DOSERR_ACCESS_DENIED);
    }
    return DOSERR_OK;
}
