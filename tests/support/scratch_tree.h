// Removal of a test's scratch host tree.
#pragma once

#include <filesystem>
#include <system_error>

// Removes `root` and everything below it; read-only entries are made writable first so the tree
// can go.
inline void remove_scratch_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
}
