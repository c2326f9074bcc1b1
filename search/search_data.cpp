/*
 * Holds the lookups that the drive scan and the name search ask about each file: which programs
 * are worth recognizing, and which applications are already listed. build_search_data fills bucket
 * chains from the known table, the learned list and the application list, then derives hash
 * indexes from the chains. wanted_fit and bare_fit query those indexes and fall back to the chains
 * when memory for an index ran out. have_mark matches a file against the listed applications and
 * sets its flag. Everything shares one g_data, so a build must come before the queries.
 */
#include "search/search_data.h"

#include "data/learned.h"
#include "data/listfile.h"
#include "data/registry.h"
#include "platform/ascii.h"
#include "platform/heap.h"
#include "platform/reset.h"
#include "search/crypt.h"
#include "search/known_table.h"
#include "search/search_run.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One listed application in a bucket chain. The nodes are elements of the single array have_nodes,
// indexed by identifier, and are released with it, not one by one.
struct HaveNode {
    int16_t id;
    HaveNode* next;
};

// FNV-1a over the upper-cased characters, so names that differ only in ASCII case get the same
// hash, as the case-blind comparison in find requires. The multiplication wraps modulo 2^32.
uint32_t name_hash(const char* s, std::size_t len) {
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < len; ++i) {
        h ^= ascii_upper(static_cast<unsigned char>(s[i]));
        h *= 16777619u;
    }
    return h;
}

// The records of an index by program name: one list per name, in the order of the chains, so
// a file costs one lookup however many records share its bucket.
struct NameNode {
    KnownApp* record;
    NameNode* next_same;
    NameNode* tail; // last node of the list, kept in the first one
    // Hash and length are kept so that find compares the text only when both agree.
    uint32_t hash;
    uint32_t len;
};

// Open-addressing hash table over records it does not own. Call prepare with the record count
// first, then add each record; records sharing a name take one slot and are linked in the order
// they were added.
class NameIndex {
  public:
    void reset() {
        far_free(nodes_);
        far_free(slots_);
        nodes_ = nullptr;
        slots_ = nullptr;
        used_ = 0;
        mask_ = 0;
    }
    // Room for `records` records; false (index unused) when memory runs out.
    bool prepare(std::size_t records) {
        reset();
        if (records == 0) return false;
        // At least twice as many slots as records leaves empty slots, which is what ends the
        // probing in find. The power of two lets mask_ replace a division: 100 records give 256
        // slots and mask 255.
        std::size_t slots = 16;
        while (slots < 2 * records)
            slots *= 2;
        nodes_ = static_cast<NameNode*>(far_calloc(records, sizeof(NameNode)));
        slots_ = static_cast<NameNode**>(far_calloc(slots, sizeof(NameNode*)));
        if (!nodes_ || !slots_) {
            reset();
            return false;
        }
        capacity_ = records;
        mask_ = static_cast<uint32_t>(slots - 1);
        return true;
    }
    bool ready() const { return slots_ != nullptr; }
    void add(KnownApp* r) {
        // Adding beyond the prepared capacity is ignored, since nodes_ cannot grow.
        if (!ready() || used_ == capacity_) return;
        std::size_t len = std::strlen(r->program);
        uint32_t h = name_hash(r->program, len);
        NameNode** slot = find(r->program, len, h);
        NameNode* n = &nodes_[used_++];
        *n = NameNode{r, nullptr, n, h, static_cast<uint32_t>(len)};
        if (*slot == nullptr) {
            *slot = n;
        } else {
            (*slot)->tail->next_same = n;
            (*slot)->tail = n;
        }
    }
    // First node of the records whose program is the first `len` characters of `name`.
    const NameNode* lookup(const char* name, std::size_t len) const {
        if (!ready()) return nullptr;
        return *find(name, len, name_hash(name, len));
    }

  private:
    NameNode** find(const char* name, std::size_t len, uint32_t h) const {
        // Linear probing that wraps at the table end. The result is either the slot of this name
        // or the empty slot where it belongs, so add and lookup can share it.
        for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
            NameNode* n = slots_[i];
            if (n == nullptr || (n->hash == h && n->len == len &&
                                 ascii_equal_fold(std::string_view(n->record->program, len),
                                                  std::string_view(name, len))))
                return &slots_[i];
        }
    }
    NameNode* nodes_ = nullptr;
    NameNode** slots_ = nullptr;
    std::size_t used_ = 0, capacity_ = 0;
    uint32_t mask_ = 0;
};

