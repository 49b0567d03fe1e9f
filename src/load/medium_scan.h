// The scan of a medium for Bulk Load, without any screen: the readiness test of the drive and
// the walk over its directories that gives the files to load, with the count of every file
// left out and why. The Bulk Load screens and disklore-load both scan through it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace disklore {

constexpr int MaxDirectories = 100;
constexpr int MaxBulkFiles = 500;
constexpr int DirPathWidth = 79;
constexpr int BulkNameWidth = 12;
constexpr int BulkLocationWidth = 25;
constexpr int DiskLabelWidth = 20;

// The directory a readiness test makes and removes again in the root of the medium.
inline constexpr char TestDirectoryName[] = "XXXXX";

// Whether the drive holds a medium that can be read: a test directory is made in its root and
// removed at once (a write-protected medium counts as ready). The current drive and directory
// are the same afterwards. code (when given) is what the medium answered: 0 or 150 when ready.
bool DriveReady(const std::string& root, uint16_t* code = nullptr);

// Why a file of the medium is not loaded. Every file of the medium is counted once: under the
// first of these that applies, in this order, or as taken.
enum class LeftOut : uint8_t {
  HiddenOrSystem,   // attribute 02h or 04h
  NoExtension,      // a name without a period
  ExtensionFilter,  // not of the one extension asked for
  DirectoryLimit,   // in a directory beyond the first 100
  FileLimit,        // found after 500 files were taken
};
constexpr int LeftOutCauses = 5;

struct LeftOutCounts {
  std::array<int, LeftOutCauses> files{};
  int directories = 0;  // directories not scanned for the directory limit
  // Directory entries that cannot be right (a name DOS does not allow, ...), passed over by
  // the drive: not files, so not in Total.
  int badEntries = 0;
  int& operator[](LeftOut cause) { return files[static_cast<std::size_t>(cause)]; }
  int operator[](LeftOut cause) const { return files[static_cast<std::size_t>(cause)]; }
  int Total() const;

  bool operator==(const LeftOutCounts&) const = default;
};

// One file a scan takes.
struct ScannedFile {
  std::string Name;       // DOS name, blank-padded to 12
  std::string Location;   // its directory, shortened to 25 characters, blank-padded to 25
  uint32_t Stamp = 0;     // DOS packed date and time of the file
  std::string Directory;  // its directory in full, with the closing backslash
};

struct MediumScan {
  // The directories scanned, the root ("A:\") first, then in path order; each other one is
  // parent path + name without a closing backslash.
  std::vector<std::string> Directories;
  std::vector<ScannedFile> Files;  // in directory order, then in each directory's own order
  LeftOutCounts Left;
  bool Stopped = false;  // told to stop: what was found so far
  // The first directory that could not be read whole (left out of the scan, or cut short) and
  // the code it gave: 5 access denied, 21 not ready, 23, 27 or 31 a damaged medium; 0: none.
  uint16_t ReadError = 0;
  std::string ReadErrorPath;
};

// How far a scan or a load has come, for a progress display; false from the callback stops.
struct ScanProgress {
  int directoriesScanned = 0, directories = 0, files = 0;
};
using ScanProgressFn = std::function<bool(const ScanProgress&)>;

// Walks every directory of the medium at root (a DOS path, "A:\") and takes its files that
// have an extension (and match "*.extension" when extension is not empty), at most 100
// directories (once 100 are known every further one takes the place of the hundredth) and 500
// files. A stop request of the backend or a false from progress ends it with Stopped. The
// current directory is left at the medium's root; callers restore their own. The drive layer's
// count of skipped entries starts anew with each scan.
MediumScan ScanMedium(const std::string& root, const std::string& extension,
                      const ScanProgressFn& progress = {});

}  // namespace disklore
