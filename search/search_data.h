// Search data: the wanted, bare and have indexes and the have flags, built once before the
// drives are searched and kept until the process ends.
#pragma once

#include "data/knownapp.h"

#include <cstddef>
#include <cstdint>

// PROGRAM_KIND_EXE (0) for a name ending in ".exe", PROGRAM_KIND_COM (1) for ".com",
// PROGRAM_KIND_OTHER (2) for anything else (also for a null name).
int16_t program_kind(const char* program);
// First character of a program name, A to Z folded to lower case, as an unsigned byte.
uint8_t bucket_key(const char* program);

// Builds the indexes for this run. 0; -1, -2 or -3 when the known table, the learned list or the
// have list could not be indexed; SEARCH_DATA_UNREADABLE when the learned file is there but could
// not be read whole (it must then not be rewritten). Ends the process (status 244) when the have
// flags cannot be had.
inline constexpr int16_t SEARCH_DATA_UNREADABLE = -4;
int16_t build_search_data(bool learned_only, bool name_search);

// 1 (and sets the have flag) when an application listed before the run has this program in this
// directory ("c:\UTIL\"); else 0.
int16_t have_mark(const char* program, int16_t kind, const char* directory);

// Applications listed before the run: identifiers 1 to the old count.
int16_t old_count();
void set_old_count(int16_t count);

// Have flag of a listed identifier (0 to old count + 4); false outside.
bool have_flag(int16_t id);
void set_have_flag(int16_t id);

// Chains of the indexes, for the drive scan.
KnownApp* wanted_chain(int16_t kind, uint8_t key);
KnownApp* bare_chain(uint8_t key);
KnownApp* learned_list();

// The first record, in chain order, whose program equals `name` and for which `fits` holds.
// One lookup by name: the cost does not grow with the number of records in the bucket.
KnownApp* wanted_fit(const char* name, bool (*fits)(const KnownApp*, void*), void* context);
// The same for the learned records without extension whose program is the first `base_len`
// characters of `name`.
KnownApp* bare_fit(const char* name, std::size_t base_len, bool (*fits)(const KnownApp*, void*),
                   void* context);
