// Shared by the tests that read a catalogue back: the records a whole walk of one list meets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/package_record.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "store/package_store.h"

namespace disklore::testing_support {

// The records of list `kind` (1 package, 2 file, 3 label names) in walk order, from its first
// entry until it comes round again; ListKind is left at kind.
inline std::vector<PackageRecord> WalkedRecords(uint8_t kind) {
  ListKind = kind;
  std::vector<PackageRecord> out;
  int32_t r = 0;
  std::string key;
  ListStep(ListFirst, r, key);
  const int32_t first = r;
  while (r > 0 && key != "EMPTY") {
    out.push_back(ReadEntryRecord(r, true));
    ListStep(ListNext, r, key);
    if (r == first) break;
  }
  return out;
}

}  // namespace disklore::testing_support