// What this module builds for a run.
struct SearchData {
    // Indexed by program kind, then by bucket_key; the 256 columns cover every value of that byte.
    KnownApp* wanted[3][256] = {};
    KnownApp* bare_heads[256] = {};
    // Last record of each bare chain, needed only while index_learned_list appends.
    KnownApp* bare_tails[256] = {};
    HaveNode* have[3][256] = {};
    HaveNode* have_nodes = nullptr; // identifiers 0 to the old count
    uint8_t* have_flags = nullptr;  // identifiers 0 to old count + 4
    int16_t listed = 0;
    KnownApp* learned_head = nullptr;
    bool known_plain = false; // the built-in strings are unscrambled once a run
    bool learned_unreadable = false;
    NameIndex wanted_names;
    NameIndex bare_names;
    // The have index by place: folded program name, drive letter and directory. Each key holds
    // its identifiers in chain order (newest first), so a file costs one lookup however many
    // applications are listed.
    std::unordered_map<std::string, std::vector<int16_t>> have_places;
};
SearchData g_data;

// Builds the name indexes from the chains, keeping their order.
void index_names() {
    // The records are counted first because prepare allocates a fixed number of nodes. Equal names
    // share kind and first character and so sit in one chain; walking chain by chain therefore
    // keeps their relative order.
    std::size_t wanted_records = 0, bare_records = 0;
    for (auto& kind : g_data.wanted)
        for (KnownApp* head : kind)
            for (KnownApp* r = head; r; r = r->chain_next)
                ++wanted_records;
    for (KnownApp* head : g_data.bare_heads)
        for (KnownApp* r = head; r; r = r->chain_next)
            ++bare_records;
    if (g_data.wanted_names.prepare(wanted_records))
        for (auto& kind : g_data.wanted)
            for (KnownApp* head : kind)
                for (KnownApp* r = head; r; r = r->chain_next)
                    g_data.wanted_names.add(r);
    if (g_data.bare_names.prepare(bare_records))
        for (KnownApp* head : g_data.bare_heads)
            for (KnownApp* r = head; r; r = r->chain_next)
                g_data.bare_names.add(r);
}

// Inserts at the head, so later table entries come first in their chain. The table ends at a null
// record or at one whose id differs from its position.
void index_known_table() {
    for (int16_t i = 1;; ++i) {
        KnownApp* r = known_app(i);
        if (r == nullptr || r->id != i) break;
        // crypt_toggle works in place, so a second build in the same run must not apply it again.
        if (!g_data.known_plain) {
            crypt_toggle(r->name);
            crypt_toggle(r->program);
        }
        KnownApp*& head = g_data.wanted[program_kind(r->program)][bucket_key(r->program)];
        r->chain_next = head;
        head = r;
    }
    g_data.known_plain = true;
}

// Learned records with a dot in the program go to the head of the wanted chains and are tried
// before the known table. Those without a dot are appended to the bare chains and keep the order
// of the list.
void index_learned_list() {
    if (g_data.learned_head == nullptr) {
        // A missing learned file is simply empty; one that is there is read whole or not used.
        g_data.learned_head = read_learned_file(list_path(LEARNED_FILE_NAME).c_str());
        g_data.learned_unreadable = list_read_state() == LIST_READ_UNREADABLE;
    }
    for (KnownApp* r = g_data.learned_head; r != nullptr; r = r->next) {
        // The records outlive a rebuild. A link left from an earlier build would otherwise trail
        // behind a record appended as the new tail.
        r->chain_next = nullptr;
        if (r->program == nullptr) continue; // a record without a program can never match
        if (std::strchr(r->program, '.') == nullptr) {
            uint8_t key = bucket_key(r->program);
            if (g_data.bare_tails[key] != nullptr)
                g_data.bare_tails[key]->chain_next = r;
            else
                g_data.bare_heads[key] = r;
            g_data.bare_tails[key] = r;
        } else {
            KnownApp*& head = g_data.wanted[program_kind(r->program)][bucket_key(r->program)];
            r->chain_next = head;
            head = r;
        }
    }
}

// Folds case so that equal places give equal keys. The zero character cannot occur inside a
// program name, so it separates the name from the drive and directory without ambiguity.
std::string place_key(const char* program, char drive, const char* directory) {
    std::string key;
    for (const char* p = program; *p; ++p)
        key += ascii_upper(*p);
    key += '\0';
    key += ascii_upper(drive);
    for (const char* p = directory; *p; ++p)
        key += ascii_upper(*p);
    return key;
}

