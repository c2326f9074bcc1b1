#include "platform/reset.h"

#include "platform/profile.h"

#include <mutex>
#include <vector>

namespace {

std::mutex& resets_mutex() {
    static std::mutex m;
    return m;
}

// Built on first use: registrations come from static initializers of other files.
std::vector<void (*)()>& resets() {
    static std::vector<void (*)()> list;
    return list;
}

} // namespace

void machine_reset_register(void (*reset)()) {
    std::lock_guard<std::mutex> lock(resets_mutex());
    resets().push_back(reset);
}

void machine_reset() {
    plat_profile_reread();
    std::vector<void (*)()> list;
    {
        std::lock_guard<std::mutex> lock(resets_mutex());
        list = resets();
    }
    for (auto fn : list)
        fn();
}
