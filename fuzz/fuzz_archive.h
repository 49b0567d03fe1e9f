// What the archive fuzz targets share: the input as the bytes of one archive file, with a
// check on every read that it stays inside them, and a walk that must end with a listing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/archive_list.h"

namespace disklore::fuzzing {

constexpr std::size_t FuzzMaxMembers = 64;

inline ArchiveBytes HeldBytes(const uint8_t* data, std::size_t size) {
  return {[data, size](uint64_t offset, void* buffer, std::size_t n) {
            if (offset > size || n > size - offset) std::abort();  // Get must never ask this
            std::memcpy(buffer, data + offset, n);
            return true;
          },
          size};
}

// The listing's own promises: at most the members asked for, each with a name.
inline void CheckListing(const ArchiveListing& out) {
  if (out.members.size() > FuzzMaxMembers) std::abort();
  for (const ArchiveMember& m : out.members)
    if (m.name.empty()) std::abort();
}

// One walker over the bytes from their start, then the whole listing (recognition first).
using Walker = void (*)(const ArchiveBytes&, uint64_t, std::size_t, ArchiveListing&);
inline int FuzzWalker(Walker walk, const uint8_t* data, std::size_t size) {
  ArchiveBytes bytes = HeldBytes(data, size);
  ArchiveListing out;
  walk(bytes, 0, FuzzMaxMembers, out);
  CheckListing(out);
  CheckListing(ListArchive(bytes, FuzzMaxMembers));
  return 0;
}

}  // namespace disklore::fuzzing
