/*
 * Reads FAT12, FAT16 and FAT32 volumes out of a disk image through a caller's read function.
 * FatMount comes first: it finds the volume and fills the FatVolume with the offsets and sizes the
 * other functions compute with. A directory entry then supplies the first cluster and size for
 * FatFileClusters, whose list FatReadFile uses to find the bytes. FAT chunks and parsed
 * directories are cached in the FatVolume, so even reading changes it, and ForgetCachedReads must
 * be called before changed image contents can be seen. Functions that return uint16_t give 0 for
 * success and a DOS error code otherwise.
 */
#include "platform/fat_image.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/dos_names.h"
#include "platform/little_endian.h"

namespace disklore {

namespace {

constexpr uint16_t Ok = 0;
constexpr uint32_t FatChunkBytes = 4096;
constexpr std::size_t FatChunkLimit = 256;          // at most 1 MB of the FAT kept at once
constexpr uint32_t MaxDirectoryBytes = 65536 * 32;  // DOS's limit of 65,536 entries
constexpr uint8_t AttrLongName = 0x0F;
constexpr uint8_t AttrLabel = 0x08;
constexpr uint8_t AttrDir = 0x10;

// Only trailing blanks go; a field of nothing but blanks becomes an empty string.
std::string CutBlanks(const uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool IsPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

// A label as the program shows it: "NO NAME" and a blank label count as none; bytes DOS
// would not show turn it into its alias.
std::string LabelOrNone(std::string label) {
  while (!label.empty() && label.back() == ' ') label.pop_back();
  // The comparison comes after the blanks are cut, since a label field is padded to 11 bytes.
  if (label == "NO NAME") return {};
  return ShownLabel(label);
}

// The volume a boot sector describes, or false when its BPB cannot be one.
bool ParseBootSector(const uint8_t* b, uint64_t base, FatVolume& v) {
  uint32_t bps = Le16(b + 11);
  uint32_t spc = b[13];
  uint32_t reserved = Le16(b + 14);
  uint32_t fats = b[16];
  uint32_t rootEntries = Le16(b + 17);
  // A zero 16-bit sector count means that the 32-bit field holds the count.
  uint32_t total = Le16(b + 19) ? Le16(b + 19) : Le32(b + 32);
  uint32_t fat16Size = Le16(b + 22);
  // A zero 16-bit FAT size likewise points to the 32-bit field, and also marks the volume as
  // FAT32.
  uint32_t fatSize = fat16Size ? fat16Size : Le32(b + 36);
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
  if (!IsPowerOfTwo(spc) || spc > 128 || bps * spc > 65536) return false;
  if (reserved == 0 || fats == 0 || fats > 4 || total == 0 || fatSize == 0) return false;
  bool fat32 = fat16Size == 0;
  // FAT32 keeps its root in a cluster chain, so it must have no fixed root entries; the other two
  // kinds must have some.
  if (fat32 != (rootEntries == 0)) return false;
  // The root is rounded up to whole sectors: 112 entries take 3,584 bytes, or 7 sectors of 512.
  uint64_t rootSectors = (static_cast<uint64_t>(rootEntries) * 32 + bps - 1) / bps;
  uint64_t meta = reserved + static_cast<uint64_t>(fats) * fatSize + rootSectors;
  // This test also keeps the subtraction below from wrapping. A 360 KB diskette has 1 + 2 * 2 + 7
  // = 12 sectors before its data, which leaves (720 - 12) / 2 = 354 clusters.
  if (meta >= total) return false;
  uint64_t clusters = (total - meta) / spc;
  if (clusters == 0) return false;
  // FAT12 and FAT16 are told apart by the cluster count alone; 354 clusters make FAT12.
  int bits = fat32 ? 32 : clusters < 4085 ? 12 : 16;
  if ((bits == 16 && clusters > 65524) || (bits == 32 && clusters > 0x0FFFFFF5)) return false;
  uint64_t fatBytes = static_cast<uint64_t>(fatSize) * bps;
  // Cluster numbers start at 2, so the FAT needs two entries more than there are clusters. For 354
  // clusters that is 356, and 1,024 bytes hold 682 entries of 12 bits.
  if (fatBytes * 8 / static_cast<uint64_t>(bits) < clusters + 2) return false;

  // The root cluster test below can still refuse the volume after these fields are set, so v
  // counts only when the result is true.
  v.base = base;
  v.fatBits = bits;
  v.bytesPerSector = bps;
  v.clusterBytes = bps * spc;
  v.clusterCount = static_cast<uint32_t>(clusters);
  v.rootEntries = rootEntries;
  // Offsets count from the start of the image, not of the partition. On the 360 KB diskette the
  // FAT starts at 512, the root at 2,560 and the data at 6,144.
  v.fatOffset = base + static_cast<uint64_t>(reserved) * bps;
  v.fatBytes = fatBytes;
  v.rootOffset = v.fatOffset + static_cast<uint64_t>(fats) * fatBytes;
  v.dataOffset = v.rootOffset + rootSectors * bps;
  v.media = b[21];
  v.bootLabel.clear();
  if (fat32) {
    v.rootCluster = Le32(b + 44) & 0x0FFFFFFF;
    if (v.rootCluster < 2 || v.rootCluster > v.clusterCount + 1) return false;
    if (b[66] == 0x29) v.bootLabel = LabelOrNone(CutBlanks(b + 71, 11));
  } else {
    v.rootCluster = 0;
    if (b[38] == 0x29) v.bootLabel = LabelOrNone(CutBlanks(b + 43, 11));
  }
  return true;
}

// The diskettes of DOS 1.x carry no BPB; the media byte (first byte of the FAT in sector 1)
// tells their format.
bool ParseOldDiskette(const uint8_t* fatStart, FatVolume& v) {
  // The two bytes after the media byte must be FFh, as the reserved first entries of a FAT12 table
  // are.
  if (fatStart[1] != 0xFF || fatStart[2] != 0xFF) return false;
  struct Format {
    uint8_t media, spc;
    uint16_t rootEntries, total, fatSize;
  };
  static const Format formats[] = {
      {0xFE, 1, 64, 320, 1},   // 160 KB, one side, 8 sectors a track
      {0xFC, 1, 64, 360, 2},   // 180 KB, one side, 9 sectors
      {0xFF, 2, 112, 640, 1},  // 320 KB, two sides, 8 sectors
      {0xFD, 2, 112, 720, 2},  // 360 KB, two sides, 9 sectors
  };
  for (const Format& f : formats) {
    if (f.media != fatStart[0]) continue;
    // A boot sector is made up from the table row so that ParseBootSector works out the layout by
    // its usual rules. The signature byte stays zero, so no label is read from it.
    uint8_t b[512] = {};
    b[11] = 0x00, b[12] = 0x02;  // 512 bytes a sector
    b[13] = f.spc;
    b[14] = 1;
    b[16] = 2;
    b[17] = static_cast<uint8_t>(f.rootEntries), b[18] = static_cast<uint8_t>(f.rootEntries >> 8);
    b[19] = static_cast<uint8_t>(f.total), b[20] = static_cast<uint8_t>(f.total >> 8);
    b[21] = f.media;
    b[22] = static_cast<uint8_t>(f.fatSize);
    return ParseBootSector(b, 0, v);
  }
  return false;
}

// The type only admits a partition; its FAT width comes from the cluster count in ParseBootSector.
// The last six values are the first six with 10h added.
bool IsFatPartitionType(uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E:
      return true;
    default:
      return false;
  }
}

// One byte of the FAT through the chunk cache; false when the image does not have it.
bool FatByte(FatVolume& v, uint64_t offset, uint8_t& byte) {
  if (offset >= v.fatBytes) return false;
  uint64_t index = offset / FatChunkBytes;
  auto it = v.fatChunks.find(index);
  if (it == v.fatChunks.end()) {
    // A full cache is emptied as a whole; chunks still needed are simply read again.
    if (v.fatChunks.size() >= FatChunkLimit) v.fatChunks.clear();
    uint64_t start = index * FatChunkBytes;
    std::vector<uint8_t> chunk(
        static_cast<std::size_t>(std::min<uint64_t>(FatChunkBytes, v.fatBytes - start)));
    // A chunk that fails to load is not stored, so a later call tries the read again.
    if (!v.read(v.fatOffset + start, chunk.data(), chunk.size())) return false;
    it = v.fatChunks.emplace(index, std::move(chunk)).first;
  }
  byte = it->second[static_cast<std::size_t>(offset - index * FatChunkBytes)];
  return true;
}

uint16_t FatEntryOf(FatVolume& v, uint32_t cluster, uint32_t& value) {
  uint8_t b[4] = {};
  // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
  // the pair; cluster 5 starts at byte 7 and takes the high 12.
  uint64_t at = v.fatBits == 12   ? cluster + cluster / 2
                : v.fatBits == 16 ? static_cast<uint64_t>(cluster) * 2
                                  : static_cast<uint64_t>(cluster) * 4;
  int width = v.fatBits == 32 ? 4 : 2;
  // Bytes are fetched singly because a 12-bit entry can straddle two chunks: cluster 2730 uses
  // bytes 4095 and 4096.
  for (int i = 0; i < width; ++i)
    if (!FatByte(v, at + static_cast<uint64_t>(i), b[i])) return DosSectorNotFound;
  if (v.fatBits == 12) {
    uint32_t pair = Le16(b);
    value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
  } else if (v.fatBits == 16) {
    value = Le16(b);
  } else {
    // The top four bits of a FAT32 entry are not part of the cluster number.
    value = Le32(b) & 0x0FFFFFFF;
  }
  return Ok;
}

bool InVolume(const FatVolume& v, uint32_t cluster) {
  return cluster >= 2 && cluster <= v.clusterCount + 1;
}

// The cluster after `cluster` in its chain: 0 at the end of the chain.
uint16_t NextCluster(FatVolume& v, uint32_t cluster, uint32_t& next) {
  // `cluster` is a copy, so callers may pass the same variable as `next`. On an error `next` keeps
  // its old value.
  uint32_t value = 0;
  if (uint16_t code = FatEntryOf(v, cluster, value)) return code;
  uint32_t bad = v.fatBits == 12 ? 0xFF7 : v.fatBits == 16 ? 0xFFF7 : 0x0FFFFFF7;
  // Values above the bad-cluster mark end the chain, so FF8h to FFFh all do in FAT12.
  if (value > bad) {
    next = 0;
    return Ok;
  }
  if (value == 0 || value == bad) return DosDataError;  // a free or bad cluster in a chain
  if (!InVolume(v, value)) return DosSectorNotFound;
  next = value;
  return Ok;
}

// The cluster must have passed InVolume: below 2 the subtraction would wrap. Cluster 2 lies at
// dataOffset itself.
uint64_t ClusterOffset(const FatVolume& v, uint32_t cluster) {
  return v.dataOffset + static_cast<uint64_t>(cluster - 2) * v.clusterBytes;
}

// Turns one 32-byte entry into a FatEntry. 0: an entry; 1: skip it; 2: the end of the
// directory; 3: an entry that cannot be right (skipped and counted).
constexpr int BadEntry = 3;
int ParseEntry(const FatVolume& v, const uint8_t* e, FatEntry& out) {
  if (e[0] == 0x00) return 2;
  if (e[0] == 0xE5) return 1;
  uint8_t attr = e[11];
  // Long-name entries also carry the label bit, so they must be skipped before the label test
  // below.
  if ((attr & 0x3F) == AttrLongName) return 1;
  out = FatEntry{};
  out.attr = attr;
  // The date goes in the high half and the time in the low half, so stamps compare in order of
  // time.
  out.stamp = static_cast<uint32_t>(Le16(e + 24)) << 16 | Le16(e + 22);
  out.cluster = Le16(e + 26);
  if (v.fatBits == 32)
    out.cluster = (out.cluster | static_cast<uint32_t>(Le16(e + 20)) << 16) & 0x0FFFFFFF;
  out.size = (attr & AttrDir) ? 0 : Le32(e + 28);
  // Labels return before the name checks, which would refuse some of them or change their case.
  if ((attr & AttrLabel) && !(attr & AttrDir)) {
    out.name = CutBlanks(e, 11);  // as it stands: FatVolumeLabel makes it fit to show
    return 0;
  }
  // The dot entries are matched whole, because the period is refused by the byte check below.
  if (std::memcmp(e, ".          ", 11) == 0) return out.name = ".", 0;
  if (std::memcmp(e, "..         ", 11) == 0) return out.name = "..", 0;
  uint8_t raw[11];
  std::memcpy(raw, e, 11);
  if (raw[0] == 0x05) raw[0] = 0xE5;  // a name that really starts with E5h
  if (raw[0] == ' ') return BadEntry;
  for (int i = 0; i < 11; ++i) {
    if (raw[i] == ' ') continue;
    if (!FatNameByteAllowed(raw[i])) return BadEntry;
    if (raw[i] >= 'a' && raw[i] <= 'z') raw[i] = static_cast<uint8_t>(raw[i] - 'a' + 'A');
  }
  std::string base = CutBlanks(raw, 8), ext = CutBlanks(raw + 8, 3);
  // A blank inside a name is kept, as DOS keeps it; an extension that starts with one is not
  // a name DOS could have written.
  if (!ext.empty() && ext[0] == ' ') return BadEntry;
  out.name = ext.empty() ? base : base + "." + ext;
  return 0;
}

// Reads one stretch of a directory (a sector of the fixed root, or a cluster).
// 0: go on; 2: the end marker was met; other: damage.
int ReadDirectoryBlock(FatVolume& v, uint64_t offset, uint32_t bytes,
                       std::vector<FatEntry>& entries, uint32_t& skipped) {
  std::vector<uint8_t> block(bytes);
  // A block that cannot be read adds no entries; those from earlier blocks stay in the list.
  if (!v.read(offset, block.data(), bytes)) return DosSectorNotFound;
  for (uint32_t at = 0; at + 32 <= bytes; at += 32) {
    FatEntry e;
    int r = ParseEntry(v, block.data() + at, e);
    if (r == BadEntry) ++skipped;
    if (r == 1 || r == BadEntry) continue;
    if (r == 2) return 2;
    if (r != 0) return r;
    entries.push_back(std::move(e));
  }
  return 0;
}

}  // namespace

bool FatNameByteAllowed(uint8_t c) { return DosEntryByteAllowed(c); }

uint16_t FatMount(ImageReadFn read, uint64_t imageSize, FatVolume& v) {
  // Resetting v also drops what was cached from an image mounted before.
  v = FatVolume{};
  v.read = std::move(read);
  uint8_t boot[512];
  if (imageSize < 512 || !v.read(0, boot, sizeof boot)) return DosGeneralFailure;
  // Sector 0 is tried as a boot sector first, then as a partition table, and last the FAT of an
  // old diskette is looked for in sector 1.
  if (ParseBootSector(boot, 0, v)) return Ok;
  if (boot[510] == 0x55 && boot[511] == 0xAA) {
    for (int i = 0; i < 4; ++i) {
      const uint8_t* p = boot + 446 + 16 * i;
      if ((p[0] != 0x00 && p[0] != 0x80) || !IsFatPartitionType(p[4])) continue;
      uint64_t base = static_cast<uint64_t>(Le32(p + 8)) * 512;
      // An empty slot, or one whose boot sector would lie beyond the image, is passed over.
      if (base == 0 || Le32(p + 12) == 0 || base + 512 > imageSize) continue;
      uint8_t partition[512];
      if (!v.read(base, partition, sizeof partition)) return DosSectorNotFound;
      // The first usable partition decides the result; later ones are not tried if it cannot be
      // parsed.
      return ParseBootSector(partition, base, v) ? Ok : DosGeneralFailure;
    }
  }
  uint8_t fatStart[3];
  if (imageSize >= 515 && v.read(512, fatStart, sizeof fatStart) && ParseOldDiskette(fatStart, v))
    return Ok;
  return DosGeneralFailure;
}

// The outcome of one directory read. The error code is kept with the entries, so a directory that
// failed fails again from the cache until the cache is emptied.
struct FatVolume::CachedDirectory {
  uint16_t code = 0;
  uint32_t skipped = 0;
  std::vector<FatEntry> entries;
};

namespace {
constexpr std::size_t CachedEntryLimit = 1 << 16;

uint16_t ReadDirectoryUncached(FatVolume& v, uint32_t cluster, std::vector<FatEntry>& entries,
                               uint32_t& skipped);
}  // namespace

uint16_t FatReadDirectory(FatVolume& v, uint32_t cluster, std::vector<FatEntry>& entries,
                          uint32_t* skipped) {
  auto it = v.directories.find(cluster);
  if (it == v.directories.end()) {
    auto d = std::make_shared<FatVolume::CachedDirectory>();
    // A volume with its own readDirectory uses that in place of the FAT layout, and its result is
    // cached in the same way.
    d->code = v.readDirectory ? v.readDirectory(v, cluster, d->entries, d->skipped)
                              : ReadDirectoryUncached(v, cluster, d->entries, d->skipped);
    // When the new directory would pass the limit, the others are dropped first. It is stored even
    // if it exceeds the limit alone.
    if (v.cachedEntries + d->entries.size() > CachedEntryLimit) {
      v.directories.clear();
      v.cachedEntries = 0;
    }
    v.cachedEntries += d->entries.size();
    it = v.directories.emplace(cluster, std::move(d)).first;
  }
  // The caller gets a copy, which stays valid when the cache is emptied. Entries read before an
  // error are handed over along with the code.
  entries = it->second->entries;
  if (skipped) *skipped = it->second->skipped;
  return it->second->code;
}

// The layout and the read function stay, so the volume remains mounted.
void ForgetCachedReads(FatVolume& v) {
  v.fatChunks.clear();
  v.directories.clear();
  v.cachedEntries = 0;
}

namespace {
uint16_t ReadDirectoryUncached(FatVolume& v, uint32_t cluster, std::vector<FatEntry>& entries,
                               uint32_t& skipped) {
  entries.clear();
  skipped = 0;
  // Cluster 0 stands for the root. On FAT12 and FAT16 that is a fixed area outside the clusters,
  // read sector by sector so that the end marker saves the rest.
  if (cluster == 0 && v.fatBits != 32) {
    uint64_t bytes = static_cast<uint64_t>(v.rootEntries) * 32;
    for (uint64_t at = 0; at < bytes; at += v.bytesPerSector) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(v.bytesPerSector, bytes - at));
      int r = ReadDirectoryBlock(v, v.rootOffset + at, n, entries, skipped);
      if (r == 2) break;
      if (r != 0) return static_cast<uint16_t>(r);
    }
    return Ok;
  }
  if (cluster == 0) cluster = v.rootCluster;
  if (!InVolume(v, cluster)) return DosSectorNotFound;
  std::unordered_set<uint32_t> seen;
  uint64_t read = 0;
  while (cluster != 0) {
    if (!seen.insert(cluster).second) return DosDataError;  // the chain loops
    read += v.clusterBytes;
    // Bounds the work on a damaged chain that is long but does not loop.
    if (read > MaxDirectoryBytes + v.clusterBytes) return DosDataError;
    int r = ReadDirectoryBlock(v, ClusterOffset(v, cluster), v.clusterBytes, entries, skipped);
    if (r == 2) break;
    if (r != 0) return static_cast<uint16_t>(r);
    if (uint16_t code = NextCluster(v, cluster, cluster)) return code;
  }
  return Ok;
}
}  // namespace

