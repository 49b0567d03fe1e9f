// The header walkers of our own (ARJ, ARC/PAK, ZOO) and the recognition of archive kinds.
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "platform/archive_list.h"
#include "platform/dos.h"
#include "platform/little_endian.h"

namespace disklore {

namespace {

uint32_t Crc32(const uint8_t* p, std::size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The text of a NUL-ended name field of at most n bytes.
std::string FieldName(const uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// ---- ARJ ----------------------------------------------------------------------------------
constexpr std::size_t ArjMaxBasic = 2600;
constexpr std::size_t ArjFixedMin = 30;  // the fixed part up to and including host data

struct ArjHeader {
  std::vector<uint8_t> basic;
  uint64_t next = 0;  // offset after the header and its extended headers
};

// The header at `at`: false at the end marker (size 0, `end` set) or on damage.
bool ReadArjHeader(const ArchiveBytes& bytes, uint64_t at, ArjHeader& h, bool& end) {
  end = false;
  uint8_t lead[4];
  if (!bytes.Get(at, lead, 4) || lead[0] != 0x60 || lead[1] != 0xEA) return false;
  std::size_t size = Le16(lead + 2);
  if (size == 0) {
    end = true;
    return false;
  }
  if (size > ArjMaxBasic || size < ArjFixedMin) return false;
  h.basic.resize(size + 4);
  if (!bytes.Get(at + 4, h.basic.data(), size + 4)) return false;
  if (Crc32(h.basic.data(), size) != Le32(h.basic.data() + size)) return false;
  if (h.basic[0] < ArjFixedMin || h.basic[0] > size) return false;
  h.basic.resize(size);
  uint64_t pos = at + 4 + size + 4;
  for (;;) {  // extended headers: each at least 1 byte plus its CRC, so this ends
    uint8_t ext[2];
    if (!bytes.Get(pos, ext, 2)) return false;
    uint16_t extSize = Le16(ext);
    pos += 2;
    if (extSize == 0) break;
    pos += extSize + 4u;
    if (pos > bytes.size) return false;
  }
  h.next = pos;
  return true;
}

// ---- ZOO ----------------------------------------------------------------------------------
constexpr uint32_t ZooTag = 0xFDC4A7DCu;
constexpr std::size_t ZooEntryFixed = 51;

// ---- recognition --------------------------------------------------------------------------
constexpr std::size_t ProbeBytes = 4096;

bool IsLhaHeaderAt(const uint8_t* p, std::size_t n) {
  if (n < 22) return false;
  if (p[2] != '-' || p[6] != '-' || p[3] != 'l') return false;
  if (p[4] != 'h' && p[4] != 'z') return false;
  // Level 0/1 headers give their size first; level 2 a 16-bit total; level 3 a word size of 4.
  uint8_t level = p[20];
  if (level > 3) return false;
  return level >= 2 || p[0] >= 22;
}

bool IsArjHeaderAt(const ArchiveBytes& bytes, uint64_t at) {
  ArjHeader h;
  bool end = false;
  return ReadArjHeader(bytes, at, h, end) && h.basic[6] == 2;
}

bool IsArcHeaderAt(const uint8_t* p, std::size_t n) {
  if (n < 29 || p[0] != 0x1A) return false;
  uint8_t method = p[1];
  if (method < 1 || (method > 11 && (method < 20 || method > 30))) return false;
  // The name: printable bytes up to a NUL within its 13.
  std::size_t len = 0;
  while (len < 13 && p[2 + len] != 0) {
    if (p[2 + len] < 0x20) return false;
    ++len;
  }
  return len > 0 && len < 13;
}

bool IsZooAt(const uint8_t* p, std::size_t n) {
  return n >= 34 && std::memcmp(p, "ZOO ", 4) == 0 && Le32(p + 20) == ZooTag;
}

// Where a DOS program's image ends (its overlay starts); 0 when the header says nothing sane.
uint64_t ProgramImageEnd(const uint8_t* p, std::size_t n) {
  if (n < 28) return 0;
  uint32_t lastPage = Le16(p + 2), pages = Le16(p + 4);
  if (pages == 0 || lastPage >= 512) return 0;
  return static_cast<uint64_t>(pages) * 512 - (lastPage ? 512 - lastPage : 0);
}

// An LHA or ARJ header within the window; its offset inside the window through `at`.
ArchiveKind FindHeaderIn(const ArchiveBytes& bytes, uint64_t base, const std::vector<uint8_t>& w,
                         uint64_t& at) {
  for (std::size_t i = 0; i + 2 < w.size(); ++i) {
    if (w[i + 2] == '-' && i + 7 <= w.size() && w[i + 3] == 'l' &&
        IsLhaHeaderAt(w.data() + i, w.size() - i)) {
      at = base + i;
      return ArchiveKind::Lzh;
    }
    if (w[i] == 0x60 && w[i + 1] == 0xEA && IsArjHeaderAt(bytes, base + i)) {
      at = base + i;
      return ArchiveKind::Arj;
    }
  }
  return ArchiveKind::None;
}

// A ZIP end-of-directory record whose comment reaches exactly to the end of the file.
bool EndsWithZipDirectory(const ArchiveBytes& bytes) {
  std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(bytes.size, ProbeBytes));
  std::vector<uint8_t> tail(n);
  if (n < 22 || !bytes.Get(bytes.size - n, tail.data(), n)) return false;
  for (std::size_t i = n - 22 + 1; i-- > 0;) {
    if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6 &&
        i + 22 + Le16(tail.data() + i + 20) == n)
      return true;
  }
  return false;
}

}  // namespace

bool ArchiveBytes::Get(uint64_t at, void* buffer, std::size_t n) const {
  if (at > size || n > size - at) return false;
  return n == 0 || read(at, buffer, n);
}

ArchiveKind DetectArchive(const ArchiveBytes& bytes, uint64_t& start) {
  start = 0;
  std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(bytes.size, ProbeBytes));
  std::vector<uint8_t> head(n);
  if (n < 4 || !bytes.Get(0, head.data(), n)) return ArchiveKind::None;
  const uint8_t* p = head.data();
  if (p[0] == 'P' && p[1] == 'K' && ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6)))
    return ArchiveKind::Zip;
  if (n >= 6 && std::memcmp(p, "Rar!\x1a\x07", 6) == 0) return ArchiveKind::Rar;
  if (std::memcmp(p, "MSCF", 4) == 0) return ArchiveKind::Cab;
  if (n >= 6 && std::memcmp(p, "7z\xBC\xAF\x27\x1C", 6) == 0) return ArchiveKind::SevenZip;
  if (IsZooAt(p, n)) return ArchiveKind::Zoo;
  if (IsLhaHeaderAt(p, n)) return ArchiveKind::Lzh;
  if (p[0] == 0x60 && p[1] == 0xEA && IsArjHeaderAt(bytes, 0)) return ArchiveKind::Arj;
  if (IsArcHeaderAt(p, n)) return ArchiveKind::Arc;
  if (n >= 262 && std::memcmp(p + 257, "ustar", 5) == 0) return ArchiveKind::Tar;

  // A self-extracting file: a program (an .EXE's MZ header, or a .COM) with an archive after it.
  // An .EXE whose image fills the file carries nothing: the one read above settles it.
  bool exe = (p[0] == 'M' && p[1] == 'Z') || (p[0] == 'Z' && p[1] == 'M');
  uint64_t imageEnd = exe ? ProgramImageEnd(p, n) : 0;
  if (exe && (imageEnd == 0 || imageEnd >= bytes.size)) return ArchiveKind::None;
  if (EndsWithZipDirectory(bytes)) return ArchiveKind::Zip;
  if (!exe) return FindHeaderIn(bytes, 0, head, start);
  std::size_t m = static_cast<std::size_t>(std::min<uint64_t>(bytes.size - imageEnd, ProbeBytes));
  std::vector<uint8_t> window(m);
  if (!bytes.Get(imageEnd, window.data(), m)) return ArchiveKind::None;
  return FindHeaderIn(bytes, imageEnd, window, start);
}

