/*
 * Books memory for the Bulk Load tables and fills them from a scan. ScanMedium returns lists
 * counted from 0, which ScanDiskette copies into the shared Diskette record counted from 1, where
 * the menus and the load find them.
 */
#include "bulkload/diskette_scan.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "screen/dialogs.h"

namespace disklore {

// The directory table is booked before MaxAvail is asked again, so the file table gets only what
// is left. The tables themselves are fixed arrays; the sizes here only record what was booked.
void AllocateBulkArrays() {
  int64_t n = std::min<int64_t>(MaxAvail() / DirEntryBytes, MaxDirectories);
  if (n < 0) n = 0;
  MemAllocate(n * DirEntryBytes);
  Diskette.DirTableSize = static_cast<int>(n);
  if (Program.DebugMode) {
    ConsoleWriteLn("Dir Array Size: " + std::to_string(n) +
                   "   Mem Reqd: " + std::to_string(n * DirEntryBytes));
  }
  int64_t m = std::min<int64_t>(MaxAvail() / BulkFileEntryBytes, MaxBulkFiles);
  if (m < 0) m = 0;
  MemAllocate(m * BulkFileEntryBytes);
  Diskette.FileTableSize = static_cast<int>(m);
  if (Program.DebugMode) {
    ConsoleWriteLn("Bulk Rec Array Size: " + std::to_string(m) +
                   "     Mem Reqd: " + std::to_string(m * BulkFileEntryBytes));
  }
}

// Resets every slot, not just those up to FileCount, but leaves DirTable and DirCount alone.
void ClearFileTable() {
  for (int i = 1; i <= MaxBulkFiles; ++i) {
    Diskette.FileTable[i].Name.assign(BulkNameWidth, ' ');
    Diskette.FileTable[i].Location.assign(BulkLocationWidth, ' ');
    Diskette.FileTable[i].Directory.clear();
    Diskette.FileTable[i].Stamp = 0;
    Diskette.FileTable[i].Selected = 1;
  }
  Diskette.FileCount = 0;
  Diskette.ScanLeftOut = {};
  Diskette.DiskLabel.clear();
}

void ScanDiskette(const std::string& root, const std::string& extension) {
  ClearFileTable();
  ShowWait("Searching for files... ");
  MediumScan scan = ScanMedium(root, extension);
  Diskette.DirCount = static_cast<uint8_t>(scan.Directories.size());
  // Slots past the last directory are emptied, so no path of an earlier diskette remains: with 3
  // directories, slots 4 and up become blank.
  for (std::size_t i = 1; i <= MaxDirectories; ++i)
    Diskette.DirTable[i] = i <= scan.Directories.size() ? scan.Directories[i - 1] : std::string();
  Diskette.FileCount = static_cast<uint16_t>(scan.Files.size());
  for (std::size_t i = 0; i < scan.Files.size(); ++i) {
    const ScannedFile& file = scan.Files[i];
    Diskette.FileTable[i + 1] = {file.Name, file.Location, file.Stamp, 1, file.Directory};
  }
  Diskette.ScanLeftOut = scan.Left;
  CloseWait(3);
}

}  // namespace disklore
