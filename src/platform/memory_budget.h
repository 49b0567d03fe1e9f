// Bookkeeping of a conventional-memory budget. Every allocation the program makes from the
// real-mode heap is booked here and every release given back; the storage itself is ordinary
// C++. The largest free block always equals the free total. Every call may come from two
// threads at once.
#pragma once
#include <cstdint>

namespace disklore {

constexpr int64_t DefaultMemoryBudget = 560000;

// Start with DISKLORE_MEMORY bytes when that is set, else the default.
void InitMemoryBudget();
void SetMemoryBudget(int64_t bytes);
// The budget as it is before the program's start: the default, nothing booked.
void ResetMemoryBudget();
int64_t MemAvail();  // total free
int64_t MaxAvail();  // largest free block
// Books n bytes; false (nothing booked) when they do not fit.
bool MemAllocate(int64_t bytes);
void MemRelease(int64_t bytes);

}  // namespace disklore
