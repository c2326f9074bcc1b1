// Fuzz target: the configuration reader, then the writer on what it read.
#include "data/config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::put_file("C:\\tvfc.cfg", data, size);
    if (config_set_path("C:\\tvfc.cfg") != 0) std::abort();
    if (config_read() == 0) {
        if (config_set_path("C:\\out.cfg") != 0) std::abort();
        (void)config_write(); // a refused write is an answer too
    }
    config_reset();
    return 0;
}
