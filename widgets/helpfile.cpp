// The help file reader: one open file, its index start and the last error.
#include "widgets/helpfile.h"

#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "platform/reset.h"

namespace {
// What this module writes: the open help file and the last error.
struct HelpFileState {
    // Minus one marks that no file is open; index_start means something only while this is 0 or
    // more.
    int16_t handle = -1;
    int32_t index_start = 0;
    int16_t error = HELP_OK;
};
HelpFileState g_help;

struct DosHandleSource final : HelpSource {
    int16_t handle;
    explicit DosHandleSource(int16_t h) : handle(h) {}
    bool seek(int32_t offset) override {
        int32_t pos = 0;
        // A seek counts as done only when DOS reports the very position asked for.
        return offset >= 0 && dos_seek(handle, offset, DOS_SEEK_SET, &pos) == 0 && pos == offset;
    }
    int32_t read(void* buf, uint16_t n) override {
        uint16_t done = 0;
        return dos_read(handle, buf, n, &done) == 0 ? done : -1;
    }
};

// A short read fails just like an error: the -1 of a failed read can never equal n, which is
// unsigned.
bool read_exact(HelpSource& src, void* buf, uint16_t n) {
    return src.read(buf, n) == n;
}

void close_handle() {
    if (g_help.handle >= 0) (void)dos_close(g_help.handle); // the help file is only read
    g_help.handle = -1;
    g_help.index_start = 0;
}

// Unlike close_handle, this also puts the last error back to HELP_OK, since the whole state is
// replaced.
void reset_state() {
    if (g_help.handle >= 0) (void)dos_close(g_help.handle); // the help file is only read
    g_help = HelpFileState{};
}
const bool g_registered = (machine_reset_register(reset_state), true);
} // namespace

// The index begins right behind the end mark: a Ctrl+Z at position 40 gives 41.
int32_t help_index_start(const uint8_t* head, std::size_t n) {
    if (n > static_cast<std::size_t>(HELP_BANNER_MAX)) n = HELP_BANNER_MAX;
    for (std::size_t i = 0; i < n; ++i)
        if (head[i] == HELP_BANNER_END) return static_cast<int32_t>(i + 1);
    return -1;
}

int16_t help_locate(HelpSource& src, int32_t index_start, int16_t topic, int32_t* text_offset,
                    uint16_t* length) {
    if (topic < 1 || topic > HELP_TOPIC_COUNT) return HELP_ERR_FORMAT;
    uint8_t entry[4];
    // Entries are four bytes long and topics count from 1, so topic 3 is read at index_start + 8.
    if (!src.seek(index_start + 4 * (topic - 1)) || !read_exact(src, entry, 4))
        return HELP_ERR_FORMAT;
    uint32_t offset = help_get32(entry);
    // An offset above 0x7FFFFFFF would not fit the int32_t that seek takes.
    if (offset == 0 || offset > 0x7FFFFFFFu) return HELP_ERR_FORMAT;
    uint8_t head[HELP_RECORD_HEAD];
    if (!src.seek(static_cast<int32_t>(offset)) || !read_exact(src, head, HELP_RECORD_HEAD))
        return HELP_ERR_FORMAT;
    uint16_t len = help_get16(head + 6);
    // The record repeats its own offset and topic, so an index entry pointing to the wrong place
    // is caught before the length is used. The outputs are written only after this check.
    if (help_get32(head) != offset || help_get16(head + 4) != static_cast<uint16_t>(topic) ||
        len > HELP_TEXT_MAX)
        return HELP_ERR_FORMAT;
    *text_offset = static_cast<int32_t>(offset) + HELP_RECORD_HEAD;
    *length = len;
    return HELP_OK;
}

int16_t help_open(const char* path) {
    // The old file goes first, so a failed open leaves none open.
    close_handle();
    int16_t handle = -1;
    if (!path || dos_open(path, DOS_OPEN_READ, &handle) != 0) {
        g_help.error = HELP_ERR_OPEN;
        return -1;
    }
    uint8_t head[HELP_BANNER_MAX];
    uint16_t done = 0;
    int32_t start = -1;
    // Only the bytes really read are searched, as the file may be shorter than the buffer.
    if (dos_read(handle, head, sizeof head, &done) == 0) start = help_index_start(head, done);
    if (start < 0) {
        (void)dos_close(handle); // only read
        g_help.error = HELP_ERR_FORMAT;
        return -2;
    }
    g_help.handle = handle;
    g_help.index_start = start;
    g_help.error = HELP_OK;
    return 0;
}

int16_t help_close() {
    if (g_help.handle < 0) {
        g_help.error = HELP_ERR_NOT_OPEN;
        return -1;
    }
    close_handle();
    return 0;
}

char* help_read(int16_t topic) {
    if (g_help.handle < 0) {
        g_help.error = HELP_ERR_NOT_OPEN;
        return nullptr;
    }
    DosHandleSource src(g_help.handle);
    int32_t offset = 0;
    uint16_t length = 0;
    int16_t r = help_locate(src, g_help.index_start, topic, &offset, &length);
    if (r != HELP_OK) {
        g_help.error = r;
        return nullptr;
    }
    // help_locate has limited the length to HELP_TEXT_MAX, and the extra bytes leave room for the
    // terminator set below.
    auto* text = static_cast<char*>(far_alloc(std::size_t(length) + 10));
    if (!text) {
        g_help.error = HELP_ERR_MEMORY;
        return nullptr;
    }
    if (!src.seek(offset) || !read_exact(src, text, length)) {
        far_free(text);
        g_help.error = HELP_ERR_SHORT;
        return nullptr;
    }
    text[length] = '\0';
    g_help.error = HELP_OK;
    return text;
}

int16_t help_last_error() {
    return g_help.error;
}
