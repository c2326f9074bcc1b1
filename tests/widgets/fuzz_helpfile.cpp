// Fuzz target: the help file reader, every topic of whatever file it is given.
#include "data/fuzz_support.h"
#include "platform/heap.h"
#include "widgets/helpfile.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::put_file("C:\\tvfchelp.msg", data, size);
    if (help_open("C:\\tvfchelp.msg") != 0) return 0;
    for (int16_t topic = 0; topic <= HELP_TOPIC_COUNT + 1; ++topic) {
        char* text = help_read(topic);
        if (text) {
            volatile std::size_t n = std::strlen(text);
            (void)n;
            far_free(text);
        }
    }
    help_close();
    return 0;
}
