// The members of an archive file, read from its headers and directories only (nothing is
// unpacked): ZIP, LZH, RAR, CAB, 7z and tar through libarchive; ARJ, ARC/PAK and ZOO by small
// walkers of our own; self-extracting .EXE and .COM files recognised by their content. Pure:
// every byte comes through the read callback, and nothing outside [0, size) is ever asked for.
//
// ARJ (little-endian): each header is 60h EAh, a basic header size (2; 0 ends the archive, at
// most 2600), the basic header, its CRC-32 (4), then extended headers (size (2), bytes, CRC-32
// (4)) up to a size of 0. The basic header: 0 its fixed part's size, 4 flags (01h garbled),
// 6 file type (0/1 file, 2 the archive's own header, 3 directory, 4 label), 8 DOS time and
// date (4), 12 packed size (4), 16 original size (4), then at the fixed part's end the name
// (NUL-ended) and a comment. The first header is the archive's own; each file's packed bytes
// follow its header.
//
// ARC and PAK: each member is 1Ah, a method (0 ends the archive; 1 an old stored member whose
// header lacks the original size; 2..9, and 10/11 which only PAK writes), a name (13, NUL-
// ended), packed size (4), DOS date (2), time (2), CRC-16 (2), original size (4), then the
// packed bytes. Methods 20..29 are information records and 30 a directory: skipped whole.
//
// ZOO: at 20 the tag FDC4A7DCh, at 24 the offset of the first directory entry. An entry: 0 the
// tag (4), 4 type (1 or 2), 6 next entry's offset (4; 0 in the closing empty entry), 14 DOS
// date (2), 16 time (2), 20 original size (4), 30 deleted (1), 38 the 8.3 name (13); type 2
// adds at 51 the length of its variable part (2), at 56 a long name's length (1) and from 58
// the long name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fat_image.h"

namespace disklore {

enum class ArchiveKind : uint8_t { None, Zip, Lzh, Arj, Arc, Pak, Zoo, Rar, Cab, SevenZip, Tar };

// "zip", "lzh", "arj", "arc", "pak", "zoo", "rar", "cab", "7z", "tar"; "" for None.
const char* ArchiveKindName(ArchiveKind kind);

// Whether a file of this DOS name may be an archive worth opening: the archive extensions and
// the programs (.EXE, .COM) that may carry one.
bool MayHoldArchive(std::string_view dosName);

struct ArchiveMember {
  std::string name;     // as the archive spells it, any path dropped
  std::string dosName;  // upper-case 8.3; the alias rule where `name` is not a DOS name
  uint32_t stamp = 0;   // DOS date << 16 | time; 0 when the archive gives none
  uint64_t size = 0;    // unpacked size
  bool encrypted = false;
};

struct ArchiveListing {
  ArchiveKind kind = ArchiveKind::None;
  std::vector<ArchiveMember> members;  // files only (no directories), in archive order
  bool damaged = false;                // the walk stopped at damage; what came before is kept
  bool cut = false;                    // more members than were asked for
};

struct ArchiveBytes {
  ImageReadFn read;
  uint64_t size = 0;
  // n bytes at `at`, false when they are not all inside [0, size) or the read fails.
  bool Get(uint64_t at, void* buffer, std::size_t n) const;
};

// The kind of archive the bytes hold and where it starts (after a self-extractor's program);
// None for anything else. Looks at the first and last few kilobytes and, for a program, the
// bytes after its image.
ArchiveKind DetectArchive(const ArchiveBytes& bytes, uint64_t& start);

// Detects and lists at most maxMembers members.
ArchiveListing ListArchive(const ArchiveBytes& bytes, std::size_t maxMembers);

// The walkers behind ListArchive, each from the first header at `start`; they add to
// out.members (name, stamp, size, encrypted; dosName is filled by ListArchive) and set
// damaged / cut. WalkArc sets out.kind to Pak when a member uses a method only PAK writes.
void WalkArj(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out);
void WalkArc(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out);
void WalkZoo(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out);
// Zip, Lzh, Rar, Cab, SevenZip or Tar through libarchive, headers only.
void ListThroughLibarchive(const ArchiveBytes& bytes, uint64_t start, ArchiveKind kind,
                           std::size_t maxMembers, ArchiveListing& out);
// Adds one member for a walker; false once maxMembers are there (out.cut says so).
bool TakeMember(ArchiveListing& out, std::size_t maxMembers, ArchiveMember member);

// Whether DISKLORE_ARCHIVES=on is in the environment (archive contents wanted).
bool ArchiveSwitchInEnvironment();

// The DOS name a member gets: upper case when it is a valid 8.3 name, else its alias.
std::string MemberDosName(std::string_view name);

}  // namespace disklore