void WalkArj(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out) {
  ArjHeader h;
  bool end = false;
  if (!ReadArjHeader(bytes, start, h, end) || h.basic[6] != 2) {
    out.damaged = true;
    return;
  }
  for (uint64_t at = h.next;;) {
    if (!ReadArjHeader(bytes, at, h, end)) {
      out.damaged = !end;
      return;
    }
    const uint8_t* b = h.basic.data();
    uint32_t packed = Le32(b + 12);
    std::size_t first = b[0];
    std::string path = FieldName(b + first, h.basic.size() - first);
    uint8_t type = b[6];
    if (type <= 1) {
      ArchiveMember m;
      std::size_t cut = path.find_last_of("/\\");
      m.name = cut == std::string::npos ? path : path.substr(cut + 1);
      // Archives made on UNIX and NeXT hosts carry the host's own time, the others a DOS stamp.
      uint8_t host = b[3];
      m.stamp = host == 2 || host == 8 ? PackDosStamp(static_cast<std::time_t>(Le32(b + 8)))
                                       : Le32(b + 8);
      m.size = Le32(b + 16);
      m.encrypted = (b[4] & 0x01) != 0;
      if (!m.name.empty() && !TakeMember(out, maxMembers, std::move(m))) return;
    }
    at = h.next + packed;
    if (at > bytes.size) {
      out.damaged = true;
      return;
    }
  }
}

