// A FAT12/16/32 file system read from an image: a diskette dump, a hard-disk image with a
// partition table, or a block device. Pure: every byte comes through the read callback, so the
// reader can be fed any bytes (tests, fuzzing) and never reads outside what the callback has.
//
// Layout of a volume (offsets from the volume's first byte, sizes in sectors):
//
//   boot sector + reserved | FAT 1 | FAT 2 ... | root directory (FAT12/16) | data clusters 2, 3 ...
//
// The BIOS parameter block in the boot sector (little-endian):
//   11 bytes per sector (2)    13 sectors per cluster (1)   14 reserved sectors (2)
//   16 number of FATs (1)      17 root entries (2)          19 total sectors, 16-bit (2)
//   21 media byte (1)          22 sectors per FAT, 16-bit (2)  32 total sectors, 32-bit (4)
//   FAT12/16: 38 signature 29h, 43 volume label (11)
//   FAT32:    36 sectors per FAT (4), 44 root cluster (4), 66 signature 29h, 71 volume label (11)
//
// A directory entry (32 bytes): 0 name (8), 8 extension (3), 11 attribute, 20 cluster high
// word (FAT32), 22 time, 24 date, 26 first cluster, 28 size. A first name byte 00h ends the
// directory, E5h marks a deleted entry, 05h stands for a real E5h; attribute 0Fh is a long-name
// entry.
//
// Damage gives the codes a damaged diskette gives: DosGeneralFailure (31) for a boot sector
// that describes no FAT volume, DosSectorNotFound (27) for a sector the image does not have
// or a cluster outside the volume, DosDataError (23) for a structure that cannot be right (a
// chain that loops or ends early, a free or bad cluster inside a chain, a directory inside
// itself). A single entry whose name has bytes DOS does not allow is left out and counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace disklore {

// Fills buffer with n bytes of the image from offset on; false when they are not all there.
using ImageReadFn = std::function<bool(uint64_t offset, void* buffer, std::size_t n)>;

struct FatEntry {
  std::string name;  // "NAME.EXT", "NAME", "." or ".."; a label as its 11 bytes, blanks cut
  uint8_t attr = 0;
  uint32_t stamp = 0;  // DOS date << 16 | time
  uint32_t size = 0;
  uint32_t cluster = 0;  // first cluster; 0 = none (an empty file, or the root for "..")
};

struct FatVolume {
  ImageReadFn read;
  uint64_t base = 0;  // offset of the volume in the image (a partition's start)
  int fatBits = 12;
  uint32_t bytesPerSector = 512;
  uint32_t clusterBytes = 512;
  uint32_t clusterCount = 0;  // data clusters: numbers 2 .. clusterCount + 1
  uint32_t rootEntries = 0;   // FAT12/16: entries of the fixed root directory
  uint32_t rootCluster = 0;   // FAT32: first cluster of the root directory
  uint64_t fatOffset = 0, fatBytes = 0, rootOffset = 0, dataOffset = 0;
  uint8_t media = 0;
  std::string bootLabel;  // the boot sector's label, blanks cut; empty when none
  // The FAT is read in chunks as it is needed, and directories once read are kept (a volume
  // does not change under its reader); ForgetCachedReads drops both.
  std::unordered_map<uint64_t, std::vector<uint8_t>> fatChunks;
  struct CachedDirectory;
  std::unordered_map<uint32_t, std::shared_ptr<const CachedDirectory>> directories;
  std::size_t cachedEntries = 0;
  // A volume of another file system described in the same terms (an ISO 9660 image): its own
  // directory reader in place of the FAT one, and files that lie each in one run of clusters,
  // with no FAT and no free space.
  std::function<uint16_t(FatVolume&, uint32_t cluster, std::vector<FatEntry>&, uint32_t& skipped)>
      readDirectory;
  bool contiguousFiles = false;
};

// Reads the boot sector (or the partition table and then the first FAT partition's boot
// sector) and checks what it describes. imageSize is the image's length in bytes.
uint16_t FatMount(ImageReadFn read, uint64_t imageSize, FatVolume& v);

// The entries of a directory in their on-disk order (cluster 0 = the root): deleted and
// long-name entries left out, the volume label kept as its bytes stand. An entry that cannot
// be right (a name with bytes DOS does not allow) is left out and counted in *skipped; the
// rest of the directory is kept. When damage to the directory itself is met, the entries
// before it are in `entries` and its code is returned.
uint16_t FatReadDirectory(FatVolume& v, uint32_t cluster, std::vector<FatEntry>& entries,
                          uint32_t* skipped = nullptr);

// The clusters holding a file of `size` bytes from `first` on (as many as the size needs).
uint16_t FatFileClusters(FatVolume& v, uint32_t first, uint32_t size,
                         std::vector<uint32_t>& clusters);

// Reads up to n bytes of a file at position; got is less than n only at the end of the file.
uint16_t FatReadFile(FatVolume& v, const std::vector<uint32_t>& clusters, uint32_t size,
                     uint64_t position, void* buffer, std::size_t n, std::size_t& got);

// Drops what was kept of the FAT and the directories (a medium that may have been changed).
void ForgetCachedReads(FatVolume& v);

// Free clusters (FAT entries 0) of the volume.
uint16_t FatFreeClusters(FatVolume& v, uint32_t& free);

// The volume's label: the root directory's label entry, else the boot sector's; "NO NAME"
// counts as none, and a label holding bytes DOS would not show is shown as its alias.
std::string FatVolumeLabel(FatVolume& v);

// True for a name byte DOS accepts in a directory entry (blank padding aside).
bool FatNameByteAllowed(uint8_t c);

}  // namespace disklore
