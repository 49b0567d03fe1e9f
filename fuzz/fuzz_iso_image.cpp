// Feeds arbitrary bytes to the ISO 9660 reader as a whole image: mount it, walk its tree (a
// bounded number of directories, each at most once, as a damaged image may point anywhere),
// read every file found and take the label. The reader must answer everything with a result
// code: no crash, no read outside the bytes, no hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_volume_walk.h"
#include "platform/iso_image.h"

using namespace disklore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The inputs are the first blocks of an image: the volume descriptors sit at 32 KB, so the
  // bytes given are laid from there on, with the zero-filled system area in front.
  std::vector<uint8_t> image(32768, 0);
  image.insert(image.end(), data, data + size);
  ImageReadFn read = fuzzing::HeldImage(image.data(), image.size());
  if (!LooksLikeIso(read, image.size())) return 0;
  FatVolume v;
  if (IsoMount(read, image.size(), v) != 0) return 0;
  fuzzing::WalkVolume(v);
  uint32_t free = 0;
  FatFreeClusters(v, free);
  FatVolumeLabel(v);
  return 0;
}
