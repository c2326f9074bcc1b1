// The learned-application file tvfctch.lst and the learned list.
#pragma once

#include "data/knownapp.h"
#include "data/listfile.h"

#include <cstdint>

// A new record: empty title and program, pause off, memory 640, sizes 0..6000; null on no memory.
[[nodiscard]] LearnedApp* learned_new();
// Releases the record's name and program and the record; -1 for null, else 0.
int16_t learned_free(LearnedApp* app);
// Releases every record of the list.
void learned_free_list(LearnedApp* head);
// Head of the list in file order, or null (no file, wrong header, no good line).
LearnedApp* read_learned_file(const char* path);
// Number of records written, or -1 when the file cannot be created.
[[nodiscard]] int16_t write_learned_file(const char* path, const LearnedApp* head);
