// Fuzz target: the configuration reader, then the writer on what it read.
#include "data/config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::put_file("C:\\tvfc.cfg", data, size);
    config_set_path("C:\\tvfc.cfg");
    if (config_read() == 0) {
        config_set_path("C:\\out.cfg");
        config_write();
    }
    config_reset();
    return 0;
}