uint16_t FatFileClusters(FatVolume& v, uint32_t first, uint32_t size,
                         std::vector<uint32_t>& clusters) {
  clusters.clear();
  // Rounds up: 1,500 bytes in clusters of 1,024 need 2. An empty file needs none, so its first
  // cluster is not looked at.
  uint64_t needed = (static_cast<uint64_t>(size) + v.clusterBytes - 1) / v.clusterBytes;
  if (needed == 0) return Ok;
  if (first == 0) return DosDataError;
  if (!InVolume(v, first)) return DosSectorNotFound;
  // Checked before the reserve, so that a damaged size cannot ask for a huge list.
  if (needed > v.clusterCount) return DosDataError;
  clusters.reserve(static_cast<std::size_t>(needed));
  if (v.contiguousFiles) {
    // The last cluster is first + needed - 1 and may be at most clusterCount + 1. Here the FAT is
    // not consulted at all.
    if (first - 2 + needed > v.clusterCount) return DosSectorNotFound;
    for (uint64_t k = 0; k < needed; ++k) clusters.push_back(first + static_cast<uint32_t>(k));
    return Ok;
  }
  std::unordered_set<uint32_t> seen;
  uint32_t cluster = first;
  for (;;) {
    if (!seen.insert(cluster).second) return DosDataError;
    clusters.push_back(cluster);
    // Stops once the size is covered; whether the chain goes on after that is not checked.
    if (clusters.size() == needed) return Ok;
    if (uint16_t code = NextCluster(v, cluster, cluster)) return code;
    if (cluster == 0) return DosDataError;  // the chain ends before the file does
  }
}

