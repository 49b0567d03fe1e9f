// Feeds arbitrary bytes to the FAT image reader as a whole image: mount it, walk its tree
// (a bounded number of directories, each cluster at most once, as a damaged image may lead
// anywhere), read every file found, count the free space and take the label. The reader must
// answer everything with a result code: no crash, no read outside the bytes, no hang.
#include <cstddef>
#include <cstdint>

#include "fuzz_volume_walk.h"
#include "platform/fat_image.h"

using namespace disklore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ImageReadFn read = fuzzing::HeldImage(data, size);
  FatVolume v;
  if (FatMount(read, size, v) != 0) return 0;
  fuzzing::WalkVolume(v);
  // Counting free clusters reads the whole FAT; a huge claimed volume fails at the first
  // entry the bytes do not hold.
  if (v.clusterCount < (1u << 20)) {
    uint32_t free = 0;
    FatFreeClusters(v, free);
  }
  FatVolumeLabel(v);
  return 0;
}
