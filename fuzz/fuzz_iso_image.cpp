// Feeds arbitrary bytes to the ISO 9660 reader as a whole image: mount it, walk its tree (a
// bounded number of directories, each at most once, as a damaged image may point anywhere),
// read every file found and take the label. The reader must answer everything with a result
// code: no crash, no read outside the bytes, no hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/iso_image.h"

namespace {

using namespace disklore;

constexpr int MaxDirectories = 64;
constexpr std::size_t MaxFileBytes = 1 << 20;

void Walk(FatVolume& v, uint32_t cluster, int depth, std::set<uint32_t>& seen, int& dirs) {
  if (depth > 8 || ++dirs > MaxDirectories || !seen.insert(cluster).second) return;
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
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The inputs are the first blocks of an image: the volume descriptors sit at 32 KB, so the
  // bytes given are laid from there on, with the zero-filled system area in front.
  std::vector<uint8_t> image(32768, 0);
  image.insert(image.end(), data, data + size);
  ImageReadFn read = [&image](uint64_t offset, void* buffer, std::size_t n) {
    if (offset > image.size() || n > image.size() - offset) return false;
    std::memcpy(buffer, image.data() + offset, n);
    return true;
  };
  if (!LooksLikeIso(read, image.size())) return 0;
  FatVolume v;
  if (IsoMount(read, image.size(), v) != 0) return 0;
  std::set<uint32_t> seen;
  int dirs = 0;
  Walk(v, 0, 0, seen, dirs);
  uint32_t free = 0;
  FatFreeClusters(v, free);
  FatVolumeLabel(v);
  return 0;
}
