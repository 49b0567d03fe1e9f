/*
 * Keeps one counter of free bytes that allocations lower and releases raise; no storage is handled
 * here.
 */
#include "platform/memory_budget.h"

#include <cstdlib>

namespace disklore {

namespace {
int64_t freeBytes = DefaultMemoryBudget;
}

void InitMemoryBudget() {
  freeBytes = DefaultMemoryBudget;
  if (const char* v = std::getenv("DISKLORE_MEMORY")) {
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    // Text without leading digits or a negative number keeps the default; "400000K" counts as
    // 400000.
    if (end != v && n >= 0) freeBytes = n;
  }
}

void SetMemoryBudget(int64_t bytes) { freeBytes = bytes < 0 ? 0 : bytes; }
int64_t MemAvail() { return freeBytes; }
int64_t MaxAvail() { return freeBytes; }

bool MemAllocate(int64_t bytes) {
  if (bytes < 0 || bytes > freeBytes) return false;
  freeBytes -= bytes;
  return true;
}

void MemRelease(int64_t bytes) {
  if (bytes > 0) freeBytes += bytes;
}

}  // namespace disklore
