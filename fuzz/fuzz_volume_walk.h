// The walk the image fuzz targets share: every directory of a mounted volume (a bounded number,
// each at most once, as a damaged image may point anywhere) and every file found read through,
// then once at its end, where nothing is to be read; and the reader of an image held in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/fat_image.h"

namespace disklore::fuzzing {

constexpr int MaxWalkedDirectories = 64;

// Reads of the size bytes at data; a read that would leave them fails.
inline ImageReadFn HeldImage(const uint8_t* data, std::size_t size) {
  return [data, size](uint64_t offset, void* buffer, std::size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(buffer, data + offset, n);
    return true;
  };
}
constexpr std::size_t MaxFileBytes = 1 << 20;

inline void Walk(FatVolume& v, uint32_t cluster, int depth, std::set<uint32_t>& seen, int& dirs) {
  if (depth > 8 || ++dirs > MaxWalkedDirectories || !seen.insert(cluster).second) return;
  std::vector<FatEntry> entries;
  uint32_t skipped = 0;
  FatReadDirectory(v, cluster, entries, &skipped);
  for (const FatEntry& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    if (e.attr & 0x10) {
      Walk(v, e.cluster, depth + 1, seen, dirs);
    } else if (!(e.attr & 0x08)) {
      std::vector<uint32_t> clusters;
      if (FatFileClusters(v, e.cluster, e.size, clusters) != 0) continue;
      std::vector<uint8_t> buffer(4096);
      std::size_t got = 0;
      for (uint64_t at = 0; at < e.size && at < MaxFileBytes; at += got)
        if (FatReadFile(v, clusters, e.size, at, buffer.data(), buffer.size(), got) != 0 ||
            got == 0)
          break;
      FatReadFile(v, clusters, e.size, e.size, buffer.data(), 1, got);
    }
  }
}

// The whole tree from the root.
inline void WalkVolume(FatVolume& v) {
  std::set<uint32_t> seen;
  int dirs = 0;
  Walk(v, 0, 0, seen, dirs);
}

}  // namespace disklore::fuzzing
