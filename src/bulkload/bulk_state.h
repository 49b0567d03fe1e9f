// What Bulk Load keeps between its screens for the run, in two records: the tables of the
// diskette being loaded (what the last scan found and the label it is loaded under) and the
// user's choices (the drive, the extension, the labels used last, the step lit in Manual
// Mode). Each has a reset that puts it back as it is before start-up; ResetBulkLoad runs both.
// What AllocateBulkArrays booked stays booked: the memory budget is put back on its own.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "load/medium_scan.h"

namespace disklore {

constexpr int RecentLabelCount = 10;

// One file found by a scan.
struct BulkFileEntry {
  std::string Name;            // DOS name as found, blank-padded to 12 after the scan
  std::string Location;        // its directory, shortened to fit 25 characters, blank-padded to 25
  uint32_t Stamp = 0;          // DOS packed date and time of the file
  uint8_t Selected = 1;        // 1 = load this file
  std::string Directory = {};  // its directory in full, with the closing backslash

  bool operator==(const BulkFileEntry&) const = default;
};

struct DisketteTables {
  // Directory paths found by the last walk, DirTable[1..DirCount]; [1] is the root ("A:\"),
  // the others parent path + name without a closing backslash. Index 0 is unused.
  std::array<std::string, MaxDirectories + 1> DirTable;
  uint8_t DirCount = 0;
  // Files found by the last scan, FileTable[1..FileCount]. Index 0 is unused.
  std::array<BulkFileEntry, MaxBulkFiles + 1> FileTable;
  uint16_t FileCount = 0;
  // Sizes booked by AllocateBulkArrays (100 and 500 after the start-up memory check).
  int DirTableSize = 0;
  int FileTableSize = 0;
  // What the last scan left out, by cause; cleared with the table.
  LeftOutCounts ScanLeftOut;
  // Label of the diskette being loaded (at most 20 characters; empty: none given yet). It
  // belongs with the file table: clearing the table empties it.
  std::string DiskLabel;

  bool operator==(const DisketteTables&) const = default;
};
extern DisketteTables Diskette;

// The Bulk Load choices; they last for the run only (the configuration file does not hold
// them). The Bulk Load menu shows the drive and the extension in its item texts.
struct BulkLoadChoices {
  // Root of the drive Bulk Load scans: "A:\" (start) or "B:\".
  std::string FloppyDrive = "A:\\";
  // At most three characters; empty: every extension is scanned.
  std::string ExtensionFilter;
  // The last ten labels accepted, newest first.
  std::array<std::string, RecentLabelCount> RecentLabels;
  // Highlighted step of the Manual Mode menu (1..4), kept between uses.
  uint8_t ManualStep = 1;

  bool operator==(const BulkLoadChoices&) const = default;
};
extern BulkLoadChoices BulkChoices;

void ResetDiskette();
void ResetBulkChoices();
// Both records and the load core's settings (ResetLoadCore) back as before start-up: what a
// test that drives Bulk Load starts from.
void ResetBulkLoad();

}  // namespace disklore