// Enters each valid listed application in its bucket chain and, when drive and directory are
// known, also under its place key. Returns -1 when the nodes cannot be allocated.
int16_t index_have_list() {
    g_data.have_places.clear();
    if (g_data.listed < 1) return 0;
    far_free(g_data.have_nodes);
    g_data.have_nodes = static_cast<HaveNode*>(
        far_calloc(static_cast<std::size_t>(g_data.listed) + 1, sizeof(HaveNode)));
    if (g_data.have_nodes == nullptr) {
        search_err("out of memory in have list build\n");
        return -1;
    }
    // The counter is wider than an identifier because with 32767 applications an int16_t could not
    // pass the last one, and the loop would not end.
    for (int32_t k = 1; k <= g_data.listed; ++k) {
        auto i = static_cast<int16_t>(k);
        HaveNode& n = g_data.have_nodes[i];
        n.id = i;
        if (!app_valid(i)) continue;
        const AppRecord* a = app_get(i);
        if (a->program == nullptr) continue;
        HaveNode*& head = g_data.have[program_kind(a->program)][bucket_key(a->program)];
        n.next = head;
        head = &n;
        if (a->drive && a->directory) {
            std::vector<int16_t>& ids =
                g_data.have_places[place_key(a->program, a->drive[0], a->directory)];
            ids.push_back(i);
        }
    }
    return 0;
}

// Back to a program that has built nothing: indexes and flags released, the learned list
// released, the built-in strings scrambled again.
void reset_search_data() {
    // Scrambles only if a build unscrambled the strings; otherwise the toggle would do the
    // opposite.
    if (g_data.known_plain) {
        for (int16_t i = 1;; ++i) {
            KnownApp* r = known_app(i);
            if (r == nullptr || r->id != i) break;
            crypt_toggle(r->name);
            crypt_toggle(r->program);
        }
    }
    learned_free_list(g_data.learned_head);
    far_free(g_data.have_nodes);
    far_free(g_data.have_flags);
    g_data.wanted_names.reset();
    g_data.bare_names.reset();
    // Comes after the releases, since it overwrites the pointers they need; it also empties
    // have_places.
    g_data = SearchData{};
}

// The comma expression exists to run the registration during static initialization.
[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_search_data), true);

} // namespace

int16_t program_kind(const char* program) {
    if (program == nullptr) return PROGRAM_KIND_OTHER;
    std::size_t len = std::strlen(program);
    if (len < 4) return PROGRAM_KIND_OTHER;
    // The last four characters decide: for "edit.exe" the length is 8 and the tail starts at
    // offset 4.
    const char* tail = program + len - 4;
    if (ascii_equal_fold(tail, ".exe")) return PROGRAM_KIND_EXE;
    if (ascii_equal_fold(tail, ".com")) return PROGRAM_KIND_COM;
    return PROGRAM_KIND_OTHER;
}

uint8_t bucket_key(const char* program) {
    if (program == nullptr) return 0;
    // The unsigned cast keeps characters above 127 within the 0 to 255 range of the bucket arrays.
    return ascii_lower(static_cast<unsigned char>(program[0]));
}

int16_t build_search_data(bool learned_only, bool name_search) {
    g_data.listed = app_count;
    far_free(g_data.have_flags);
    // Five extra bytes make identifiers 0 to the old count + 4 valid, the range that have_flag and
    // set_have_flag check.
    g_data.have_flags =
        static_cast<uint8_t*>(far_calloc(static_cast<std::size_t>(g_data.listed) + 5, 1));
    if (g_data.have_flags == nullptr) {
        search_err("out of memory building search data\n");
        // A status of -12 is seen as 244, that is 256 - 12.
        search_exit(-12);
    }
    // Stale heads must go before indexing: inserting a record in front of a chain that already
    // contains it would close the chain into a loop.
    std::memset(g_data.wanted, 0, sizeof g_data.wanted);
    std::memset(g_data.bare_heads, 0, sizeof g_data.bare_heads);
    std::memset(g_data.bare_tails, 0, sizeof g_data.bare_tails);
    std::memset(g_data.have, 0, sizeof g_data.have);
    // A name search looks for one given program, so the wanted and bare chains stay empty and only
    // the have list is built.
    if (!name_search) {
        if (!learned_only) index_known_table();
        index_learned_list();
    }
    index_names();
    // An unreadable learned file ends the build here, before the have list is indexed.
    if (g_data.learned_unreadable) return SEARCH_DATA_UNREADABLE;
    return index_have_list() < 0 ? -3 : 0;
}

