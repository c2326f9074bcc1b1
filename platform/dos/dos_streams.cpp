// Buffered streams over DOS handles, as the DOS C run-time library keeps them: text mode turns
// "\n" into CR LF on output, CR LF back into "\n" on input and stops at Ctrl-Z.
#include "platform/dos/dos_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufSize = 512; // BUFSIZ of the DOS run-time library
constexpr int kEof = -1;
constexpr unsigned char kCtrlZ = 0x1A;

} // namespace

struct DosStream {
    int16_t handle = -1;
    bool can_read = false;
    bool can_write = false;
    bool append = false;
    bool text = true;
    bool eof = false;
    bool error = false;
    bool ctrl_z = false; // text input stopped at a Ctrl-Z
    // Input: raw bytes read ahead, consumed from `rpos`. Output: bytes not yet written.
    std::vector<unsigned char> rbuf;
    std::size_t rpos = 0;
    std::vector<unsigned char> wbuf;
    std::vector<unsigned char> pushed; // ungetc, last pushed first out

    ~DosStream() = default;
};

namespace {

// Open streams, for flushing them all at once.
std::mutex g_open_mutex;
std::set<DosStream*> g_open;

// Writes out the output buffer. False (error flag set) when DOS failed or the disk filled up.
bool flush_out(DosStream* s) {
    if (s->wbuf.empty()) return true;
    if (s->append) {
        int32_t pos = 0;
        if (dos_seek(s->handle, 0, DOS_SEEK_END, &pos) != DOSERR_OK) {
            s->error = true;
            s->wbuf.clear();
            return false;
        }
    }
    std::size_t off = 0;
    while (off < s->wbuf.size()) {
        uint16_t chunk = static_cast<uint16_t>(std::min<std::size_t>(s->wbuf.size() - off, 0xFFF0));
        uint16_t done = 0;
        if (dos_write(s->handle, s->wbuf.data() + off, chunk, &done) != DOSERR_OK) {
            s->error = true;
            s->wbuf.clear();
            return false;
        }
        off += done;
        if (done < chunk) {
            dos_fail(DOSERR_DISK_FULL);
            s->error = true;
            s->wbuf.clear();
            return false;
        }
    }
    s->wbuf.clear();
    return true;
}

// Input read ahead but not consumed, as a count of file bytes.
long unread_bytes(const DosStream* s) {
    return static_cast<long>(s->rbuf.size() - s->rpos + s->pushed.size());
}

// Drops read-ahead input and moves the handle back to the logical position, before writing.
bool drop_input(DosStream* s) {
    // At most one buffer's worth (kBufSize) is unread.
    const auto back = static_cast<int32_t>(s->rbuf.size() - s->rpos);
    s->rbuf.clear();
    s->rpos = 0;
    s->pushed.clear();
    if (back > 0 && dos_seek(s->handle, -back, DOS_SEEK_CUR, nullptr) != DOSERR_OK) {
        s->error = true;
        return false;
    }
    return true;
}

// Refills the input buffer. False at the end of the file or on an error (flags set).
bool fill(DosStream* s) {
    if (!s->wbuf.empty() && !flush_out(s)) return false;
    s->rbuf.resize(kBufSize);
    s->rpos = 0;
    uint16_t done = 0;
    if (dos_read(s->handle, s->rbuf.data(), kBufSize, &done) != DOSERR_OK) {
        s->rbuf.clear();
        s->error = true;
        return false;
    }
    s->rbuf.resize(done);
    if (done == 0) {
        s->eof = true;
        return false;
    }
    return true;
}

// The next raw byte, or kEof.
int raw_get(DosStream* s) {
    if (s->rpos >= s->rbuf.size() && !fill(s)) return kEof;
    return s->rbuf[s->rpos++];
}

// The next character as the program sees it.
int get_char(DosStream* s) {
    if (!s->pushed.empty()) {
        int c = s->pushed.back();
        s->pushed.pop_back();
        return c;
    }
    if (!s->can_read) {
        s->error = true;
        dos_fail_rt(RT_EBADF);
        return kEof;
    }
    if (s->eof) return kEof;
    int c = raw_get(s);
    if (c == kEof || !s->text) return c;
    if (c == kCtrlZ) {
        // The Ctrl-Z stays unread: the file ends here for the program.
        --s->rpos;
        s->eof = true;
        s->ctrl_z = true;
        return kEof;
    }
    if (c == '\r') {
        if (s->rpos >= s->rbuf.size() && !fill(s)) {
            s->eof = false; // the CR itself is still a character; the end comes next time
            return s->error ? kEof : '\r';
        }
        if (s->rbuf[s->rpos] == '\n') {
            ++s->rpos;
            return '\n';
        }
    }
    return c;
}

bool put_raw(DosStream* s, unsigned char c) {
    s->wbuf.push_back(c);
    if (s->wbuf.size() >= kBufSize) return flush_out(s);
    return true;
}

bool begin_output(DosStream* s) {
    if (!s->can_write) {
        s->error = true;
        dos_fail_rt(RT_EBADF);
        return false;
    }
    if (s->error) return false;
    if ((!s->rbuf.empty() || !s->pushed.empty()) && !drop_input(s)) return false;
    s->eof = false;
    return true;
}

bool put_bytes(DosStream* s, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (s->text && p[i] == '\n' && !put_raw(s, '\r')) return false;
        if (!put_raw(s, p[i])) return false;
    }
    return true;
}

} // namespace

