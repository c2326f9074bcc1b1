// The help file tvfchelp.msg: a banner ending in Ctrl+Z, an index of 242 topic offsets and one
// record per topic (its own offset, its topic number, its length, its text). Little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int16_t HELP_TOPIC_COUNT = 242;
inline constexpr uint16_t HELP_TEXT_MAX = 2000;
inline constexpr int HELP_BANNER_MAX = 255; // the Ctrl+Z lies within these first bytes
inline constexpr uint8_t HELP_BANNER_END = 26;
inline constexpr int HELP_INDEX_SIZE = HELP_TOPIC_COUNT * 4;
inline constexpr int HELP_RECORD_HEAD = 8;
inline constexpr const char* HELP_FILE_NAME = "tvfchelp.msg";

// The last error of the reader.
enum HelpError : int16_t {
    HELP_OK = 0,
    HELP_ERR_OPEN = 1001,     // the file cannot be opened
    HELP_ERR_FORMAT = 1002,   // bad banner, topic, index entry or record; failed seek or read
    HELP_ERR_NOT_OPEN = 1004, // no help file open
    HELP_ERR_SHORT = 1010,    // the text cannot be read in full
    HELP_ERR_MEMORY = 1020,   // no memory for the text
};

// Opens a help file by DOS path (closing one already open): 0, -1 (cannot be opened) or -2 (no
// Ctrl+Z within the first 255 bytes; the file is not kept).
int16_t help_open(const char* path);
// Opens tvfchelp.msg in the FC_BIN directory; on failure reports it through error_report.
int16_t help_open_default();
// 0, or -1 when no file is open.
int16_t help_close();
// The topic's text (far heap, zero-terminated, freed by the caller with far_free), or null with
// the last error set.
char* help_read(int16_t topic);
int16_t help_last_error();

// Layout helpers shared by the reader and the help compiler.
struct HelpSource {
    virtual ~HelpSource() = default;
    virtual bool seek(int32_t offset) = 0;
    // Reads up to n bytes; the count read, or -1 on failure.
    virtual int32_t read(void* buf, uint16_t n) = 0;
};
// The index start for the first bytes of a file (at most HELP_BANNER_MAX looked at), or -1 when
// no Ctrl+Z ends a banner there.
int32_t help_index_start(const uint8_t* head, std::size_t n);
// Finds topic's record through the index and checks its head: 0 with the text's offset and
// length, or HELP_ERR_FORMAT.
int16_t help_locate(HelpSource& src, int32_t index_start, int16_t topic, int32_t* text_offset,
                    uint16_t* length);

inline uint32_t help_get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t help_get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
