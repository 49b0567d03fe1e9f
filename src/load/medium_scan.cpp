#include "load/medium_scan.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "common/fixed_text.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace disklore {

int LeftOutCounts::Total() const {
  int total = 0;
  for (int n : files) total += n;
  return total;
}

namespace {

// Identity of a directory, so that a directory reached a second time (a link back up the
// tree, a second link to the same place, an image's entry that leads to a directory already
// seen) is not walked again.
using DirIdentity = std::pair<uint64_t, uint64_t>;

// What a listing of a directory may hold besides plain files: the files a scan leaves out
// are counted, so hidden and system ones are listed too.
constexpr uint8_t ListingMask = AttrDirectory | AttrHidden | AttrSystem;

class Walk {
 public:
  Walk(const std::string& extension, const ScanProgressFn& progress)
      : filter_(extension.empty() ? std::string() : DosPatternForm("*." + extension)),
        progress_(progress) {}

  MediumScan scan;

  bool Stopping() {
    if (!scan.Stopped && StopRequested()) scan.Stopped = true;
    return scan.Stopped;
  }
  // The code a directory's listing ended with, when it tells of a directory not read whole.
  void Ended(uint16_t code, const std::string& dir) {
    const bool failed = code == DosAccessDenied || code == DosNotReady || code == DosDataError ||
                        code == DosSectorNotFound || code == DosGeneralFailure;
    if (failed && scan.ReadError == 0) {
      scan.ReadError = code;
      scan.ReadErrorPath = dir;
    }
  }
  bool Report(int scanned) {
    if (!progress_) return true;
    if (!progress_(
            {scanned, static_cast<int>(dirs_.size()) - 1, static_cast<int>(scan.Files.size())}))
      scan.Stopped = true;
    return !scan.Stopped;
  }

  // Breadth first, one level per pass, then sorted so each directory follows its parent.
  // Index 0 of dirs_ is unused, as in the table the screens show.
  void Directories(const std::string& root) {
    dirs_.assign(2, std::string());
    dirs_[1] = root;
    DirIdentity rootId;
    if (DosDirectoryIdentity(root, rootId.first, rootId.second) == DosOk) seen_.insert(rootId);
    std::size_t first = 1, last = 1;
    for (;;) {
      for (std::size_t i = first; i <= last && !Stopping(); ++i) {
        std::string p = dirs_[i];
        NormalisePath(p);
        Subdirectories(p, [&](const std::string& path) {
          assigned_.push_back(path);
          if (dirs_.size() <= MaxDirectories)
            dirs_.push_back(path);
          else
            dirs_[MaxDirectories] = path;
        });
      }
      first = last + 1;
      last = dirs_.size() - 1;
      if (last < first || Stopping()) break;
    }
    std::sort(dirs_.begin() + 1, dirs_.end());
    DosChDir(root);
  }

  // Takes the files of every directory found, then counts the files of those beyond the
  // limit.
  void Files() {
    for (std::size_t i = 1; i < dirs_.size() && !Stopping(); ++i) {
      if (!Report(static_cast<int>(i) - 1)) break;
      DirectoryFiles(dirs_[i], true);
    }
    if (!Stopping()) Report(static_cast<int>(dirs_.size()) - 1);
    if (!Stopping()) BeyondTheLimit();
    scan.Directories.assign(dirs_.begin() + 1, dirs_.end());
  }

 private:
  std::string filter_;
  const ScanProgressFn& progress_;
  std::vector<std::string> dirs_;
  std::vector<std::string> assigned_;  // every directory found, in the order found
  std::set<DirIdentity> seen_;

  // The subdirectories of directory p (with its closing backslash) not met before: names
  // without an extension only, as the "*." pattern returns them.
  template <typename Found>
  void Subdirectories(const std::string& p, Found found) {
    DosSearchRec rec;
    uint16_t code = DosFindFirst(p + "*.", AttrDirectory, rec);
    for (; code == DosOk; code = DosFindNext(rec)) {
      if (Stopping()) return;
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
      if (!seen_.insert({rec.device, rec.node}).second) continue;
      found(path);
    }
    Ended(code, p);
  }

  // The files of directory d: taken (when take) or counted by the cause that leaves them out.
  void DirectoryFiles(std::string d, bool take) {
    NormalisePath(d);
    std::string location = ShortenPath(d, BulkLocationWidth);
    if (!location.empty() && location.back() == '\\') location.pop_back();
    location = PadTo(location, BulkLocationWidth);
    DosSearchRec rec;
    uint16_t code = DosFindFirst(d + "*.*", ListingMask, rec);
    for (; code == DosOk; code = DosFindNext(rec)) {
      if (Stopping()) break;
      if (rec.name == "." || rec.name == "..") continue;
      const bool directory = rec.attr & AttrDirectory;
      const bool hasExtension = rec.name.find('.') != std::string::npos;
      if (rec.attr & (AttrHidden | AttrSystem)) {
        if (!directory) ++scan.Left[LeftOut::HiddenOrSystem];
        continue;
      }
      // A directory whose name has an extension is taken as a file; the others are walked.
      if (!hasExtension) {
        if (!directory) ++scan.Left[LeftOut::NoExtension];
        continue;
      }
      if (!filter_.empty() && !MatchDosPatternForms(filter_, DosPatternForm(rec.name))) {
        ++scan.Left[LeftOut::ExtensionFilter];
        continue;
      }
      if (!take) {
        ++scan.Left[LeftOut::DirectoryLimit];
      } else if (scan.Files.size() >= static_cast<std::size_t>(MaxBulkFiles)) {
        ++scan.Left[LeftOut::FileLimit];
      } else {
        scan.Files.push_back({PadTo(rec.name, BulkNameWidth), location, rec.time, d});
      }
    }
    if (!Stopping()) Ended(code, d);
  }

  // Directories found but not kept (each one past the hundredth took its place), and what
  // lies below them or below a kept one that was never walked: their files are counted.
  void BeyondTheLimit() {
    if (assigned_.size() + 1 <= static_cast<std::size_t>(MaxDirectories)) return;
    std::set<std::string> kept(dirs_.begin() + 1, dirs_.end());
    std::deque<std::string> dropped;
    for (const std::string& path : assigned_)
      if (!kept.count(path)) dropped.push_back(path);
    auto below = [&](const std::string& dir) {
      std::string p = dir;
      NormalisePath(p);
      Subdirectories(p, [&](const std::string& path) { dropped.push_back(path); });
    };
    for (const std::string& dir : kept) below(dir);
    while (!dropped.empty() && !Stopping()) {
      const std::string dir = dropped.front();
      dropped.pop_front();
      ++scan.Left.directories;
      DirectoryFiles(dir, false);
      below(dir);
    }
    DosChDir(dirs_[1]);
  }
};

}  // namespace

bool DriveReady(const std::string& root, uint16_t* answered) {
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
  if (answered) *answered = code;
  return ready;
}

MediumScan ScanMedium(const std::string& root, const std::string& extension,
                      const ScanProgressFn& progress) {
  std::string r = root;
  NormalisePath(r);
  Walk walk(extension, progress);
  DosResetSkippedEntries();
  walk.Directories(r);
  walk.Files();
  walk.scan.Left.badEntries = static_cast<int>(DosSkippedEntries());
  return std::move(walk.scan);
}

}  // namespace disklore
