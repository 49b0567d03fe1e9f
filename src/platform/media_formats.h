// The kinds of file a drive's image may be besides a plain dump of its sectors, told by their
// content: compressed images and zip archives holding one image (unpacked into memory), and
// sector images of diskette preservation tools (ImageDisk, Teledisk, CopyQM; read through
// libdsk into a plain dump with a map of the sectors the image does not hold). Used by the
// image drives only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace disklore {

// The bytes of a medium as its file system sees them; a read that touches a sector in
// `missing` fails as a sector the medium does not have.
struct MediumBytes {
  std::vector<uint8_t> bytes;
  uint32_t sectorBytes = 512;
  std::vector<bool> missing;  // one per sector; empty: every sector is there
  std::string kind;           // "IMD", "TD0", "CQM", "zip", "gz", ... for the DEBUG trace
  // True when bytes [offset, offset + n) are all there.
  bool Has(uint64_t offset, std::size_t n) const;
};

// The most an image may unpack to (64 MiB unless changed); a larger one is refused.
constexpr uint64_t DefaultUnpackLimit = 64ull << 20;
uint64_t UnpackLimit();
void SetUnpackLimit(uint64_t bytes);

// What the first bytes of a file say it is: "zip", "gz", "xz", "bz2" (compressed), "IMD",
// "TD0", "CQM" (sector images), or "" (anything else: a plain image, an ISO image, ...).
std::string MediumKind(const uint8_t* head, std::size_t n);
// Whether a kind MediumKind gives is one of the compressed ones (unpacked by UnpackImage).
bool IsCompressedKind(const std::string& kind);

// Unpacks a compressed file or a zip holding one file (fd at any position; it is read from
// the start). 0, or a DOS code with the reason in words ("unpacks to more than 64 MiB",
// "the archive holds 3 files, not one image", ...).
uint16_t UnpackImage(int fd, const std::string& kind, MediumBytes& out, std::string& problem);

// Reads a sector image held in memory into a plain dump of its logical sectors (the layout
// of a PC diskette, as its boot sector tells). 0, or a DOS code and the reason.
uint16_t ReadSectorImage(const std::vector<uint8_t>& file, const std::string& kind,
                         MediumBytes& out, std::string& problem);

// The decoders of compressed and sector images (libarchive and libdsk). A program that reads
// such images puts them in place once at start (RegisterMediaDecoders); where none are, an
// image of those kinds is reported as one this program does not read. The decoders alone
// pull the two libraries into a program.
struct MediaDecoders {
  uint16_t (*unpack)(int fd, const std::string& kind, MediumBytes& out,
                     std::string& problem) = nullptr;
  uint16_t (*sectors)(const std::vector<uint8_t>& file, const std::string& kind, MediumBytes& out,
                      std::string& problem) = nullptr;
};
void RegisterMediaDecoders();
void UseMediaDecoders(const MediaDecoders& decoders);
const MediaDecoders& MediaDecodersInUse();
// The unpack limit and the decoders as they are before the program's start: 64 MiB, none.
void ResetMediaSettings();

}  // namespace disklore
