#include "store/catalogue_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "store/btree_index.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/package_store.h"
#include "store/page_cache.h"
#include "store/record_file.h"

namespace disklore {

namespace {

// ---- catching the store's fatal reports -----------------------------------------------------

struct StoreHalted {
  int code;
};

// Passes everything to the backend in use, except that the program's ending becomes an
// exception the check catches.
class HaltBackend : public Backend {
 public:
  explicit HaltBackend(Backend& next) : next_(next) {}
  void Present() override { next_.Present(); }
  void Poll(int timeoutMs) override { next_.Poll(timeoutMs); }
  uint32_t Ticks() override { return next_.Ticks(); }
  void Delay(int ms) override { next_.Delay(ms); }
  std::time_t Now() override { return next_.Now(); }
  bool HasMouse() override { return next_.HasMouse(); }
  void Tone(uint32_t hz) override { next_.Tone(hz); }
  uint8_t ShiftFlags() override { return next_.ShiftFlags(); }
  [[noreturn]] void Exit(int code) override { throw StoreHalted{code}; }

 private:
  Backend& next_;
};

// ---- the files ------------------------------------------------------------------------------

const std::string Db1Name = "DISKLORE.DB1";
const std::string Db2Name = "DISKLORE.DB2";

struct IndexSpec {
  std::string name;
  int keyLength;
  bool duplicates;
};
const std::array<IndexSpec, 4> IndexSpecs = {{
    {"DISKLORE.DX1", CategoryKeyLength, false},
    {"DISKLORE.DX2", ListKeyLength, true},
    {"DISKLORE.DX3", ListKeyLength, true},
    {"DISKLORE.DX4", ListKeyLength, true},
}};

// What the check found in one file.
struct FileReport {
  std::string name;
  std::vector<std::string> problems;
  bool unusable = false;  // could not be opened at all
  std::string summary;    // shown after "ok"
  void Problem(const std::string& text) { problems.push_back(text); }
};

// What a damage code of the store means, for a line of the report.
std::string DamageKindText(uint16_t code) {
  switch (code) {
    case DamageItemCount:
      return "item count outside 0..46";
    case DamagePageReference:
      return "a child page outside the file";
    case DamageKeyLength:
      return "a key longer than the keys of this index";
    case DamageTooDeep:
      return "pages leading deeper than 8 levels";
    case DamageFreeChain:
      return "free chain or record number outside the file";
    case DamageTreeShape:
      return "a page below its minimum fill";
    case DamageTextLoop:
      return "a text chain that comes back to one of its pieces";
    case DamageTextReference:
      return "a text link outside DISKLORE.DB2";
    case DamageEntryReference:
      return "an entry number outside DISKLORE.DB1";
    case StatusRecordLengthDiffers:
    case StatusPageLengthDiffers:
      return "the record length in its header is wrong";
    case StatusNoRecordRead:
      return "shorter than its header record, or a record cut short";
    default:
      return AccessErrorText(code);
  }
}

std::string Number(long long n) { return std::to_string(n); }

// A key as the report shows it: trailing blanks cut, control bytes as dots.
std::string ShownKey(const std::string& key) {
  std::string s = TrimRight(key);
  for (char& c : s)
    if (uint8_t(c) < 0x20) c = '.';
  return "'" + s + "'";
}

// ---- read-only open -------------------------------------------------------------------------
// The check reads the catalogue as the program will see it after its start-up: the files
// with the journal's committed frames applied, all in memory (store/journal.h), so nothing
// is opened for writing. Each file is bound to that snapshot and its header read through the
// store's own header reading.

CatalogueSnapshot Snapshot;  // of the check under way

int SlotOf(const std::string& name) {
  for (int i = 0; i < JournalFileCount; ++i)
    if (name == JournalFileNames[std::size_t(i)]) return i;
  return -1;
}

bool OpenForReading(DataFile& file, const std::string& name, uint16_t recordLength,
                    uint16_t mismatchStatus, FileReport& report) {
  file = DataFile{};
  file.name = HomeFile(name);
  file.RecordLength = recordLength;
  const int slot = SlotOf(name);
  if (uint16_t code = Snapshot.codes[std::size_t(slot)]; code != 0) {
    report.unusable = true;
    report.Problem("cannot be opened: " + AccessErrorText(code));
    return false;
  }
  file.journalSlot = int8_t(slot);
  if (!RunGuarded([&] { ReadDataFileHeader(file, recordLength, mismatchStatus); })) {
    report.Problem("header: " + DamageKindText(IoStatus));
    return false;
  }
  if (int64_t over = JournalSnapshotSize(file) % recordLength; over != 0)
    report.Problem("the file ends in " + Number(over) + " bytes that are not a whole record");
  return true;
}

bool OpenIndexForReading(IndexFile& index, const IndexSpec& spec, FileReport& report) {
  ForgetFileSlots(index);
  ResetHandle(index);
  index.self = &index;  // its pages are read through the cache like an open index's
  if (!OpenForReading(index.data, spec.name, uint16_t(PageLength(spec.keyLength)),
                      StatusPageLengthDiffers, report))
    return false;
  index.AllowDuplicates = spec.duplicates;
  index.KeyLength = uint8_t(spec.keyLength);
  index.root = index.data.RootPage;
  if (index.root < 0 || index.root >= index.data.RecordCount) {
    report.Problem("header: root page " + Number(index.root) + " outside the file");
    return false;
  }
  return true;
}

// Nothing is open: the snapshot is let go when the check ends.
void CloseForReading(DataFile& file) { file.journalSlot = -1; }

// ---- free chains ----------------------------------------------------------------------------

constexpr uint8_t Unseen = 0, OnFreeChain = 1, InUse = 2;

// Marks the records of the free chain. False when the chain cannot be trusted to tell free
// records from used ones (it leaves the file, loops or cannot be read).
bool WalkFreeChain(DataFile& file, FileReport& report, std::vector<uint8_t>& state,
                   const std::string& what) {
  state.assign(std::size_t(std::max(file.RecordCount, 1)), Unseen);
  int32_t n = file.FirstFree;
  int32_t count = 0;
  while (n != -1) {
    if (n < 1 || n >= file.RecordCount) {
      report.Problem("free chain: " + what + " " + Number(n) + " outside the file");
      return false;
    }
    if (state[std::size_t(n)] != Unseen) {
      report.Problem("free chain: comes back to " + what + " " + Number(n));
      return false;
    }
    state[std::size_t(n)] = OnFreeChain;
    ++count;
    if (!RunGuarded([&] { ReadRecord(file, n, WorkBuffer.data()); })) {
      report.Problem("free chain: " + what + " " + Number(n) + ": " + DamageKindText(IoStatus));
      return false;
    }
    n = GetI32(WorkBuffer.data(), 0);
  }
  if (count != file.FreeCount)
    report.Problem("free chain holds " + Number(count) + " " + what + "s, the header says " +
                   Number(file.FreeCount));
  return true;
}

// ---- one index ------------------------------------------------------------------------------

struct TreeItem {
  std::string key;
  int32_t ref;
  int32_t page;
};

struct IndexWalk {
  IndexFile& index;
  FileReport& report;
  std::vector<uint8_t> state;
  std::vector<TreeItem> items;  // in tree order
  int leafDepth = 0;
};

struct PageCopy {
  int count = 0;
  std::vector<int32_t> children;  // count + 1: the leftmost, then each item's
  std::vector<TreeItem> items;
};

void WalkPage(IndexWalk& w, int32_t page, int depth) {
  const std::string at = "page " + Number(page);
  if (depth > MaxPathDepth) {
    w.report.Problem(at + ": the tree goes deeper than " + Number(MaxPathDepth) + " levels");
    return;
  }
  if (page < 1 || page >= w.index.data.RecordCount) {
    w.report.Problem(at + ": outside the file");
    return;
  }
  if (w.state[std::size_t(page)] == InUse) {
    w.report.Problem(at + ": reached a second time (a loop or a shared page)");
    return;
  }
  if (w.state[std::size_t(page)] == OnFreeChain) {
    w.report.Problem(at + ": in the tree and on the free chain");
    return;
  }
  w.state[std::size_t(page)] = InUse;
  PageCopy copy;
  // The slot is copied at once: reading the pages below may reuse it.
  bool read = RunGuarded([&] {
    int slot = GetPage(w.index, page);
    copy.count = ItemCount(slot);
    copy.children.push_back(LeftmostChild(slot));
    for (int i = 1; i <= copy.count; ++i) {
      copy.children.push_back(ItemChild(slot, i));
      copy.items.push_back({std::string(ItemKey(slot, i)), ItemRef(slot, i), page});
    }
  });
  if (!read) {
    // The damaged page stays in its slot: drop it, so that nothing walks it later.
    ForgetFileSlots(w.index);
    w.report.Problem(at + ": " + DamageKindText(IoStatus));
    return;
  }
  const bool root = depth == 1;
  const bool leaf = copy.children[0] == 0;
  if (root && copy.count < 1) w.report.Problem(at + ": the root page holds no key");
  if (!root && copy.count < MinItemsPerPage)
    w.report.Problem(at + ": holds " + Number(copy.count) + " keys, fewer than " +
                     Number(MinItemsPerPage));
  int mixed = 0;
  for (int i = 1; i <= copy.count; ++i)
    if ((copy.children[std::size_t(i)] == 0) != leaf) ++mixed;
  if (mixed)
    w.report.Problem(
        at + ": " + Number(mixed) + " of its keys " +
        (leaf ? "have child pages in a leaf" : "lack the child page an inner page needs"));
  if (leaf) {
    if (w.leafDepth == 0)
      w.leafDepth = depth;
    else if (depth != w.leafDepth)
      w.report.Problem(at + ": a leaf at depth " + Number(depth) + ", others are at depth " +
                       Number(w.leafDepth));
  }
  for (int i = 0; i <= copy.count; ++i) {
    if (int32_t child = copy.children[std::size_t(i)]; child != 0) WalkPage(w, child, depth + 1);
    if (i < copy.count) w.items.push_back(copy.items[std::size_t(i)]);
  }
}

struct IndexResult {
  bool walked = false;  // the tree could be walked (its items are known)
  std::vector<TreeItem> items;
};

IndexResult CheckIndex(IndexFile& index, const IndexSpec& spec, FileReport& report) {
  IndexResult result;
  if (!OpenIndexForReading(index, spec, report)) return result;
  IndexWalk w{index, report, {}, {}, 0};
  const bool chainSound = WalkFreeChain(index.data, report, w.state, "page");
  if (index.root != 0) WalkPage(w, index.root, 1);
  ForgetFileSlots(index);

  // Pages on the part of a broken chain that was not walked would pass for lost ones.
  int32_t lost = 0, firstLost = 0;
  for (int32_t p = 1; chainSound && p < index.data.RecordCount; ++p) {
    if (w.state[std::size_t(p)] != Unseen) continue;
    if (!lost) firstLost = p;
    ++lost;
  }
  if (lost)
    report.Problem(Number(lost) +
                   " pages neither in the tree nor on the free chain (the first is page " +
                   Number(firstLost) + ")");

  for (std::size_t i = 1; i < w.items.size(); ++i) {
    const TreeItem& a = w.items[i - 1];
    const TreeItem& b = w.items[i];
    if (CompareKeys(a.key, b.key, a.ref, b.ref, spec.duplicates) >= 0)
      report.Problem("page " + Number(b.page) + ": key " + ShownKey(b.key) + " of record " +
                     Number(b.ref) + " is not above the key before it");
  }
  for (const std::string& marker : {LowMarker, HighMarker}) {
    auto it = std::find_if(w.items.begin(), w.items.end(),
                           [&](const TreeItem& t) { return t.key == marker; });
    if (it == w.items.end())
      report.Problem(std::string("the ") + (marker == LowMarker ? "low" : "high") +
                     " marker key is missing");
    else if (it->ref != MarkerDataReference)
      report.Problem(std::string("the ") + (marker == LowMarker ? "low" : "high") +
                     " marker key names record " + Number(it->ref));
  }
  report.summary =
      Number(int64_t(w.items.size())) + " keys, " + Number(index.data.RecordCount - 1) + " pages";
  result.walked = true;
  result.items = std::move(w.items);
  CloseForReading(index.data);
  return result;
}

// ---- the entries ----------------------------------------------------------------------------

struct LiveEntry {
  int32_t r = 0;
  PackageRecord record;             // text fields as stored, unscrambled
  std::array<std::string, 3> keys;  // DX2, DX3, DX4
};

std::string EntryName(const LiveEntry& e) {
  return "entry " + Number(e.r) + " (" + TrimRight(e.record.FileName) + ")";
}

void Unscramble(PackageRecord& r) {
  for (std::string* s : {&r.PackageName, &r.FileName, &r.LabelName, &r.Location}) *s = Scramble(*s);
  for (auto& c : r.Categories) c = Scramble(c);
}

bool CategoryUsed(const std::string& category) {
  return CompareKeys(category, Repeat(' ', CategoryWidth), 0, 0, false) > 0;
}

// The live entries of DB1: records 2 onwards that are not on the free chain (record 1 is the
// placeholder the marker keys name).
bool ReadEntries(DataFile& db1, const std::vector<uint8_t>& state, FileReport& report,
                 std::vector<LiveEntry>& entries) {
  if (db1.RecordCount < 2) {
    report.Problem("the placeholder record 1 is missing");
  } else if (state[1] == OnFreeChain) {
    report.Problem("the placeholder record 1 is on the free chain");
  }
  std::array<uint8_t, PackageRecordSize> bytes{};
  for (int32_t r = 2; r < db1.RecordCount; ++r) {
    if (state[std::size_t(r)] == OnFreeChain) continue;
    if (!RunGuarded([&] { ReadRecord(db1, r, bytes.data()); })) {
      report.Problem("record " + Number(r) + ": " + DamageKindText(IoStatus));
      return false;
    }
    LiveEntry e;
    e.r = r;
    e.record = DecodePackageRecord(bytes.data());
    Unscramble(e.record);
    e.keys[0] = PadTo(e.record.PackageName, PackageNameWidth);
    e.keys[1] = FileKey(e.record);
    e.keys[2] = LabelKey(e.record);
    entries.push_back(std::move(e));
  }
  return true;
}

// Every text chain of the entries, and the pieces of DB2 that no chain and no free chain
// holds.
void CheckTexts(DataFile& db2, std::vector<uint8_t>& state, const std::vector<LiveEntry>& entries,
                FileReport& report) {
  // The chain each piece belongs to: 0 none; chain ids are 2r and 2r + 1.
  std::vector<int64_t> chainOf(state.size(), 0);
  std::array<uint8_t, TextRecordSize> bytes{};
  for (const LiveEntry& e : entries) {
    for (int which = 0; which < 2; ++which) {
      const int32_t link = which == 0 ? e.record.DescriptionLink : e.record.HardwareLink;
      const std::string what = EntryName(e) + (which == 0 ? ", Description" : ", Hardware") + ": ";
      if (link == 0) continue;
      const int64_t chain = int64_t(e.r) * 2 + which;
      int32_t piece = link;
      while (piece != TextChainEnd) {
        if (piece < 1 || piece >= db2.RecordCount) {
          report.Problem(what + "piece " + Number(piece) + " outside the file");
          break;
        }
        std::size_t p = std::size_t(piece);
        if (chainOf[p] == chain) {
          report.Problem(what + "the chain comes back to piece " + Number(piece));
          break;
        }
        if (chainOf[p] != 0) {
          report.Problem(what + "piece " + Number(piece) + " also belongs to entry " +
                         Number(chainOf[p] / 2));
          break;
        }
        if (state[p] == OnFreeChain) {
          report.Problem(what + "piece " + Number(piece) + " is on the free chain");
          break;
        }
        chainOf[p] = chain;
        state[p] = InUse;
        if (!RunGuarded([&] { ReadRecord(db2, piece, bytes.data()); })) {
          report.Problem(what + "piece " + Number(piece) + ": " + DamageKindText(IoStatus));
          break;
        }
        TextRecord t = DecodeTextRecord(bytes.data());
        if (t.Owner != e.r)
          report.Problem(what + "piece " + Number(piece) + " names entry " + Number(t.Owner) +
                         " as its owner");
        piece = t.Next;
      }
    }
  }
  int32_t lost = 0, firstLost = 0;
  for (int32_t p = 1; p < db2.RecordCount; ++p) {
    if (state[std::size_t(p)] != Unseen) continue;
    if (!lost) firstLost = p;
    ++lost;
  }
  if (lost)
    report.Problem(Number(lost) +
                   " pieces in no text and not on the free chain (the first is piece " +
                   Number(firstLost) + ")");
}

// Each entry's keys in the list indexes and every key back to an entry that has it.
void CrossCheckList(int list, const IndexResult& index, const std::vector<LiveEntry>& entries,
                    const std::vector<uint8_t>& db1State, int32_t db1Records, FileReport& report) {
  std::set<std::pair<std::string, int32_t>> have;
  for (const TreeItem& t : index.items) have.insert({t.key, t.ref});
  std::map<int32_t, const LiveEntry*> byNumber;
  for (const LiveEntry& e : entries) {
    byNumber[e.r] = &e;
    if (!have.count({e.keys[std::size_t(list)], e.r}))
      report.Problem(EntryName(e) + " has no key " + ShownKey(e.keys[std::size_t(list)]));
  }
  for (const TreeItem& t : index.items) {
    if (t.key == LowMarker || t.key == HighMarker) continue;
    auto it = byNumber.find(t.ref);
    if (it == byNumber.end()) {
      const bool free =
          t.ref >= 1 && t.ref < db1Records && db1State[std::size_t(t.ref)] == OnFreeChain;
      report.Problem("key " + ShownKey(t.key) + " names record " + Number(t.ref) + ", " +
                     (t.ref < 2 || t.ref >= db1Records ? "which is no entry of DISKLORE.DB1"
                      : free                           ? "a freed record"
                                                       : "which could not be read"));
    } else if (it->second->keys[std::size_t(list)] != t.key) {
      report.Problem("key " + ShownKey(t.key) + " names " + EntryName(*it->second) +
                     ", whose key is " + ShownKey(it->second->keys[std::size_t(list)]));
    }
  }
}

void CrossCheckCategories(const IndexResult& index, const std::vector<LiveEntry>& entries,
                          FileReport& report) {
  std::set<std::string> have;
  for (const TreeItem& t : index.items) {
    have.insert(t.key);
    if (t.ref != MarkerDataReference)
      report.Problem("category " + ShownKey(t.key) + " names record " + Number(t.ref) +
                     " instead of " + Number(MarkerDataReference));
  }
  for (const LiveEntry& e : entries)
    for (const auto& c : e.record.Categories)
      if (CategoryUsed(c) && !have.count(c))
        report.Problem(EntryName(e) + ": its category " + ShownKey(c) + " is missing");
}

void AddFileLines(CheckReport& out, const FileReport& f) {
  if (f.problems.empty()) {
    out.lines.push_back(f.name + ": ok" + (f.summary.empty() ? "" : " (" + f.summary + ")"));
    return;
  }
  std::size_t shown = std::min(f.problems.size(), ProblemsShownPerFile);
  for (std::size_t i = 0; i < shown; ++i) out.lines.push_back(f.name + ": " + f.problems[i]);
  if (f.problems.size() > shown)
    out.lines.push_back(f.name + ": ... and " + Number(int64_t(f.problems.size() - shown)) +
                        " more problems");
  CheckResult r = f.unusable ? CheckResult::Unusable : CheckResult::Damaged;
  if (int(r) > int(out.result)) out.result = r;
}

// The entries of DB1 and DB2, read for the check and for the rebuild.
struct RecordFiles {
  DataFile db1, db2;
  FileReport db1Report{Db1Name, {}, false, {}};
  FileReport db2Report{Db2Name, {}, false, {}};
  std::vector<uint8_t> db1State, db2State;
  bool db1Sound = false;  // the live entries are known
  bool db2Sound = false;
  std::vector<LiveEntry> entries;
};

void ReadRecordFiles(RecordFiles& rf) {
  if (OpenForReading(rf.db1, Db1Name, PackageRecordSize, StatusRecordLengthDiffers, rf.db1Report) &&
      WalkFreeChain(rf.db1, rf.db1Report, rf.db1State, "record"))
    rf.db1Sound = ReadEntries(rf.db1, rf.db1State, rf.db1Report, rf.entries);
  if (OpenForReading(rf.db2, Db2Name, TextRecordSize, StatusRecordLengthDiffers, rf.db2Report))
    rf.db2Sound = WalkFreeChain(rf.db2, rf.db2Report, rf.db2State, "piece");
  if (rf.db1Sound)
    rf.db1Report.summary = Number(int64_t(rf.entries.size())) + " entries, " +
                           Number(rf.db1.FreeCount) + " free records";
}

CheckReport CheckFiles() {
  CheckReport out;
  RecordFiles rf;
  ReadRecordFiles(rf);
  if (rf.db1Sound && rf.db2Sound) CheckTexts(rf.db2, rf.db2State, rf.entries, rf.db2Report);
  if (rf.db2Sound && rf.db2Report.problems.empty())
    rf.db2Report.summary = Number(rf.db2.RecordCount - 1 - rf.db2.FreeCount) + " pieces in use";
  CloseForReading(rf.db1);
  CloseForReading(rf.db2);

  AddFileLines(out, rf.db1Report);
  AddFileLines(out, rf.db2Report);
  for (int i = 0; i < 4; ++i) {
    const IndexSpec& spec = IndexSpecs[std::size_t(i)];
    IndexFile index;
    FileReport report{spec.name, {}, false, {}};
    IndexResult result = CheckIndex(index, spec, report);
    ForgetFileSlots(index);
    CloseForReading(index.data);
    if (result.walked && rf.db1Sound) {
      if (i == 0)
        CrossCheckCategories(result, rf.entries, report);
      else
        CrossCheckList(i - 1, result, rf.entries, rf.db1State, rf.db1.RecordCount, report);
    }
    AddFileLines(out, report);
  }
  out.entries = int32_t(rf.entries.size());
  out.rebuildRepairs = out.result == CheckResult::Damaged && rf.db1Report.problems.empty() &&
                       rf.db2Report.problems.empty();
  return out;
}

void Conclude(CheckReport& out) {
  switch (out.result) {
    case CheckResult::Clean:
      out.lines.push_back("Catalogue: ok, " + Number(out.entries) + " entries");
      break;
    case CheckResult::Damaged:
      out.lines.push_back("Catalogue: damaged");
      break;
    case CheckResult::Unusable:
      out.lines.push_back("Catalogue: cannot be checked");
      break;
  }
}

// ---- rebuilding -----------------------------------------------------------------------------

std::string NewIndexName(const IndexSpec& spec) {
  return "DISKLORE.NX" + spec.name.substr(spec.name.size() - 1);
}

// One index made anew under its new name: an empty index (the two marker keys), then the keys
// of every live entry, through the store's own insertion; made durable before it is closed.
bool BuildIndex(int which, const std::vector<LiveEntry>& entries, std::string& error) {
  const IndexSpec& spec = IndexSpecs[std::size_t(which)];
  const std::string name = HomeFile(NewIndexName(spec));
  DosFile out;
  uint16_t code = DosCreate(out, name);
  std::string image = EmptyIndexFileImage(spec.keyLength);
  std::size_t written = 0;
  if (code == 0) code = DosWrite(out, image.data(), image.size(), written);
  if (code == 0) code = DosCommit(out);
  if (out.fd >= 0) DosClose(out);
  if (code != 0) {
    error = NewIndexName(spec) + ": " + AccessErrorText(code);
    return false;
  }
  static IndexFile index;  // the page cache refers to it by address until it is closed
  bool ok = RunGuarded([&] {
    OpenIndexFile(index, name, spec.keyLength, spec.duplicates);
    if (IoStatus != 0) FatalAccessError();
    for (const LiveEntry& e : entries) {
      if (which == 0) {
        for (const auto& c : e.record.Categories) {
          if (!CategoryUsed(c)) continue;
          std::string key = c;
          InsertKey(index, MarkerDataReference, key);
        }
      } else {
        std::string key = e.keys[std::size_t(which - 1)];
        InsertKey(index, e.r, key);
      }
    }
    FlushIndexFile(index);
    CloseIndexFile(index);
  });
  if (!ok) {
    error = NewIndexName(spec) + ": " + AccessErrorText(IoStatus);
    ForgetFileSlots(index);
    if (index.data.file.fd >= 0) DosClose(index.data.file);
  }
  return ok;
}

}  // namespace

bool RunGuarded(const std::function<void()>& operation) {
  Backend& previous = CurrentBackend();
  HaltBackend guard(previous);
  SetBackend(&guard);
  try {
    operation();
  } catch (const StoreHalted&) {
    SetBackend(&previous);
    return false;
  } catch (...) {
    SetBackend(&previous);
    throw;
  }
  SetBackend(&previous);
  return true;
}

// ---- the journal ----------------------------------------------------------------------------

namespace {

std::string HomeHostDir() {
  std::string host;
  DosHostPath(HomeDir, host);
  return host;
}

// The snapshot the check reads, with a line saying what the journal added to the files.
// False (with the line saying why) when there is none: the files alone would not show the
// catalogue as it is.
bool LoadSnapshot(CheckReport& report) {
  std::string message;
  if (!LoadCatalogueSnapshot(HomeHostDir(), Snapshot, message)) {
    report.lines.push_back(message);
    return false;
  }
  if (Snapshot.frames > 0)
    report.lines.push_back(std::string(JournalName) + ": " + Number(Snapshot.frames) +
                           (Snapshot.frames == 1 ? " change" : " changes") +
                           " not yet checkpointed; checked with them applied, as the program "
                           "applies them at its next start");
  return true;
}

}  // namespace

CheckReport CheckCatalogue() {
  CheckReport journal;
  if (!LoadSnapshot(journal)) {
    journal.result = CheckResult::Unusable;
    Conclude(journal);
    return journal;
  }
  CheckReport out = CheckFiles();
  // The files are read as the check goes: a program that started on the catalogue meanwhile
  // may have changed what it read.
  if (!CatalogueSnapshotHeld()) {
    out.lines.push_back(
        "Catalogue: changed while it was checked (a program or a tool opened it); check it "
        "again when nothing else uses it");
    out.result = CheckResult::Unusable;
  }
  DropCatalogueSnapshot();
  out.lines.insert(out.lines.begin(), journal.lines.begin(), journal.lines.end());
  Conclude(out);
  return out;
}

CheckReport RebuildIndexes(const std::string& hostDir) {
  CheckReport out;
  if (!LoadSnapshot(out)) {
    out.lines.push_back("Rebuild: not done, nothing was changed");
    out.result = CheckResult::Unusable;
    return out;
  }
  RecordFiles rf;
  ReadRecordFiles(rf);
  CloseForReading(rf.db1);
  CloseForReading(rf.db2);
  DropCatalogueSnapshot();
  if (!rf.db1Sound) {
    AddFileLines(out, rf.db1Report);
    out.lines.push_back(
        "Rebuild: not done; the entries of DISKLORE.DB1 cannot be told from its "
        "free records, nothing was changed");
    out.result = CheckResult::Unusable;
    return out;
  }
  // The entries were read with the journal's changes; they go into the files first, as the
  // program's start would put them, and the journal goes, so that no later start writes its
  // old index pages over the new indexes. (Images of an index that is missing are left
  // out: it is made anew.)
  if (Snapshot.frames > 0) {
    std::array<std::string, JournalFileCount> paths;
    for (int i = 0; i < JournalFileCount; ++i) {
      const std::string name = HomeFile(JournalFileNames[std::size_t(i)]);
      if (DosFileExists(name) == 0) paths[std::size_t(i)] = name;
    }
    const bool replayed = RunGuarded([&] {
      RecoverJournal(HomeFile(JournalName), paths, TagFilePath());
      IoStatus = DosDelete(HomeFile(JournalName));
      if (IoStatus == 0) IoStatus = DosSyncDirectoryOf(HomeFile(JournalName));
      CheckIoStatus();
    });
    if (!replayed) {
      out.lines.push_back(std::string("Rebuild: not done; the changes of ") + JournalName +
                          " could not be put into the files: " + AccessErrorText(IoStatus));
      out.result = CheckResult::Unusable;
      return out;
    }
    out.lines.push_back("Rebuild: " + Number(Snapshot.frames) +
                        (Snapshot.frames == 1 ? " change" : " changes") + " of " + JournalName +
                        " put into the files first, as the program does at its start");
  }
  std::vector<std::string> built;
  for (int i = 0; i < 4; ++i) {
    std::string error;
    if (!BuildIndex(i, rf.entries, error)) {
      for (const std::string& name : built) DosDelete(HomeFile(name));
      DosDelete(HomeFile(NewIndexName(IndexSpecs[std::size_t(i)])));
      out.lines.push_back("Rebuild: not done, " + error + "; nothing was changed");
      out.result = CheckResult::Unusable;
      return out;
    }
    built.push_back(NewIndexName(IndexSpecs[std::size_t(i)]));
  }
  // Every new index is complete and durable: only now are the old ones moved aside.
  for (const IndexSpec& spec : IndexSpecs) {
    std::string oldHost, newHost;
    DosHostPath(HomeFile(spec.name), oldHost);
    DosHostPath(HomeFile(NewIndexName(spec)), newHost);
    const bool hadOld = DosFileExists(HomeFile(spec.name)) == 0;
    if (hadOld) {
      if (uint16_t code = Files().Rename(oldHost, oldHost + ".bak"); code != 0) {
        out.lines.push_back("Rebuild: " + spec.name + " could not be kept as " + spec.name +
                            ".bak: " + AccessErrorText(code));
        out.result = CheckResult::Unusable;
        return out;
      }
    }
    // An old file keeps its host name (the program finds its names without regard to case).
    const std::string target = hadOld ? oldHost : hostDir + "/" + spec.name;
    if (uint16_t code = Files().Rename(newHost, target); code != 0) {
      out.lines.push_back("Rebuild: " + NewIndexName(spec) + " could not become " + spec.name +
                          ": " + AccessErrorText(code));
      out.result = CheckResult::Unusable;
      return out;
    }
    out.lines.push_back("Rebuild: " + spec.name + " made anew" +
                        (hadOld ? ", the old one kept as " + spec.name + ".bak" : std::string()));
  }
  Files().SyncDirectory(hostDir.empty() ? "." : hostDir);
  out.lines.push_back("Rebuild: " + Number(int64_t(rf.entries.size())) + " entries in every list");
  CheckReport after = CheckCatalogue();
  out.lines.insert(out.lines.end(), after.lines.begin(), after.lines.end());
  out.result = after.result;
  out.entries = after.entries;
  return out;
}

}  // namespace disklore
