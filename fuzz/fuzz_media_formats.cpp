// Feeds arbitrary bytes to the readers of compressed and sector images, as a file of the kind
// its first bytes name (zip, gz, xz, bz2; IMD, TD0, CQM through libdsk): what they give back
// is then mounted as a FAT volume. Every input must end in a result code, with the unpacked
// size held to the limit: no crash, no hang, no read outside what the image holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fat_image.h"
#include "platform/media_formats.h"

using namespace disklore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string kind = MediumKind(data, size);
  if (kind.empty()) return 0;
  SetUnpackLimit(4 << 20);
  MediumBytes medium;
  std::string problem;
  if (kind == "IMD" || kind == "TD0" || kind == "CQM") {
    std::vector<uint8_t> file(data, data + size);
    if (ReadSectorImage(file, kind, medium, problem) != 0) return 0;
  } else {
    int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    uint16_t code = written ? UnpackImage(fd, kind, medium, problem) : 1;
    close(fd);
    if (code != 0) return 0;
  }
  if (medium.bytes.size() > UnpackLimit()) __builtin_trap();
  ImageReadFn read = [&medium](uint64_t offset, void* buffer, std::size_t n) {
    if (!medium.Has(offset, n)) return false;
    std::memcpy(buffer, medium.bytes.data() + offset, n);
    return true;
  };
  FatVolume v;
  if (FatMount(read, medium.bytes.size(), v) != 0) return 0;
  std::vector<FatEntry> entries;
  FatReadDirectory(v, 0, entries);
  FatVolumeLabel(v);
  return 0;
}
