#include "platform/memory_budget.h"

#include <atomic>
#include <cstdlib>

namespace disklore {

namespace {
// The one figure of the budget. Two readers of a catalogue book their buffers at once, so it
// changes only by atomic steps.
std::atomic<int64_t> freeBytes{DefaultMemoryBudget};
}  // namespace

void InitMemoryBudget() {
  int64_t start = DefaultMemoryBudget;
  if (const char* v = std::getenv("DISKLORE_MEMORY")) {
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    if (end != v && n >= 0) start = n;
  }
  freeBytes = start;
}

void SetMemoryBudget(int64_t bytes) { freeBytes = bytes < 0 ? 0 : bytes; }
void ResetMemoryBudget() { freeBytes = DefaultMemoryBudget; }
int64_t MemAvail() { return freeBytes; }
int64_t MaxAvail() { return freeBytes; }

bool MemAllocate(int64_t bytes) {
  if (bytes < 0) return false;
  int64_t now = freeBytes.load();
  do {
    if (bytes > now) return false;
  } while (!freeBytes.compare_exchange_weak(now, now - bytes));
  return true;
}

void MemRelease(int64_t bytes) {
  if (bytes > 0) freeBytes += bytes;
}

}  // namespace disklore