DosStream* dos_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        dos_fail_rt(RT_EINVAL);
        return nullptr;
    }
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        dos_fail_rt(RT_EINVAL);
        return nullptr;
    }
    bool plus = false, binary = false, textual = false;
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+' && !plus)
            plus = true;
        else if (*m == 'b' && !binary && !textual)
            binary = true;
        else if (*m == 't' && !binary && !textual)
            textual = true;
        else {
            dos_fail_rt(RT_EINVAL);
            return nullptr;
        }
    }
    int16_t h = -1;
    int16_t rc;
    if (kind == 'r') {
        rc = dos_open(path, plus ? DOS_OPEN_RDWR : DOS_OPEN_READ, &h);
    } else if (kind == 'w') {
        rc = dos_create(path, DOS_ATTR_NORMAL, &h);
    } else {
        rc = dos_open(path, plus ? DOS_OPEN_RDWR : DOS_OPEN_WRITE, &h);
        if (rc == DOSERR_FILE_NOT_FOUND) rc = dos_create(path, DOS_ATTR_NORMAL, &h);
    }
    if (rc != DOSERR_OK) return nullptr;
    auto* s = new DosStream;
    s->handle = h;
    s->can_read = kind == 'r' || plus;
    s->can_write = kind != 'r' || plus;
    s->append = kind == 'a';
    s->text = !binary;
    s->wbuf.reserve(kBufSize);
    std::lock_guard<std::mutex> lock(g_open_mutex);
    g_open.insert(s);
    return s;
}

int dos_fclose(DosStream* s) {
    if (!s) {
        dos_fail_rt(RT_EBADF);
        return kEof;
    }
    // Output lost to an earlier failed flush makes the close fail too: the file is not whole.
    bool ok = flush_out(s) && !(s->can_write && s->error);
    if (dos_close(s->handle) != DOSERR_OK) ok = false;
    {
        std::lock_guard<std::mutex> lock(g_open_mutex);
        g_open.erase(s);
    }
    delete s;
    return ok ? 0 : kEof;
}

int dos_fflush(DosStream* s) {
    if (!s) {
        // Every open stream, as fflush(NULL) does.
        std::vector<DosStream*> all;
        {
            std::lock_guard<std::mutex> lock(g_open_mutex);
            all.assign(g_open.begin(), g_open.end());
        }
        int rc = 0;
        for (DosStream* o : all)
            if (!o->wbuf.empty() && !flush_out(o)) rc = kEof;
        return rc;
    }
    if (!s->wbuf.empty()) return flush_out(s) ? 0 : kEof;
    return s->error ? kEof : 0;
}

int dos_fgetc(DosStream* s) {
    if (!s) return kEof;
    return get_char(s);
}

int dos_ungetc(int c, DosStream* s) {
    if (!s || c == kEof) return kEof;
    s->pushed.push_back(static_cast<unsigned char>(c));
    s->eof = false;
    return static_cast<unsigned char>(c);
}

