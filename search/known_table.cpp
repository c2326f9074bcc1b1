#include "search/known_table.h"

#include "platform/reset.h"

namespace {

// One entry as the build step writes it: scrambled strings and the values to copy.
struct KnownSource {
    char* name;
    char* program;
    uint8_t pause;
    uint16_t memory;
    uint16_t min_size;
    uint16_t max_size;
};

#include "known_apps.inc"

static_assert(KNOWN_ENTRIES == KNOWN_TABLE_SIZE - 2, "the table holds 358 known applications");

KnownApp table[KNOWN_TABLE_SIZE];
bool table_ready = false;

// The records are filled again on next use (the search data puts the strings back first).
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { table_ready = false; }), true);

void fill_table() {
    table[0] = KnownApp{};
    table[0].id = -1;
    for (int16_t i = 1; i <= KNOWN_ENTRIES; ++i) {
        const KnownSource& s = known_source[i - 1];
        KnownApp& r = table[i];
        r = KnownApp{};
        r.id = i;
        r.name = s.name; // the records point at the scrambled strings themselves
        r.program = s.program;
        r.pause = s.pause;
        r.memory = s.memory;
        r.min_size = s.min_size;
        r.max_size = s.max_size;
    }
    table[KNOWN_TABLE_SIZE - 1] = KnownApp{};
    table[KNOWN_TABLE_SIZE - 1].id = -1;
    table_ready = true;
}

} // namespace

KnownApp* known_app(int16_t index) {
    if (index < 0 || index >= KNOWN_TABLE_SIZE) return nullptr;
    if (!table_ready) fill_table();
    return &table[index];
}
