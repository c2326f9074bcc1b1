// Every module of the search tool with state is put back by machine_reset: what one run built
// and noted is gone after one reset, as in a freshly started run.
#include "support/machine_fixture.h"
#include "support/reset_check.h"

#include "platform/reset.h"
#include "search/known_table.h"
#include "search/list_store.h"
#include "search/search_data.h"
#include "search/search_run.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using SearchResetTest = MachineTest;

// The first built-in record's name as a fresh run finds it (scrambled).
std::string g_fresh_name;

bool no_chains() {
    for (int16_t kind = 0; kind <= 2; ++kind)
        for (int key = 0; key < 256; ++key)
            if (wanted_chain(kind, static_cast<uint8_t>(key))) return false;
    return true;
}

bool search_data_fresh() {
    return old_count() == 0 && !have_flag(1) && learned_list() == nullptr && no_chains() &&
           known_app(1)->name == g_fresh_name;
}

// A learned list noted as not written turns a good status into "not written"; fresh, it does
// not (and says nothing).
bool no_write_failure() {
    testing::internal::CaptureStderr();
    const int status = lists_final_status("Tvfcsrch", 0);
    testing::internal::GetCapturedStderr();
    return status == 0;
}

const ResetModule MODULES[] = {
    {"run",
     [] {
         search_set_quiet(true);
         search_set_list_dir("C:\\FC\\");
     },
     [] { return !search_quiet() && search_list_dir()[0] == '\0'; }},
    {"search data",
     [] {
         build_search_data(false, false);
         set_have_flag(1);
         set_old_count(3);
     },
     search_data_fresh},
    {"list store", lists_note_failure, no_write_failure},
};

TEST_F(SearchResetTest, EverySearchModuleIsPutBackByOneReset) {
    ASSERT_NE(known_app(1), nullptr);
    g_fresh_name = known_app(1)->name;
    expect_one_reset_puts_back(MODULES, ResetLook::undoes);
}

} // namespace
