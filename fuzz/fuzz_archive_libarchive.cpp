// Feeds arbitrary bytes to the libarchive listing: the first byte chooses the format (ZIP,
// LZH, RAR, CAB, 7z, tar), the rest is the archive file. No input may crash, hang or read
// outside the bytes.
#include "fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace disklore;
  if (size < 1) return 0;
  static const ArchiveKind Kinds[] = {ArchiveKind::Zip, ArchiveKind::Lzh,      ArchiveKind::Rar,
                                      ArchiveKind::Cab, ArchiveKind::SevenZip, ArchiveKind::Tar};
  ArchiveKind kind = Kinds[data[0] % 6];
  ArchiveBytes bytes = fuzzing::HeldBytes(data + 1, size - 1);
  ArchiveListing out;
  ListThroughLibarchive(bytes, 0, kind, fuzzing::FuzzMaxMembers, out);
  fuzzing::CheckListing(out);
  return 0;
}
