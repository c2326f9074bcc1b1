/*
 * Passes allocation requests to the C heap, counting each one first so that a chosen request can
 * be made to return null instead. Zero sizes and counts are raised to 1, so a null result means
 * failure.
 */
#include "platform/heap.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> g_count{0};
std::atomic<long> g_fail_at{0};
std::atomic<bool> g_sticky{false};

// True when this request is the one the test seam asked to fail.
bool should_fail() {
    long n = ++g_count;
    long at = g_fail_at.load();
    if (at <= 0) return false;
    // With 3 set and not sticky, request 3 fails and 4 goes through; sticky fails both.
    return g_sticky ? n >= at : n == at;
}
} // namespace

void* far_alloc(std::size_t size) {
    if (should_fail()) return nullptr;
    return std::malloc(size ? size : 1);
}

void* far_calloc(std::size_t count, std::size_t size) {
    if (should_fail()) return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}

void* far_realloc(void* block, std::size_t size) {
    if (should_fail()) return nullptr;
    return std::realloc(block, size ? size : 1);
}

void far_free(void* block) {
    std::free(block);
}

void far_fail_at(long nth, bool sticky) {
    g_count = 0;
    g_sticky = sticky;
    g_fail_at = nth;
}

long far_alloc_count() {
    return g_count;
}
