// What a medium's first bytes say it is, the unpack limit and the decoders in use: the part of
// the media formats that needs neither libarchive nor libdsk, so that a program that reads no
// such image links neither.
#include <cstring>

#include "platform/media_formats.h"

namespace disklore {

namespace {

// How images are unpacked: the limit and the decoders the program put in place at its start.
struct MediaSettings {
  uint64_t limit = DefaultUnpackLimit;
  MediaDecoders decoders;
};
MediaSettings Media;

bool Starts(const uint8_t* head, std::size_t n, const char* sig, std::size_t len) {
  return n >= len && std::memcmp(head, sig, len) == 0;
}

}  // namespace

bool MediumBytes::Has(uint64_t offset, std::size_t n) const {
  if (offset > bytes.size() || n > bytes.size() - offset) return false;
  if (missing.empty() || n == 0) return true;
  for (uint64_t s = offset / sectorBytes; s <= (offset + n - 1) / sectorBytes; ++s)
    if (s < missing.size() && missing[static_cast<std::size_t>(s)]) return false;
  return true;
}

uint64_t UnpackLimit() { return Media.limit; }
void SetUnpackLimit(uint64_t bytes) { Media.limit = bytes; }

std::string MediumKind(const uint8_t* head, std::size_t n) {
  if (Starts(head, n, "PK\x03\x04", 4)) return "zip";
  if (Starts(head, n, "\x1F\x8B", 2)) return "gz";
  if (Starts(head, n,
             "\xFD"
             "7zXZ\x00",
             6))
    return "xz";
  if (Starts(head, n, "BZh", 3)) return "bz2";
  if (Starts(head, n, "IMD ", 4)) return "IMD";
  // Teledisk: "TD" for a plain image, "td" for one in its advanced compression.
  if ((Starts(head, n, "TD", 2) || Starts(head, n, "td", 2)) && n >= 3 && head[2] == 0)
    return "TD0";
  if (Starts(head, n, "CQ\x14", 3)) return "CQM";
  return {};
}

bool IsCompressedKind(const std::string& kind) {
  return kind == "zip" || kind == "gz" || kind == "xz" || kind == "bz2";
}

void UseMediaDecoders(const MediaDecoders& decoders) { Media.decoders = decoders; }

const MediaDecoders& MediaDecodersInUse() { return Media.decoders; }

void ResetMediaSettings() { Media = MediaSettings{}; }

}  // namespace disklore
