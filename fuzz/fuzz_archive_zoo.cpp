// Feeds arbitrary bytes to the ZOO header walker as a whole archive file, and to the
// recognition and listing of any archive. No input may crash, hang or read outside the bytes.
#include "fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return disklore::fuzzing::FuzzWalker(disklore::WalkZoo, data, size);
}
