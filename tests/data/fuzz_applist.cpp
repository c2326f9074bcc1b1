// Fuzz target: the application list reader, then the writer on what it read.
#include "data/applist.h"
#include "data/registry.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::put_file("C:\\tvfcexec.lst", data, size);
    // A write the writer refuses is an answer too: the fuzzer looks for crashes and leaks.
    if (read_app_list("C:\\tvfcexec.lst") >= 0) (void)write_app_list("C:\\out.lst");
    apps_free_all();
    return 0;
}
