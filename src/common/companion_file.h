// A file that rides with the catalogue's changes although the catalogue knows nothing of what
// it holds (the Tag List): its DOS path, where the journal's recovery puts back its newest
// image; Load reads it in after the recovery; Image gives the bytes it is to hold after a
// change, asked at every commit; DropStale takes out what no longer names its entry, told how
// to judge that; Save writes it at the close. A companion without a path is none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace disklore {

struct CatalogueCompanion {
  std::string Path;
  void (*Load)() = nullptr;
  std::vector<uint8_t> (*Image)() = nullptr;
  void (*DropStale)(bool (*namesEntry)(int32_t r, const std::string& text)) = nullptr;
  uint16_t (*Save)() = nullptr;
};

}  // namespace disklore
