#include "bulkload/diskette_scan.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "screen/dialogs.h"

namespace disklore {

std::array<std::string, MaxDirectories + 1> DirTable;
uint8_t DirCount = 0;
std::array<BulkFileEntry, MaxBulkFiles + 1> FileTable;
uint16_t FileCount = 0;
int DirTableSize = 0;
int FileTableSize = 0;
LeftOutCounts ScanLeftOut;
std::string DiskLabel;

void AllocateBulkArrays() {
  int64_t n = std::min<int64_t>(MaxAvail() / DirEntryBytes, MaxDirectories);
  if (n < 0) n = 0;
  MemAllocate(n * DirEntryBytes);
  DirTableSize = static_cast<int>(n);
  if (Program.DebugMode) {
    ConsoleWriteLn("Dir Array Size: " + std::to_string(n) +
                   "   Mem Reqd: " + std::to_string(n * DirEntryBytes));
  }
  int64_t m = std::min<int64_t>(MaxAvail() / BulkFileEntryBytes, MaxBulkFiles);
  if (m < 0) m = 0;
  MemAllocate(m * BulkFileEntryBytes);
  FileTableSize = static_cast<int>(m);
  if (Program.DebugMode) {
    ConsoleWriteLn("Bulk Rec Array Size: " + std::to_string(m) +
                   "     Mem Reqd: " + std::to_string(m * BulkFileEntryBytes));
  }
}

void ClearFileTable() {
  for (int i = 1; i <= MaxBulkFiles; ++i) {
    FileTable[i].Name.assign(BulkNameWidth, ' ');
    FileTable[i].Location.assign(BulkLocationWidth, ' ');
    FileTable[i].Directory.clear();
    FileTable[i].Stamp = 0;
    FileTable[i].Selected = 1;
  }
  FileCount = 0;
  ScanLeftOut = {};
  DiskLabel.clear();
}

void ScanDiskette(const std::string& root, const std::string& extension) {
  ClearFileTable();
  ShowWait("Searching for files... ");
  MediumScan scan = ScanMedium(root, extension);
  DirCount = static_cast<uint8_t>(scan.Directories.size());
  for (std::size_t i = 1; i <= MaxDirectories; ++i)
    DirTable[i] = i <= scan.Directories.size() ? scan.Directories[i - 1] : std::string();
  FileCount = static_cast<uint16_t>(scan.Files.size());
  for (std::size_t i = 0; i < scan.Files.size(); ++i) {
    const ScannedFile& file = scan.Files[i];
    FileTable[i + 1] = {file.Name, file.Location, file.Stamp, 1, file.Directory};
  }
  ScanLeftOut = scan.Left;
  CloseWait(3);
}

}  // namespace disklore
