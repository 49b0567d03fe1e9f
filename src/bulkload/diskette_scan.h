// The diskette scan of the Bulk Load screens: the work tables of bulkload/bulk_state.h filled
// by the scan of load/medium_scan.h under the wait window.
#pragma once
#include <cstdint>
#include <string>

#include "bulkload/bulk_state.h"
#include "load/medium_scan.h"

namespace disklore {

constexpr int DirEntryBytes = 80;  // what one DirTable path books (length byte + 79)
constexpr int BulkFileEntryBytes = 44;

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
