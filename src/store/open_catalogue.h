// The open catalogue: everything the store keeps between calls, in one record. Its six files,
// the current entry, the outcome flags of the last operations, the page cache, the journal
// with its snapshot and record cache, the companion file, and the scratch memory that the
// scans keep from one call to the next. Nothing of the store outside this record changes
// once the program runs, except the tuning in StoreSettings below.
//
// Every store operation works on the calling thread's record, Catalogue(). A thread sees the
// process's own record unless it binds another one (BoundCatalogue), so that two threads can
// each read a catalogue opened for them alone and share nothing of the store: a reader in a
// tool's second thread does so. A record is used by one thread at a time.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/companion_file.h"
#include "data/package_record.h"
#include "store/btree_index.h"
#include "store/journal.h"
#include "store/page_cache.h"
#include "store/record_file.h"
#include "store/text_lines.h"

namespace disklore {

// The journal's working state; its layout is the journal's own (journal.cpp).
struct JournalState;
struct JournalStateDeleter {
  void operator()(JournalState* state) const;
};
JournalState* NewJournalState();

// One piece of a text as a read of its chain holds it.
struct TextChainPiece {
  int32_t number;
  TextRecord record;
};

struct OpenCatalogue {
  OpenCatalogue();
  OpenCatalogue(const OpenCatalogue&) = delete;
  OpenCatalogue& operator=(const OpenCatalogue&) = delete;

  // The six files, open from OpenDatabase (or a read-only open) to the close.
  DataFile PackageFile;     // DISKLORE.DB1
  DataFile TextFile;        // DISKLORE.DB2
  IndexFile CategoryIndex;  // DISKLORE.DX1
  IndexFile PackageIndex;   // DISKLORE.DX2
  IndexFile FileIndex;      // DISKLORE.DX3
  IndexFile LabelIndex;     // DISKLORE.DX4
  // The four index files, in the order of their DX numbers.
  std::array<IndexFile*, 4> Indexes() {
    return {&CategoryIndex, &PackageIndex, &FileIndex, &LabelIndex};
  }

  // The entry the main menu's commands start from; set from OpenDatabase and by the commands.
  int32_t CurrentRecord = 0;
  // The home drive had more than 9,200 bytes free at the last OpenDatabase or AddEntry.
  bool DiskSpaceOk = false;
  // The last open succeeded; outcome of the index operations.
  bool AccessOk = true;
  // Scratch of the record layer; holds nothing between calls.
  std::array<uint8_t, WorkBufferSize> WorkBuffer{};
  // The page slots shared by the record's open indexes.
  PageCacheState PageCache;
  // Figures of the journal since the catalogue was opened.
  JournalFigures JournalStats;
  // What the quick checks of the last OpenDatabase found (store/open_checks.h).
  std::vector<std::string> CatalogueDoubts;

  // ---- the modules' own, used only inside the store ----
  std::unique_ptr<JournalState, JournalStateDeleter> Journal;
  CatalogueCompanion Companion;     // the companion file of the open catalogue
  int BatchDepth = 0;               // AddBatch objects alive
  CatalogueSnapshot CheckSnapshot;  // of the check under way (catalogue_check.cpp)
  uint64_t LastIndexVersion = 0;    // the last version an index was given (btree_index.cpp)
  // Memory kept from one scan to the next, since fresh memory is paid for page by page: the
  // block of DB1 records a scan reads at a time, the spare blocks of DB2 records, and the
  // pieces of a text being read (with whether they are in use: a text read while another's
  // pieces are gone through takes memory of its own).
  std::vector<uint8_t> EntryBlock;
  std::vector<std::vector<uint8_t>> SpareTextBlocks;
  std::vector<TextChainPiece> ChainPieces;
  TextLineSplit ChainSplit;
  bool ChainBusy = false;
};

// Tuning that holds for the whole process, whichever catalogue is open: the journal's limits
// (tests and benchmarks set others before they open a catalogue), and the free memory the
// record layer found when the program started, which the start-up's DEBUG trace reports.
struct StoreSettings {
  JournalTuning JournalSettings;
  int32_t StartMemory = 0;  // free heap memory when the record layer was initialised
};
extern StoreSettings StoreWide;

// The calling thread's record. A plain thread-local pointer, set before the program's code
// runs, so each access is one load and no call.
extern constinit thread_local OpenCatalogue* BoundRecord;
inline OpenCatalogue& Catalogue() { return *BoundRecord; }

// Binds record to the calling thread for the object's lifetime; the record bound before comes
// back at its end.
class BoundCatalogue {
 public:
  explicit BoundCatalogue(OpenCatalogue& record) : before_(BoundRecord) { BoundRecord = &record; }
  ~BoundCatalogue() { BoundRecord = before_; }
  BoundCatalogue(const BoundCatalogue&) = delete;
  BoundCatalogue& operator=(const BoundCatalogue&) = delete;

 private:
  OpenCatalogue* before_;
};

// The process's record as at start: no file open, no journal, empty caches. What it held is
// let go without being written (the files' handles are closed, nothing is flushed); the tests
// call it before each test so that none sees what an earlier one left.
void ResetCatalogue();

}  // namespace disklore
