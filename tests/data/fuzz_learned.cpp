// Fuzz target: the learned-application reader, then the writer on the list it read.
#include "data/learned.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::put_file("C:\\tvfctch.lst", data, size);
    LearnedApp* head = read_learned_file("C:\\tvfctch.lst");
    (void)write_learned_file("C:\\out.lst", head); // a refused write is an answer too
    learned_free_list(head);
    return 0;
}