int16_t have_mark(const char* program, int16_t kind, const char* directory) {
    if (program == nullptr || directory == nullptr || kind < 0 || kind > 2) return 0;
    // Both characters of the drive prefix must be there, because the code below reads the
    // directory from offset 2: "c:\UTIL\" splits into drive c and "\UTIL\".
    if (directory[0] == 0 || directory[1] == 0) return 0;
    if (!g_data.have_places.empty()) {
        auto found = g_data.have_places.find(place_key(program, directory[0], directory + 2));
        if (found == g_data.have_places.end()) return 0;
        const std::vector<int16_t>& ids = found->second;
        // Backwards through ascending identifiers, so the highest valid one is flagged, the same
        // one the chain walk below would reach first.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            int16_t id = *it;
            // Applications can be released after the index was built, so each identifier is
            // checked again before its record is used.
            if (!app_valid(id) || program_kind(app_get(id)->program) != kind) continue;
            set_have_flag(id);
            return 1;
        }
        return 0;
    }
    for (HaveNode* n = g_data.have[kind][bucket_key(program)]; n != nullptr; n = n->next) {
        if (!app_valid(n->id)) continue; // released by the menu building
        const AppRecord* a = app_get(n->id);
        if (a->program == nullptr || !ascii_equal_fold(a->program, program)) continue;
        if (a->drive == nullptr || ascii_upper(a->drive[0]) != ascii_upper(directory[0])) continue;
        if (a->directory == nullptr || !ascii_equal_fold(a->directory, directory + 2)) continue;
        set_have_flag(n->id);
        return 1;
    }
    return 0;
}

int16_t old_count() {
    return g_data.listed;
}
// The range check of the have flags follows this count, so it must not exceed the count the flags
// were allocated for in build_search_data.
void set_old_count(int16_t count) {
    g_data.listed = count;
}

bool have_flag(int16_t id) {
    return g_data.have_flags != nullptr && id >= 0 && id <= g_data.listed + 4 &&
           g_data.have_flags[id] != 0;
}

void set_have_flag(int16_t id) {
    if (g_data.have_flags != nullptr && id >= 0 && id <= g_data.listed + 4)
        g_data.have_flags[id] = 1;
}

KnownApp* wanted_chain(int16_t kind, uint8_t key) {
    return (kind >= 0 && kind <= 2) ? g_data.wanted[kind][key] : nullptr;
}
KnownApp* bare_chain(uint8_t key) {
    return g_data.bare_heads[key];
}
KnownApp* learned_list() {
    return g_data.learned_head;
}

// The index and the chain walk give the same answer, because index_names adds records in chain
// order. `context` is handed to `fits` unchanged.
KnownApp* wanted_fit(const char* name, bool (*fits)(const KnownApp*, void*), void* context) {
    int16_t kind = program_kind(name);
    if (g_data.wanted_names.ready()) {
        for (const NameNode* n = g_data.wanted_names.lookup(name, std::strlen(name)); n;
             n = n->next_same)
            if (fits(n->record, context)) return n->record;
        return nullptr;
    }
    for (KnownApp* r = g_data.wanted[kind][bucket_key(name)]; r; r = r->chain_next)
        if (r->program && ascii_equal_fold(r->program, name) && fits(r, context)) return r;
    return nullptr;
}

KnownApp* bare_fit(const char* name, std::size_t base_len, bool (*fits)(const KnownApp*, void*),
                   void* context) {
    if (g_data.bare_names.ready()) {
        for (const NameNode* n = g_data.bare_names.lookup(name, base_len); n; n = n->next_same)
            if (fits(n->record, context)) return n->record;
        return nullptr;
    }
    // Compares the whole program with only the first base_len characters of the name: for
    // "edit.bak" and 4, the record "edit" matches. base_len must not exceed the length of the
    // name.
    for (KnownApp* q = g_data.bare_heads[bucket_key(name)]; q; q = q->chain_next)
        if (ascii_equal_fold(q->program, std::string_view(name, base_len)) && fits(q, context))
            return q;
    return nullptr;
}
