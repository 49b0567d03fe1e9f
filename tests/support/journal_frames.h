// Journals changed by hand for the damage tests: where each committed frame lies, and a
// frame appended after the last one that the writer would never make, yet with this
// journal's salt, the next sequence number and a checksum that holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "common/crc32c.h"
#include "store/journal.h"

namespace disklore::testing_support {

struct ForgedImage {
  uint8_t file = 0;
  int32_t record = 0;
  Bytes bytes;  // cut or filled with zeros to the file's record length
};

// The starts of the journal's frames as their heads chain them (salt and sequence as the
// header says), and last the end of the last of them.
inline std::vector<std::size_t> FrameStarts(const Bytes& journal) {
  std::vector<std::size_t> starts{std::size_t(JournalHeaderSize)};
  if (journal.size() < starts[0]) return starts;
  const uint32_t salt = GetU32(journal.data(), 4);
  uint32_t sequence = GetU32(journal.data(), 8);
  for (std::size_t at = starts[0]; journal.size() - at >= std::size_t(JournalFrameHeadSize);) {
    const uint8_t* f = journal.data() + at;
    if (GetU32(f, 0) != 0x464A4C44 || GetU32(f, 4) != salt || GetU32(f, 8) != sequence) break;
    at += std::size_t(JournalFrameHeadSize) + GetU32(f, 12);
    if (at > journal.size()) break;
    starts.push_back(at);
    ++sequence;
  }
  return starts;
}

// The journal cut after its last frame, and one frame of these images appended.
inline Bytes WithForgedFrame(const Bytes& journal, const std::vector<ForgedImage>& images) {
  const std::vector<std::size_t> starts = FrameStarts(journal);
  Bytes out(journal.begin(), journal.begin() + std::ptrdiff_t(starts.back()));
  Bytes payload;
  for (const ForgedImage& image : images) {
    // (A file number of none of the six gets DB1's record length.)
    const uint16_t length =
        CatalogueFiles[image.file < JournalFileCount ? image.file : 0].RecordLength;
    Bytes bytes = image.bytes;
    bytes.resize(length, 0);
    std::size_t at = payload.size();
    payload.resize(at + 7 + length);
    payload[at] = image.file;
    PutI32(payload.data(), at + 1, image.record);
    PutU16(payload.data(), at + 5, length);
    std::copy(bytes.begin(), bytes.end(), payload.begin() + std::ptrdiff_t(at + 7));
  }
  Bytes head(std::size_t(JournalFrameHeadSize), 0);
  PutU32(head.data(), 0, 0x464A4C44);
  PutU32(head.data(), 4, GetU32(journal.data(), 4));
  PutU32(head.data(), 8, GetU32(journal.data(), 8) + uint32_t(starts.size() - 1));
  PutU32(head.data(), 12, uint32_t(payload.size()));
  PutU32(head.data(), 16, Crc32c(payload.data(), payload.size(), Crc32c(head.data(), 16)));
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace disklore::testing_support
