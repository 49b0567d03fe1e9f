#include "platform/iso_image.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_names.h"
#include "platform/little_endian.h"
#include "platform/terminal_backend.h"

namespace disklore {

namespace {

constexpr uint64_t DescriptorStart = 16;
constexpr int MaxDescriptors = 64;
constexpr uint32_t MaxDirectoryBytes = 2u << 20;
constexpr uint8_t FlagHidden = 0x01, FlagDirectory = 0x02, FlagMoreExtents = 0x80;

// What the reader keeps beside the volume: the length of every directory it has seen listed
// (a directory is known by its cluster; its length is in the record that names it).
struct IsoState {
  uint32_t blockBytes = 2048;
  uint32_t rootCluster = 0, rootLength = 0;
  std::string volumeId;
  bool joliet = false;  // names are UCS-2 (big-endian) of a Joliet tree
  std::unordered_map<uint32_t, uint32_t> directoryLength;
};

// A Joliet name (UCS-2, big-endian) as UTF-8.
std::string FromUcs2(const uint8_t* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    out += Utf8Of(static_cast<char32_t>(p[i]) << 8 | p[i + 1]);
  }
  return out;
}

uint32_t DosStamp(const uint8_t* d) {
  int year = 1900 + d[0], month = d[1], day = d[2], hour = d[3], minute = d[4], second = d[5];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return PackDosStamp(DosDateTime{});
  DosDateTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  return PackDosStamp(t);
}

// The Rock Ridge name in a record's system use area, or "" when it has none.
std::string RockRidgeName(const uint8_t* area, std::size_t n) {
  std::string name;
  std::size_t at = 0;
  while (at + 4 <= n) {
    std::size_t len = area[at + 2];
    if (len < 4 || at + len > n) break;
    if (area[at] == 'N' && area[at + 1] == 'M' && len >= 5) {
      uint8_t flags = area[at + 4];
      if (!(flags & 0x06))  // not "." or ".."
        name.append(reinterpret_cast<const char*>(area + at + 5), len - 5);
    }
    at += len;
  }
  return name;
}

struct Record {
  std::string hostName;
  FatEntry entry;
  uint32_t length = 0;  // of a directory
};

// One directory record at p (within one block of `room` bytes). 0: a record; 1: "." or "..";
// 3: a record that cannot be right.
int ParseRecord(const uint8_t* p, std::size_t room, bool joliet, Record& r) {
  std::size_t len = p[0];
  if (len < 34 || len > room) return 3;
  std::size_t nameLen = p[32];
  if (nameLen == 0 || 33 + nameLen > len) return 3;
  uint8_t flags = p[25];
  uint32_t extent = Le32(p + 2), size = Le32(p + 10);
  if (extent > 0xFFFFFFF0u - 2) return 3;
  if (nameLen == 1 && (p[33] == 0 || p[33] == 1)) {
    r.hostName = p[33] == 0 ? "." : "..";
  } else {
    std::size_t pad = (nameLen % 2 == 0) ? 1 : 0;
    std::size_t su = 33 + nameLen + pad;
    r.hostName = su < len && !joliet ? RockRidgeName(p + su, len - su) : std::string{};
    if (r.hostName.empty()) {
      if (joliet)
        r.hostName = FromUcs2(p + 33, nameLen);
      else
        r.hostName.assign(reinterpret_cast<const char*>(p + 33), nameLen);
      std::size_t semi = r.hostName.rfind(';');
      if (semi != std::string::npos) r.hostName.resize(semi);
      if (!r.hostName.empty() && r.hostName.back() == '.') r.hostName.pop_back();
    }
    if (r.hostName.empty() || r.hostName.find('\0') != std::string::npos ||
        r.hostName.find('/') != std::string::npos)
      return 3;
  }
  // Files in several extents or interleaved cannot be read as one run.
  if (!(flags & FlagDirectory) && ((flags & FlagMoreExtents) || p[26] != 0 || p[27] != 0)) return 3;
  r.entry = FatEntry{};
  r.entry.attr = (flags & FlagDirectory) ? AttrDirectory : AttrReadOnly;
  if (flags & FlagHidden) r.entry.attr |= AttrHidden;
  r.entry.stamp = DosStamp(p + 18);
  r.entry.cluster = extent + 2;
  r.entry.size = (flags & FlagDirectory) ? 0 : size;
  r.length = (flags & FlagDirectory) ? size : 0;
  return r.hostName == "." || r.hostName == ".." ? 1 : 0;
}

uint16_t ReadIsoDirectory(const std::shared_ptr<IsoState>& s, FatVolume& v, uint32_t cluster,
                          std::vector<FatEntry>& entries, uint32_t& skipped) {
  entries.clear();
  skipped = 0;
  bool root = cluster == 0 || cluster == s->rootCluster;
  if (root) cluster = s->rootCluster;
  auto known = s->directoryLength.find(cluster);
  uint32_t length = root ? s->rootLength : known == s->directoryLength.end() ? 0 : known->second;
  if (!root && known == s->directoryLength.end()) return DosSectorNotFound;
  if (length > MaxDirectoryBytes) return DosDataError;
  if (cluster < 2 ||
      static_cast<uint64_t>(cluster - 2) + (length + s->blockBytes - 1) / s->blockBytes >
          v.clusterCount)
    return DosSectorNotFound;
  if (root && !s->volumeId.empty()) {
    FatEntry label;
    label.name = s->volumeId;
    label.attr = AttrVolumeId;
    entries.push_back(label);
  }
  std::vector<Record> records;
  std::vector<uint8_t> block(s->blockBytes);
  for (uint32_t at = 0; at < length; at += s->blockBytes) {
    uint64_t offset = static_cast<uint64_t>(cluster - 2) * s->blockBytes + at;
    if (!v.read(offset, block.data(), block.size())) return DosSectorNotFound;
    std::size_t room = std::min<std::size_t>(block.size(), length - at);
    for (std::size_t p = 0; p < room && block[p] != 0;) {
      Record r;
      int k = ParseRecord(block.data() + p, room - p, s->joliet, r);
      if (k == 3) {
        ++skipped;  // its length cannot be trusted: the rest of the block goes with it
        break;
      }
      p += block[p];
      if (k == 1 && root) continue;
      records.push_back(std::move(r));
    }
  }
  // DOS names for the whole directory at once, so aliases follow the names alone.
  std::vector<std::string> hostNames;
  for (const Record& r : records)
    if (r.hostName != "." && r.hostName != "..") hostNames.push_back(r.hostName);
  std::map<std::string, std::string> dosName;
  for (NameMapping& m : MapDirectoryNames(hostNames)) dosName[m.hostName] = m.dosName;
  for (Record& r : records) {
    r.entry.name = r.hostName == "." || r.hostName == ".." ? r.hostName : dosName[r.hostName];
    if (r.entry.attr & AttrDirectory) {
      if (r.hostName != "." && r.hostName != "..") s->directoryLength[r.entry.cluster] = r.length;
    }
    entries.push_back(std::move(r.entry));
  }
  return 0;
}

// True when the root's "." record carries the mark of the system use sharing protocol that
// Rock Ridge names are written in.
bool HasRockRidge(FatVolume& v, const IsoState& s) {
  uint8_t block[2048];
  uint64_t at = static_cast<uint64_t>(s.rootCluster - 2) * s.blockBytes;
  if (s.blockBytes > sizeof block || !v.read(at, block, s.blockBytes)) return false;
  std::size_t len = block[0];
  return len >= 34 + 7 && len <= s.blockBytes && block[32] == 1 && block[34] == 'S' &&
         block[35] == 'P' && block[38] == 0xBE && block[39] == 0xEF;
}

}  // namespace

