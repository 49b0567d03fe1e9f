// A small FAT12 diskette built byte by byte in memory, so a test can damage exactly one
// structure of it: boot sector and BPB, two FATs, a 16-entry root directory, data clusters.
//
// The sample volume: label DAMAGED; A.TXT (1,500 bytes in clusters 2, 3, 6); SUB (cluster 4)
// holding ".", "..", B.TXT (cluster 5) and, after them, deleted entries to the end of its
// cluster, so that reading it follows its chain.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace disklore::testing {

struct FatBuilder {
  uint32_t bps = 512, spc = 1, reserved = 1, fats = 2, rootEntries = 16, total = 200, fatSize = 1;
  uint8_t media = 0xF8;
  std::vector<uint8_t> bytes;

  void Put16(uint64_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(uint64_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  uint64_t FatOffset() const { return static_cast<uint64_t>(reserved) * bps; }
  uint64_t RootOffset() const { return FatOffset() + static_cast<uint64_t>(fats) * fatSize * bps; }
  uint64_t DataOffset() const { return RootOffset() + (rootEntries * 32 + bps - 1) / bps * bps; }
  uint64_t ClusterOffset(uint32_t c) const {
    return DataOffset() + static_cast<uint64_t>(c - 2) * spc * bps;
  }

  // An empty volume: the BPB, the media byte at the head of each FAT.
  void Format() {
    bytes.assign(static_cast<std::size_t>(total) * bps, 0);
    bytes[0] = 0xEB, bytes[1] = 0x3C, bytes[2] = 0x90;
    std::memcpy(&bytes[3], "TESTFMT ", 8);
    Put16(11, bps);
    bytes[13] = static_cast<uint8_t>(spc);
    Put16(14, reserved);
    bytes[16] = static_cast<uint8_t>(fats);
    Put16(17, rootEntries);
    Put16(19, total);
    bytes[21] = media;
    Put16(22, fatSize);
    bytes[38] = 0x29;
    std::memcpy(&bytes[43], "NO NAME    ", 11);
    std::memcpy(&bytes[54], "FAT12   ", 8);
    bytes[510] = 0x55, bytes[511] = 0xAA;
    SetFat(0, 0xF00u | media);
    SetFat(1, 0xFFF);
  }

  void SetFat(uint32_t cluster, uint32_t value) {
    for (uint32_t f = 0; f < fats; ++f) {
      uint64_t at = FatOffset() + static_cast<uint64_t>(f) * fatSize * bps + cluster + cluster / 2;
      uint32_t pair = bytes[at] | bytes[at + 1] << 8;
      pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
      Put16(at, pair & 0xFFFF);
    }
  }

  // One 32-byte entry; name11 is the 11-byte directory form ("A       TXT").
  void Entry(uint64_t at, const std::string& name11, uint8_t attr, uint32_t cluster, uint32_t size,
             uint16_t time = 0x5000, uint16_t date = 0x1C6E) {
    std::memset(&bytes[at], 0, 32);
    std::memcpy(&bytes[at], name11.data(), std::min<std::size_t>(11, name11.size()));
    bytes[at + 11] = attr;
    Put16(at + 22, time);
    Put16(at + 24, date);
    Put16(at + 26, cluster & 0xFFFF);
    Put32(at + 28, size);
  }
  uint64_t RootEntry(int i) const { return RootOffset() + 32u * static_cast<uint64_t>(i); }
  uint64_t SubEntry(int i) const { return ClusterOffset(4) + 32u * static_cast<uint64_t>(i); }

  void Sample() {
    Format();
    Entry(RootEntry(0), "DAMAGED    ", 0x08, 0, 0);
    Entry(RootEntry(1), "A       TXT", 0x20, 2, 1500);
    Entry(RootEntry(2), "SUB        ", 0x10, 4, 0);
    SetFat(2, 3), SetFat(3, 6), SetFat(6, 0xFFF);
    SetFat(4, 0xFFF);
    SetFat(5, 0xFFF);
    const uint32_t chain[] = {2, 3, 6}, clusterBytes = spc * bps;
    for (uint32_t i = 0; i < 1500; ++i)
      bytes[ClusterOffset(chain[i / clusterBytes]) + i % clusterBytes] =
          static_cast<uint8_t>('a' + i % 26);
    Entry(SubEntry(0), ".          ", 0x10, 4, 0);
    Entry(SubEntry(1), "..         ", 0x10, 0, 0);
    Entry(SubEntry(2), "B       TXT", 0x20, 5, 10);
    for (int i = 3; i < static_cast<int>(clusterBytes / 32); ++i) {
      Entry(SubEntry(i), "GONE    TXT", 0x20, 0, 0);
      bytes[SubEntry(i)] = 0xE5;
    }
    std::memcpy(&bytes[ClusterOffset(5)], "B contents", 10);
  }

  // The text A.TXT holds.
  static std::string SampleText() {
    std::string s;
    for (uint32_t i = 0; i < 1500; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }
};

}  // namespace disklore::testing
