// Loading the files of a scanned medium into the catalogue as Bulk Load entries, without any
// screen: one entry per file under the medium's label, the file's extension and the label as
// its categories. The Bulk Load screens and disklore-load both load through it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/package_record.h"
#include "load/archive_members.h"
#include "load/medium_scan.h"

namespace disklore {

// The package name every Bulk Load entry gets after its padded file name.
inline constexpr char BulkLoadMark[] = "   < bulk load > ";

// The entry Bulk Load makes of a file under a label (at most 20 characters), before the
// store's add normalises it.
PackageRecord BulkEntry(const ScannedFile& file, const std::string& label);

// The volume label of the medium at root ("A:\"), trailing blanks cut, cut to the label's
// width; empty when it has none ("NO NAME", a host directory) or cannot be read.
std::string MediumVolumeLabel(const std::string& root);

enum class LoadEnd : uint8_t {
  Completed,
  Stopped,  // a stop request or a false from progress
  Failed,   // the catalogue could not take an entry (Error says why)
};

struct LoadRequest {
  std::string Label;  // 1..20 characters
  // All entries one journalled change: the medium is in the catalogue whole or not at all.
  // Otherwise each entry is a change of its own and a stop keeps those added.
  bool OneChange = false;
  // Entries removed in the same change (a medium loaded anew; needs OneChange): a file still
  // there keeps the package name, categories, location and both texts of its old entry (the
  // one of the same name, in the same location when there are several), and its place on the
  // Tag List; the entries of files gone are removed, off the Tag List too.
  std::vector<int32_t> Replacing;
};

struct LoadResult {
  LoadEnd End = LoadEnd::Completed;
  uint16_t Error = 0;       // for Failed: the code of what failed
  bool ChangeOpen = false;  // stopped inside a OneChange load: see LoadMedium
  int Added = 0;
  int Kept = 0;                  // of Added: entries that kept what their old entry held
  int Removed = 0;               // old entries of files no longer there
  int32_t LastRecord = 0;        // the last new record number, or the r given when none
  std::vector<int32_t> Records;  // the new entries, in the order of the files
  ArchiveTally Archives;         // the entries made of archive members (not in Added)
};

// done files of total; false stops.
using LoadProgressFn = std::function<bool(int done, int total)>;

// Adds one entry per file, in order. A stop request of the backend or a false from progress
// ends the load with Stopped: a load of single changes keeps what it added; a OneChange load
// has then written nothing to the catalogue files and leaves its change open (ChangeOpen), so
// the caller must end without committing or closing the catalogue, which leaves the
// catalogue as it was before the medium.
LoadResult LoadMedium(const std::vector<ScannedFile>& files, const LoadRequest& request, int32_t r,
                      const LoadProgressFn& progress = {});

}  // namespace disklore