char* dos_fgets(char* buf, int size, DosStream* s) {
    if (!buf || !s || size <= 0) return nullptr;
    bool failed_before = s->error;
    int n = 0;
    while (n < size - 1) {
        int c = get_char(s);
        if (c == kEof) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // At the end of the file with nothing read the buffer keeps what it held, as with the C
    // run-time: a reader that goes on after a missing line still sees the line before.
    if (n == 0 && size > 1 && !(s->error && !failed_before)) return nullptr;
    buf[n] = 0;
    if (s->error && !failed_before) return nullptr; // a read error: the line is not whole
    return buf;
}

int dos_fputc(int c, DosStream* s) {
    if (!s || !begin_output(s)) return kEof;
    unsigned char b = static_cast<unsigned char>(c);
    return put_bytes(s, &b, 1) ? b : kEof;
}

int dos_fputs(const char* str, DosStream* s) {
    if (!s || !str || !begin_output(s)) return kEof;
    return put_bytes(s, reinterpret_cast<const unsigned char*>(str), std::strlen(str)) ? 0 : kEof;
}

int dos_fprintf(DosStream* s, const char* fmt, ...) {
    if (!s || !fmt || !begin_output(s)) return -1;
    // Most lines fit the local buffer; longer text is formatted again into one that fits.
    char local[256];
    std::string big;
    const char* text = local;
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(local, sizeof local, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<std::size_t>(n) >= sizeof local) {
        big.resize(static_cast<std::size_t>(n) + 1);
        n = std::vsnprintf(big.data(), big.size(), fmt, again);
        text = big.data();
    }
    va_end(again);
    if (n < 0) {
        dos_fail_rt(RT_EINVAL);
        return -1;
    }
    if (!put_bytes(s, reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(n)))
        return -1;
    return n;
}

std::size_t dos_fread(void* buf, std::size_t size, std::size_t n, DosStream* s) {
    if (!buf || !s || size == 0 || n == 0) return 0;
    if (n > SIZE_MAX / size) n = SIZE_MAX / size;
    std::size_t want = size * n;
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t got = 0;
    if (!s->text) {
        while (got < want && !s->pushed.empty()) {
            out[got++] = s->pushed.back();
            s->pushed.pop_back();
        }
        if (!s->can_read && got < want) {
            s->error = true;
            dos_fail_rt(RT_EBADF);
            return got / size;
        }
        while (got < want && !s->eof) {
            if (s->rpos >= s->rbuf.size() && !fill(s)) break;
            std::size_t take = std::min(want - got, s->rbuf.size() - s->rpos);
            std::memcpy(out + got, s->rbuf.data() + s->rpos, take);
            s->rpos += take;
            got += take;
        }
        return got / size;
    }
    while (got < want) {
        int c = get_char(s);
        if (c == kEof) break;
        out[got++] = static_cast<unsigned char>(c);
    }
    return got / size;
}

std::size_t dos_fwrite(const void* buf, std::size_t size, std::size_t n, DosStream* s) {
    if (!buf || !s || size == 0 || n == 0 || !begin_output(s)) return 0;
    if (n > SIZE_MAX / size) n = SIZE_MAX / size;
    const auto* p = static_cast<const unsigned char*>(buf);
    std::size_t total = size * n;
    // Items count as written once they are in the buffer; a failed flush ends the call with
    // the items handed over before it.
    for (std::size_t i = 0; i < total; ++i) {
        if (s->text && p[i] == '\n' && !put_raw(s, '\r')) return i / size;
        if (!put_raw(s, p[i])) return i / size;
    }
    return n;
}

int dos_feof(DosStream* s) {
    return s && s->eof && s->pushed.empty() ? 1 : 0;
}

int dos_ferror(DosStream* s) {
    return s && s->error ? 1 : 0;
}

long dos_ftell(DosStream* s) {
    if (!s) {
        dos_fail_rt(RT_EBADF);
        return -1;
    }
    int32_t pos = 0;
    if (dos_seek(s->handle, 0, DOS_SEEK_CUR, &pos) != DOSERR_OK) return -1;
    if (!s->wbuf.empty()) {
        if (s->append) {
            int32_t end = 0;
            if (dos_seek(s->handle, 0, DOS_SEEK_END, &end) != DOSERR_OK) return -1;
            pos = end;
        }
        return static_cast<long>(pos) + static_cast<long>(s->wbuf.size());
    }
    return static_cast<long>(pos) - unread_bytes(s);
}

int dos_fseek(DosStream* s, long offset, int whence) {
    if (!s) {
        dos_fail_rt(RT_EBADF);
        return -1;
    }
    if (whence != DOS_SEEK_SET && whence != DOS_SEEK_CUR && whence != DOS_SEEK_END) {
        dos_fail_rt(RT_EINVAL);
        return -1;
    }
    if (whence == DOS_SEEK_CUR) {
        long here = dos_ftell(s);
        if (here < 0) return -1;
        offset += here;
        whence = DOS_SEEK_SET;
    }
    if (!s->wbuf.empty() && !flush_out(s)) return -1;
    s->rbuf.clear();
    s->rpos = 0;
    s->pushed.clear();
    if (offset < INT32_MIN || offset > INT32_MAX) {
        dos_fail_rt(RT_EINVAL);
        return -1;
    }
    if (dos_seek(s->handle, static_cast<int32_t>(offset), static_cast<int16_t>(whence), nullptr) !=
        DOSERR_OK)
        return -1;
    s->eof = false;
    s->ctrl_z = false;
    return 0;
}

int16_t dos_fileno(DosStream* s) {
    return s ? s->handle : int16_t{-1};
}
