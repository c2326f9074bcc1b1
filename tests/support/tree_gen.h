// Generated host trees for the walk tests: the same seed always makes the same tree, with the
// names, attributes, links and times a drive can hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tree_gen {

struct Shape {
    const char* what;
    uint32_t seed;
    int depth;     // levels of folders under the root
    int max_dirs;  // sub-folders per folder, at most
    int max_files; // files per folder, at most
    int wide;      // one folder gets this many more files (0: none)
    bool links;    // symbolic links to folders and files, looping ones too
};

class Maker {
  public:
    explicit Maker(uint32_t seed) : state_(seed * 2654435761u + 1) {}

    // Makes the tree under `root` (which exists).
    void make(const std::filesystem::path& root, const Shape& s) {
        shape_ = s;
        folder(root, root, 0);
    }

  private:
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }

    std::string file_name(int i) {
        static const char* programs[] = {"WP.EXE", "123.EXE",  "PKZIP.EXE",
                                         "Q.EXE",  "EDIT.COM", "go.bat"};
        switch (below(12)) {
        case 0:
            return programs[below(6)];
        case 1:
            return "Long File Name " + std::to_string(i) + ".document";
        case 2:
            return "caf\xc3\xa9" + std::to_string(i % 3) + ".txt";
        case 3:
            return ".hidden" + std::to_string(i % 4);
        case 4:
            return i % 2 ? "Foo.txt" : "foo.txt"; // upper-case alike
        case 5:
            return "LONGFI~" + std::to_string(1 + i % 2) + ".TXT";
        case 6:
            return "a b.c.d" + std::to_string(i % 5);
        case 7:
            return "readme";
        default: {
            char n[32];
            static const char* exts[] = {"DAT", "txt", "EXE", "COM", "bat", "Doc"};
            std::snprintf(n, sizeof n, "F%05u.%s", below(100000), exts[below(6)]);
            return n;
        }
        }
    }

    void attrs(const std::filesystem::path& p, bool is_dir) {
        static const char* values[] = {"0x2", "0x4", "0x20", "0x22", "0x6", "junk"};
        uint32_t r = below(8);
        if (r < 6) setxattr(p.c_str(), "user.DOSATTRIB", values[r], std::strlen(values[r]), 0);
        if (!is_dir && below(6) == 0) chmod(p.c_str(), 0444);
        // Times from 1975 to 2110, many sharing a second.
        struct timespec t[2];
        t[0].tv_sec = t[1].tv_sec = below(3) == 0 ? 500000000 : 157766400 + below(4260000000u);
        t[0].tv_nsec = t[1].tv_nsec = 0;
        utimensat(AT_FDCWD, p.c_str(), t, 0);
    }

    void folder(const std::filesystem::path& root, const std::filesystem::path& dir, int level) {
        int files = static_cast<int>(below(static_cast<uint32_t>(shape_.max_files) + 1));
        if (shape_.wide && level == 1 && !wide_done_) {
            files += shape_.wide;
            wide_done_ = true;
        }
        for (int i = 0; i < files; ++i) {
            std::filesystem::path p = dir / file_name(i);
            if (std::filesystem::exists(p)) continue;
            int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) continue;
            if (ftruncate(fd, below(300000)) != 0) std::perror(p.c_str());
            close(fd);
            attrs(p, false);
        }
        if (level < shape_.depth) {
            int dirs = static_cast<int>(below(static_cast<uint32_t>(shape_.max_dirs) + 1));
            for (int i = 0; i < dirs; ++i) {
                static const char* names[] = {"SUB", "Program Files", "tools", ".cache", "Dir"};
                std::string n = names[below(5)] + std::to_string(i);
                std::filesystem::path p = dir / n;
                std::filesystem::create_directory(p);
                folder(root, p, level + 1);
                dirs_.push_back(p);
                attrs(p, true);
            }
        }
        if (shape_.links && level > 0 && below(3) == 0 && !dirs_.empty()) {
            // A link to a folder seen before (one folder, two paths), to the root (a loop), to
            // a file and to nothing.
            std::error_code ec;
            // A generated tree holds far fewer than 2^32 folders.
            std::filesystem::create_directory_symlink(
                dirs_[below(static_cast<uint32_t>(dirs_.size()))],
                dir / ("link" + std::to_string(level)), ec);
            std::filesystem::create_directory_symlink(root, dir / "up", ec);
            std::filesystem::create_symlink(dir / "readme", dir / "readme.lnk", ec);
            std::filesystem::create_symlink(dir / "gone", dir / "dangling", ec);
        }
    }

    uint32_t state_;
    Shape shape_{};
    bool wide_done_ = false;
    std::vector<std::filesystem::path> dirs_;
};

inline void make_tree(const std::filesystem::path& root, const Shape& s) {
    Maker(s.seed).make(root, s);
}

} // namespace tree_gen
