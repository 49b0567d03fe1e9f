// The lists the walks work on (ListKind) and the key texts the Search List carries
// (LoadOption takes the first three).
#pragma once
#include <cstdint>

namespace disklore {

enum ListKindCode : uint8_t {
  ListPackageNames = 1,  // DX2
  ListFileNames = 2,     // DX3
  ListLabelNames = 3,    // DX4
  ListSearchList = 4,
};

}  // namespace disklore
