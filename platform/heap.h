// The far heap: the one allocation entry point, with a seam that lets tests fail the Nth request.
#pragma once

#include <cstddef>
#include <cstdint>

// Null when memory runs out; far_calloc's block is zero-filled, far_realloc keeps the block
// when it fails.
[[nodiscard]] void* far_alloc(std::size_t size);
[[nodiscard]] void* far_calloc(std::size_t count, std::size_t size);
[[nodiscard]] void* far_realloc(void* block, std::size_t size);
void far_free(void* block); // null is ignored

// Test seam: make the nth allocation from now (1 = the next one) and every later one fail
// when `sticky`, or only that one otherwise. 0 turns the seam off.
void far_fail_at(long nth, bool sticky = false);
long far_alloc_count(); // allocations requested since start (or since the last far_fail_at)