bool LooksLikeIso(const ImageReadFn& read, uint64_t imageSize) {
  uint8_t id[6];
  if (imageSize < DescriptorStart * 2048 + 2048) return false;
  return read(DescriptorStart * 2048, id, sizeof id) && std::memcmp(id + 1, "CD001", 5) == 0;
}

uint16_t IsoMount(ImageReadFn read, uint64_t imageSize, FatVolume& v) {
  v = FatVolume{};
  v.read = std::move(read);
  auto s = std::make_shared<IsoState>();
  // The primary descriptor, and a Joliet one when there is one (a supplementary descriptor
  // with the escape sequence of UCS-2 at 88).
  uint8_t d[2048], block[2048], joliet[2048];
  bool primary = false, haveJoliet = false;
  for (int i = 0; i < MaxDescriptors; ++i) {
    if (!v.read((DescriptorStart + static_cast<uint64_t>(i)) * 2048, block, sizeof block)) {
      if (primary) break;
      return DosGeneralFailure;
    }
    if (std::memcmp(block + 1, "CD001", 5) != 0 || block[0] == 255) break;
    if (block[0] == 1 && !primary) {
      std::memcpy(d, block, sizeof d);
      primary = true;
    } else if (block[0] == 2 && !haveJoliet && block[88] == '%' && block[89] == '/' &&
               (block[90] == '@' || block[90] == 'C' || block[90] == 'E')) {
      std::memcpy(joliet, block, sizeof joliet);
      haveJoliet = true;
    }
  }
  if (!primary) return DosGeneralFailure;
  uint32_t blocks = Le32(d + 80);
  uint32_t blockBytes = Le16(d + 128);
  if (blockBytes != 512 && blockBytes != 1024 && blockBytes != 2048) return DosGeneralFailure;
  if (blocks == 0 || blocks > 0xFFFFFFF0u - 2) return DosGeneralFailure;
  const uint8_t* root = d + 156;
  if (root[0] < 34 || !(root[25] & FlagDirectory)) return DosGeneralFailure;
  s->blockBytes = blockBytes;
  s->rootCluster = Le32(root + 2) + 2;
  s->rootLength = Le32(root + 10);
  if (s->rootCluster - 2 >= blocks) return DosGeneralFailure;
  // Long names: Rock Ridge in the primary tree (its root's "." record begins the system use
  // area with "SP"), else the Joliet tree when there is one, else the level-1 names.
  if (haveJoliet && !HasRockRidge(v, *s) && joliet[156] >= 34 &&
      (joliet[156 + 25] & FlagDirectory) && Le32(joliet + 156 + 2) < blocks) {
    s->joliet = true;
    s->rootCluster = Le32(joliet + 156 + 2) + 2;
    s->rootLength = Le32(joliet + 156 + 10);
  }
  std::string id(reinterpret_cast<const char*>(d + 40), 32);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
  s->volumeId = id;

  v.fatBits = 0;
  v.bytesPerSector = v.clusterBytes = blockBytes;
  v.clusterCount = blocks;
  v.dataOffset = 0;
  v.rootCluster = s->rootCluster;
  v.media = 0xF8;
  v.bootLabel.clear();
  v.contiguousFiles = true;
  v.readDirectory = [s](FatVolume& vol, uint32_t cluster, std::vector<FatEntry>& entries,
                        uint32_t& skipped) {
    return ReadIsoDirectory(s, vol, cluster, entries, skipped);
  };
  (void)imageSize;
  return 0;
}

}  // namespace disklore
