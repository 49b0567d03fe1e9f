#include "bulkload/diskette_scan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/fixed_text.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "screen/dialogs.h"

namespace disklore {

const std::string TestDirectoryName = "XXXXX";

std::array<std::string, MaxDirectories + 1> DirTable;
uint8_t DirCount = 0;
std::array<BulkFileEntry, MaxBulkFiles + 1> FileTable;
uint16_t FileCount = 0;
int DirTableSize = 0;
int FileTableSize = 0;
std::string DiskLabel;

namespace {

// Identity of a directory, so that a directory reached a second time (a link back up the
// tree, a second link to the same place, an image's entry that leads to a directory already
// seen) is not walked again.
using DirIdentity = std::pair<uint64_t, uint64_t>;

bool IdentityOf(const std::string& dosPath, DirIdentity& id) {
  return DosDirectoryIdentity(dosPath, id.first, id.second) == DosOk;
}

// Adds the subdirectories of DirTable[index] (names without an extension only, as the "*."
// pattern returns them). Once 100 are known every further one overwrites entry 100.
void FindSubdirectories(int index, std::set<DirIdentity>& seen) {
  std::string p = DirTable[index];
  NormalisePath(p);
  DosSearchRec rec;
  for (uint16_t code = DosFindFirst(p + "*.", AttrDirectory, rec); code == DosOk;
       code = DosFindNext(rec)) {
    if (StopRequested()) return;
    if (rec.name == "." || rec.name == "..") continue;
    // The find's attribute tells a plain file at once: changing into each of thousands of
    // files would read the directory again for every one.
    if (!(rec.attr & AttrDirectory)) continue;
    std::string path = p + rec.name;
    // A path that would not fit with its closing backslash cannot be scanned: cut short it
    // would name another directory.
    if (path.size() + 1 > static_cast<std::size_t>(DirPathWidth)) continue;
    if (DosChDir(path) != DosOk) continue;  // not a directory that can be entered
    DosChDir("..");
    DirIdentity id{rec.device, rec.node};
    if (!seen.insert(id).second) continue;
    if (DirCount < MaxDirectories) ++DirCount;
    DirTable[DirCount] = path;
  }
}

// Breadth first, one level per pass, then sorted so each directory follows its parent.
void WalkDirectories(const std::string& root) {
  for (int i = 1; i <= MaxDirectories; ++i) DirTable[i].clear();
  DirTable[1] = root;
  DirCount = 1;
  std::set<DirIdentity> seen;
  DirIdentity rootId;
  if (IdentityOf(root, rootId)) seen.insert(rootId);

  int first = 1, last = 1;
  for (;;) {
    for (int i = first; i <= last && !StopRequested(); ++i) FindSubdirectories(i, seen);
    first = last + 1;
    last = DirCount;
    if (DirCount < first || StopRequested()) break;
  }

  int count = DirCount;
  for (int pass = 0; pass <= count; ++pass) {
    for (int j = 1; j < count; ++j) {
      if (DirTable[j + 1] < DirTable[j]) std::swap(DirTable[j], DirTable[j + 1]);
    }
  }
  DosChDir(root);
}

// Takes the files of directory d that have an extension (and match e when it is given).
void ScanFiles(std::string d, const std::string& e) {
  NormalisePath(d);
  std::string location = ShortenPath(d, BulkLocationWidth);
  std::string pattern = d + (e.empty() ? "*.*" : "*." + e);
  DosSearchRec rec;
  for (uint16_t code = DosFindFirst(pattern, AttrDirectory, rec); code == DosOk;
       code = DosFindNext(rec)) {
    if (FileCount >= MaxBulkFiles || StopRequested()) break;
    if (rec.name == "." || rec.name == "..") continue;
    if (rec.name.find('.') == std::string::npos) continue;
    BulkFileEntry& entry = FileTable[++FileCount];
    entry.Name = rec.name;
    entry.Location = location;
    entry.Directory = d;
    entry.Stamp = rec.time;
    entry.Selected = 1;
  }
}

}  // namespace

void AllocateBulkArrays() {
  int64_t n = std::min<int64_t>(MaxAvail() / DirEntryBytes, MaxDirectories);
  if (n < 0) n = 0;
  MemAllocate(n * DirEntryBytes);
  DirTableSize = static_cast<int>(n);
  if (DebugMode) {
    ConsoleWriteLn("Dir Array Size: " + std::to_string(n) +
                   "   Mem Reqd: " + std::to_string(n * DirEntryBytes));
  }
  int64_t m = std::min<int64_t>(MaxAvail() / BulkFileEntryBytes, MaxBulkFiles);
  if (m < 0) m = 0;
  MemAllocate(m * BulkFileEntryBytes);
  FileTableSize = static_cast<int>(m);
  if (DebugMode) {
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
  DiskLabel.clear();
}

bool DriveReady(const std::string& root) {
  std::string remembered;
  bool haveRemembered = DosGetCurrentDir(0, remembered) == DosOk;
  std::string r = root;
  NormalisePath(r);
  uint16_t code = DosChDir(r);
  if (code == DosOk) code = DosChDir("\\");
  if (code == DosOk) code = DosMkDir(TestDirectoryName);
  IoStatus = code;
  if (code == DosOk) IoStatus = DosRmDir(TestDirectoryName);
  bool ready = code == DosOk || code == DosWriteProtected;
  if (haveRemembered) DosChDir(remembered);
  return ready;
}

void ScanDiskette(const std::string& root, const std::string& extension) {
  ClearFileTable();
  ShowWait("Searching for files... ");
  std::string r = root;
  NormalisePath(r);
  WalkDirectories(r);
  for (int i = 1; i <= DirCount && !StopRequested(); ++i) ScanFiles(DirTable[i], extension);
  for (int i = 1; i <= MaxBulkFiles; ++i) {
    BulkFileEntry& entry = FileTable[i];
    if (!entry.Location.empty() && entry.Location.back() == '\\') entry.Location.pop_back();
    entry.Name = PadTo(entry.Name, BulkNameWidth);
    entry.Location = PadTo(entry.Location, BulkLocationWidth);
  }
  CloseWait(3);
}

}  // namespace disklore