// `clusters` must be the list FatFileClusters made for this file, as the numbers are not checked
// again here. Reading at or past the end gives Ok with `got` at 0, and after an error `got` tells
// how many bytes did arrive.
uint16_t FatReadFile(FatVolume& v, const std::vector<uint32_t>& clusters, uint32_t size,
                     uint64_t position, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (position >= size) return Ok;
  uint64_t want = std::min<uint64_t>(n, size - position);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (got < want) {
    uint64_t at = position + got;
    uint64_t index = at / v.clusterBytes;
    if (index >= clusters.size()) return DosDataError;
    uint64_t within = at % v.clusterBytes;
    // Each read stops at the end of its cluster, since the next one may lie elsewhere. With
    // clusters of 1,024, position 1,500 is byte 476 of the second cluster, so at most 548 bytes
    // come from it.
    std::size_t part =
        static_cast<std::size_t>(std::min<uint64_t>(want - got, v.clusterBytes - within));
    if (!v.read(ClusterOffset(v, clusters[static_cast<std::size_t>(index)]) + within, out + got,
                part))
      return DosSectorNotFound;
    got += part;
  }
  return Ok;
}

uint16_t FatFreeClusters(FatVolume& v, uint32_t& free) {
  free = 0;
  // Without a FAT to consult, the count is given as 0.
  if (v.contiguousFiles) return Ok;
  for (uint32_t c = 2; c <= v.clusterCount + 1; ++c) {
    uint32_t value = 0;
    if (uint16_t code = FatEntryOf(v, c, value)) return code;
    if (value == 0) ++free;
  }
  return Ok;
}

std::string FatVolumeLabel(FatVolume& v) {
  std::vector<FatEntry> root;
  // The result code is not looked at: entries read before an error can still hold the label, and
  // otherwise the boot sector's label serves.
  FatReadDirectory(v, 0, root);
  for (const FatEntry& e : root)
    if ((e.attr & AttrLabel) && !(e.attr & AttrDir)) {
      // Only the first label entry counts; if it is blank or "NO NAME", the boot sector's label is
      // used.
      std::string label = LabelOrNone(e.name);
      if (!label.empty()) return label;
      break;
    }
  return v.bootLabel;
}

}  // namespace disklore
