// Shared by the tests that read a catalogue back: the records a whole walk of one list meets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/package_record.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "store/package_store.h"

namespace disklore::testing_support {

// The record numbers list `kind` (1 package, 2 file, 3 label names) meets in walk order, from
// its first entry until it comes round again, at most `limit` of them (a damaged list need
// never come round), in a walk of its own.
inline std::vector<int32_t> WalkedNumbers(uint8_t kind, std::size_t limit = SIZE_MAX) {
  ListWalk walk{CatalogueList(kind), {}};
  std::vector<int32_t> out;
  int32_t r = 0;
  std::string key;
  ListStep(walk, ListFirst, r, key);
  const int32_t first = r;
  while (r > 0 && key != "EMPTY" && out.size() < limit) {
    out.push_back(r);
    ListStep(walk, ListNext, r, key);
    if (r == first) break;
  }
  return out;
}

// The same walk's records.
inline std::vector<PackageRecord> WalkedRecords(uint8_t kind) {
  std::vector<PackageRecord> out;
  for (int32_t r : WalkedNumbers(kind)) out.push_back(ReadEntryRecord(r, true));
  return out;
}

}  // namespace disklore::testing_support
