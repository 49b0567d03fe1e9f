// The diskette scan of the Bulk Load screens: the work tables that hold what a scan finds
// (filled by the scan of load/medium_scan.h) under the wait window.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "load/medium_scan.h"

namespace disklore {

constexpr int DirEntryBytes = 80;  // what one DirTable path books (length byte + 79)
constexpr int BulkFileEntryBytes = 44;

// One file found by a scan.
struct BulkFileEntry {
  std::string Name;            // DOS name as found, blank-padded to 12 after the scan
  std::string Location;        // its directory, shortened to fit 25 characters, blank-padded to 25
  uint32_t Stamp = 0;          // DOS packed date and time of the file
  uint8_t Selected = 1;        // 1 = load this file
  std::string Directory = {};  // its directory in full, with the closing backslash
};

// Directory paths found by the last walk, DirTable[1..DirCount]; [1] is the root ("A:\"), the
// others parent path + name without a closing backslash. Index 0 is unused.
extern std::array<std::string, MaxDirectories + 1> DirTable;
extern uint8_t DirCount;
// Files found by the last scan, FileTable[1..FileCount]. Index 0 is unused.
extern std::array<BulkFileEntry, MaxBulkFiles + 1> FileTable;
extern uint16_t FileCount;
// Sizes booked by AllocateBulkArrays (100 and 500 after the start-up memory check).
extern int DirTableSize;
extern int FileTableSize;

// What the last scan left out, by cause; cleared with the table.
extern LeftOutCounts ScanLeftOut;

// Label of the diskette being loaded (at most 20 characters; empty: none given yet). It
// belongs with the file table: clearing the table empties it.
extern std::string DiskLabel;

// Books both tables against the memory budget, once at start-up (with the DEBUG trace lines).
void AllocateBulkArrays();
// Every entry blank (name 12 blanks, location 25 blanks, stamp 0, selected), count 0, no label,
// nothing left out.
void ClearFileTable();
// Fills DirTable and FileTable from every directory of the diskette (extension: empty or the
// only extension taken), under the "Searching for files... " wait window. Leaves the current
// directory at the diskette's root; callers restore their own.
void ScanDiskette(const std::string& root, const std::string& extension);

}  // namespace disklore