void WalkArc(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out) {
  for (uint64_t at = start;;) {
    uint8_t h[29];
    if (!bytes.Get(at, h, 2) || h[0] != 0x1A) {
      out.damaged = true;
      return;
    }
    uint8_t method = h[1];
    if (method == 0 || method == 31) return;  // the end (31: the end of a directory's part)
    std::size_t headerSize = method == 1 ? 25 : 29;
    if (!bytes.Get(at, h, headerSize) || (method > 11 && (method < 20 || method > 30))) {
      out.damaged = true;
      return;
    }
    uint32_t packed = Le32(h + 15);
    if (method <= 11) {
      if (method >= 10) out.kind = ArchiveKind::Pak;
      ArchiveMember m;
      m.name = FieldName(h + 2, 13);
      m.stamp = static_cast<uint32_t>(Le16(h + 19)) << 16 | Le16(h + 21);
      m.size = method == 1 ? packed : Le32(h + 25);
      if (m.name.empty()) {
        out.damaged = true;
        return;
      }
      if (!TakeMember(out, maxMembers, std::move(m))) return;
    }
    at += headerSize + static_cast<uint64_t>(packed);
  }
}

void WalkZoo(const ArchiveBytes& bytes, uint64_t start, std::size_t maxMembers,
             ArchiveListing& out) {
  uint8_t top[34];
  if (!bytes.Get(start, top, sizeof top) || Le32(top + 20) != ZooTag) {
    out.damaged = true;
    return;
  }
  // Each entry must lie after the one before, so a chain that points back cannot loop.
  uint64_t at = start + Le32(top + 24), previous = start;
  for (;;) {
    uint8_t e[58];
    if (at <= previous || !bytes.Get(at, e, ZooEntryFixed) || Le32(e) != ZooTag) {
      out.damaged = true;
      return;
    }
    uint32_t next = Le32(e + 6);
    if (next == 0) return;  // the closing empty entry
    if (e[30] == 0) {
      ArchiveMember m;
      m.name = FieldName(e + 38, 13);
      m.stamp = static_cast<uint32_t>(Le16(e + 14)) << 16 | Le16(e + 16);
      m.size = Le32(e + 20);
      if (e[4] == 2 && bytes.Get(at + ZooEntryFixed, e + ZooEntryFixed, 7)) {
        uint16_t variable = Le16(e + 51);
        std::size_t longLen = e[56];
        if (longLen > 0 && variable >= 2u + longLen) {
          std::vector<uint8_t> longName(longLen);
          if (bytes.Get(at + 58, longName.data(), longLen))
            m.name = FieldName(longName.data(), longLen);
        }
      }
      std::size_t cut = m.name.find_last_of("/\\");
      if (cut != std::string::npos) m.name.erase(0, cut + 1);
      if (!m.name.empty() && !TakeMember(out, maxMembers, std::move(m))) return;
    }
    previous = at;
    at = start + next;
  }
}

bool TakeMember(ArchiveListing& out, std::size_t maxMembers, ArchiveMember member) {
  if (out.members.size() >= maxMembers) {
    out.cut = true;
    return false;
  }
  out.members.push_back(std::move(member));
  return true;
}

}  // namespace disklore
