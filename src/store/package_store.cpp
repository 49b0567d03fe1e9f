#include "store/package_store.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "common/field_text.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/fatal_errors.h"
#include "data/path_helpers.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/journal.h"
#include "store/open_checks.h"
#include "store/page_cache.h"

namespace disklore {

const std::string LowMarker = "\x1F";
const std::string HighMarker = "\x7F";

DataFile PackageFile;
DataFile TextFile;
IndexFile CategoryIndex;
IndexFile PackageIndex;
IndexFile FileIndex;
IndexFile LabelIndex;
bool DiskSpaceOk = false;
int32_t CurrentRecord = 0;
uint8_t ListKind = ListFileNames;

namespace {

const std::string NoLabel = "(no label)";
constexpr std::size_t StepLimit = 1000;  // PositionList gives up after this many steps
constexpr std::size_t CategoryStepLimit = 500;

// ---- the ten text fields ---------------------------------------------------------------

template <typename F>
void ForEachTextField(PackageRecord& r, F f) {
  f(r.PackageName, PackageNameWidth);
  f(r.FileName, FileNameWidth);
  f(r.LabelName, LabelNameWidth);
  f(r.Location, LocationWidth);
  for (auto& c : r.Categories) f(c, CategoryWidth);
}

void UnscrambleFields(PackageRecord& r) {
  ForEachTextField(r, [](std::string& s, std::size_t) { s = Scramble(s); });
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool CategoryUsed(const std::string& category) {
  return CompareKeys(category, Repeat(' ', CategoryWidth), 0, 0, false) > 0;
}

void Normalise(PackageRecord& r) {
  ForEachTextField(
      r, [](std::string& s, std::size_t width) { s = PadTo(FieldValue(s, true), width); });
  r.PackageName[0] = UpperChar(r.PackageName[0]);
  r.FileName = UpperCase(r.FileName);
  for (auto& c : r.Categories) c = LowerCase(c);
  if (r.LabelName == Repeat(' ', LabelNameWidth)) r.LabelName = PadTo(NoLabel, LabelNameWidth);
}

// ---- records of DB1 ----------------------------------------------------------------------

// Entry numbers come from the indexes; one beyond the file can only be damage.
void CheckEntryNumber(int32_t r) {
  if (r < 1 || r >= RecordCount(PackageFile)) FatalDamage(PackageFile, DamageEntryReference);
}

PackageRecord ReadStored(int32_t r) {
  CheckEntryNumber(r);
  std::array<uint8_t, PackageRecordSize> bytes{};
  ReadRecord(PackageFile, r, bytes.data());
  PackageRecord record = DecodePackageRecord(bytes.data());
  UnscrambleFields(record);
  return record;
}

// The end of a change. Under the journal the changed pages leave the cache slots as before
// (their images stay in the journal's record cache) and the change is committed in one frame.
void FlushAll() {
  if (JournalAttached()) {
    ReleaseFileSlots(CategoryIndex);
    ReleaseFileSlots(FileIndex);
    ReleaseFileSlots(PackageIndex);
    ReleaseFileSlots(LabelIndex);
    CommitChange();
    return;
  }
  FlushDataFile(PackageFile);
  FlushDataFile(TextFile);
  FlushIndexFile(CategoryIndex);
  FlushIndexFile(FileIndex);
  FlushIndexFile(PackageIndex);
  FlushIndexFile(LabelIndex);
}

// An AddBatch in progress: how many are open, and the last entry added with its list key.
int BatchDepth = 0;
int32_t BatchLast = 0;
std::string BatchLastKey;

void TestDiskSpace() { DiskSpaceOk = DosDiskFree(DriveNumber(HomeDir)) > MinimumFreeSpace; }

// ---- walking one index -------------------------------------------------------------------

bool RealKey(std::string_view key) { return WalkableKey(key); }

// An index without its markers (an empty tree): a failed step leaves the caller's key as it
// was, which must not pass for an entry.
void NoKey(int32_t& r, std::string& key) {
  r = 0;
  key.clear();
}

// To the first real key (HighMarker when there is none).
void ToFirst(IndexFile& index, int32_t& r, std::string& key) {
  ClearPosition(index);
  StepForward(index, r, key);
  while (AccessOk && CompareKeys(key, LowMarker, 0, 0, false) <= 0) StepForward(index, r, key);
  if (!AccessOk) NoKey(r, key);
}

// To the last real key (LowMarker when there is none).
void ToLast(IndexFile& index, int32_t& r, std::string& key) {
  std::string high = HighMarker;
  int32_t ref = 0;
  SeekKey(index, ref, high);
  if (!AccessOk) ClearPosition(index);
  StepBack(index, r, key);
  while (AccessOk && CompareKeys(key, HighMarker, 0, 0, false) >= 0) StepBack(index, r, key);
  if (!AccessOk) NoKey(r, key);
}

void StepNext(IndexFile& index, int32_t& r, std::string& key) {
  StepForward(index, r, key);
  if (!AccessOk || !RealKey(key)) ToFirst(index, r, key);
}

void StepPrevious(IndexFile& index, int32_t& r, std::string& key) {
  StepBack(index, r, key);
  if (!AccessOk || !RealKey(key)) ToLast(index, r, key);
}

// Seek, wrapping to the first key when the key lies beyond the last real one.
void SeekWrapped(IndexFile& index, int32_t& r, std::string& key) {
  SeekKey(index, r, key);
  if (!AccessOk || !RealKey(key)) ToFirst(index, r, key);
}

void NoEntry(int32_t& r, std::string& key) {
  r = 0;
  key = "EMPTY";
}

IndexFile& CurrentIndex() {
  switch (ListKind) {
    case ListPackageNames:
      return PackageIndex;
    case ListLabelNames:
      return LabelIndex;
    default:
      return FileIndex;
  }
}

void OpenData(DataFile& file, const std::string& name, uint16_t recordLength) {
  OpenDataFile(file, HomeFile(name), recordLength);
  if (IoStatus != 0) FatalFileError(name);
  if (DebugMode) ConsoleWrite(NumberText(IoStatus, 3));
}

void OpenIndex(IndexFile& file, const std::string& name, int keyLength, bool duplicates) {
  OpenIndexFile(file, HomeFile(name), keyLength, duplicates);
  if (IoStatus != 0) FatalFileError(name);
  if (DebugMode) ConsoleWrite(NumberText(IoStatus, 3));
}

}  // namespace

bool WalkableKey(std::string_view key) {
  return CompareKeys(key, LowMarker, 0, 0, false) > 0 &&
         CompareKeys(key, HighMarker, 0, 0, false) < 0;
}

// ---- keys --------------------------------------------------------------------------------

std::string FileKey(const PackageRecord& record) {
  return PadTo(PadTo(record.FileName, FileNameWidth) + " " +
                   PadTo(record.LabelName, LabelNameWidth) + " " + StampText(record.Stamp),
               ListKeyLength);
}

std::string LabelKey(const PackageRecord& record) {
  return PadTo(PadTo(record.LabelName, LabelNameWidth) + " " +
                   PadTo(record.FileName, FileNameWidth) + " " + StampText(record.Stamp),
               ListKeyLength);
}

std::string ListKey(const PackageRecord& record, uint8_t listKind) {
  if (listKind == ListSearchList) listKind = LoadOption;
  switch (listKind) {
    case ListPackageNames:
      return PadTo(record.PackageName, PackageNameWidth);
    case ListLabelNames:
      return LabelKey(record);
    default:
      return FileKey(record);
  }
}

// ---- opening and closing -----------------------------------------------------------------

namespace {

// Whether record r holds an entry: its package name's key in DX2 refers to it (a freed record
// has no key, and its bytes are no entry's).
bool HoldsEntry(int32_t r) {
  if (r < 1 || r >= RecordCount(PackageFile)) return false;
  const std::string start = PadTo(ReadStored(r).PackageName, PackageNameWidth);
  std::string key = start;
  int32_t ref = 0;
  SeekKey(PackageIndex, ref, key);
  for (std::size_t steps = 0; AccessOk && key == start && steps <= StepLimit; ++steps) {
    if (ref == r) return true;
    StepForward(PackageIndex, ref, key);
  }
  return false;
}

// Tags whose record is free or holds another entry than the tag's text names.
void DropStaleTags() {
  for (int i = TagListSize; i >= 1; --i) {
    const TagEntry& tag = TagList[std::size_t(i)];
    if (tag.RecordNumber == 0) continue;
    if (HoldsEntry(tag.RecordNumber) && EntryTagText(tag.RecordNumber) == tag.Name) continue;
    if (DebugMode)
      ConsoleWriteLn("Tag List: tag " + std::to_string(i) + " dropped, record " +
                     std::to_string(tag.RecordNumber) + " holds no entry '" +
                     FieldText(tag.Name, int(TagNameWidth)) + "'");
    DropTagSlot(i);
  }
  ClearPosition(PackageIndex);
}

}  // namespace

void OpenDatabase(int32_t& currentRecord) {
  std::array<std::string, JournalFileCount> paths;
  for (int i = 0; i < JournalFileCount; ++i)
    paths[std::size_t(i)] = HomeFile(JournalFileNames[std::size_t(i)]);
  int replayed = RecoverJournal(HomeFile(JournalName), paths, TagFilePath());
  if (DebugMode && replayed > 0)
    ConsoleWriteLn("Journal: " + std::to_string(replayed) +
                   (replayed == 1 ? " change replayed" : " changes replayed"));
  OpenData(PackageFile, "DISKLORE.DB1", PackageRecordSize);
  OpenData(TextFile, "DISKLORE.DB2", TextRecordSize);
  OpenIndex(CategoryIndex, "DISKLORE.DX1", CategoryKeyLength, false);
  OpenIndex(PackageIndex, "DISKLORE.DX2", ListKeyLength, true);
  OpenIndex(FileIndex, "DISKLORE.DX3", ListKeyLength, true);
  OpenIndex(LabelIndex, "DISKLORE.DX4", ListKeyLength, true);
  // What little is wrong at a glance is told; the program goes on.
  CatalogueDoubts = QuickCatalogueFindings();
  if (DebugMode)
    for (const std::string& line : CatalogueDoubts) ConsoleWriteLn("  May be damaged: " + line);
  AttachJournal({&PackageFile, &TextFile, &CategoryIndex.data, &PackageIndex.data, &FileIndex.data,
                 &LabelIndex.data},
                HomeFile(JournalName));
  // The Tag List rides with every change from here on; a tag that no longer names its entry
  // (a file from before a crash of an older run, or of another catalogue) goes.
  LoadTagList();
  AttachJournalSideFile(TagFilePath(), TagListImage, TagListImage());
  DropStaleTags();

  ClearPosition(FileIndex);
  ClearPosition(PackageIndex);
  ClearPosition(LabelIndex);
  ClearPosition(CategoryIndex);
  // The first step lands on LowMarker, the second on the first entry (or HighMarker).
  std::string scratch;
  for (IndexFile* index : {&FileIndex, &PackageIndex, &LabelIndex}) {
    StepForward(*index, currentRecord, scratch);
    StepForward(*index, currentRecord, scratch);
  }

  if (DebugMode) ConsoleWriteLn("  Database size : " + NumberText(UsedRecordCount(PackageFile), 8));
  TestDiskSpace();
}

void CloseDatabase() {
  if (JournalAttached()) {
    FlushAll();
    DetachJournal();
  }
  CloseDataFile(PackageFile);
  CloseDataFile(TextFile);
  CloseIndexFile(FileIndex);
  CloseIndexFile(PackageIndex);
  CloseIndexFile(LabelIndex);
  CloseIndexFile(CategoryIndex);
  SaveTagList();
  ClearSearchList();
}

// ---- entries -----------------------------------------------------------------------------

int32_t AddEntry(PackageRecord& record, const EditorBuffer& description,
                 const EditorBuffer& hardware) {
  Normalise(record);

  PackageRecord stored = record;
  UnscrambleFields(stored);  // the same operation scrambles
  stored.DescriptionLink = 0;
  stored.HardwareLink = 0;
  std::array<uint8_t, PackageRecordSize> bytes{};
  EncodePackageRecord(stored, bytes.data());
  int32_t r = AddRecord(PackageFile, bytes.data());

  // An empty buffer encodes to nothing and gets no text.
  std::string text = EncodeText(description);
  if (!text.empty()) stored.DescriptionLink = StoreTextSequence(std::move(text), r);
  text = EncodeText(hardware);
  if (!text.empty()) stored.HardwareLink = StoreTextSequence(std::move(text), r);
  record.DescriptionLink = stored.DescriptionLink;
  record.HardwareLink = stored.HardwareLink;
  EncodePackageRecord(stored, bytes.data());
  WriteRecord(PackageFile, r, bytes.data());

  // A pair already present is simply not inserted again; nothing else can fail here.
  std::string key = record.PackageName;
  InsertKey(PackageIndex, r, key);
  key = FileKey(record);
  InsertKey(FileIndex, r, key);
  key = LabelKey(record);
  InsertKey(LabelIndex, r, key);
  for (const auto& category : record.Categories) {
    if (!CategoryUsed(category)) continue;
    key = category;
    InsertKey(CategoryIndex, 1, key);
  }

  FlushAll();
  if (BatchDepth > 0) {
    BatchLast = r;
    BatchLastKey = ListKey(record, ListKind);
    return r;
  }
  TestDiskSpace();
  // The current list stands on the new entry.
  PositionList(ListKey(record, ListKind), r);
  return r;
}

AddBatch::AddBatch() : exceptions_(std::uncaught_exceptions()) { ++BatchDepth; }

AddBatch::~AddBatch() {
  if (--BatchDepth > 0) return;
  const int32_t last = std::exchange(BatchLast, 0);
  if (std::uncaught_exceptions() != exceptions_) return;  // the store has failed
  TestDiskSpace();
  if (last > 0) PositionList(BatchLastKey, last);
}

int32_t RemoveEntry(int32_t r) {
  PackageRecord record = ReadStored(r);
  if (record.DescriptionLink > 0) DeleteText(record.DescriptionLink);
  if (record.HardwareLink > 0) DeleteText(record.HardwareLink);

  int32_t ref = r;
  std::string key = PadTo(record.PackageName, PackageNameWidth);
  RemoveKey(PackageIndex, ref, key);
  ref = r;
  key = FileKey(record);
  RemoveKey(FileIndex, ref, key);
  ref = r;
  key = LabelKey(record);
  RemoveKey(LabelIndex, ref, key);

  FreeRecord(PackageFile, r);
  // The current list moves to the entry that followed the removed one.
  PositionList(ListKey(record, ListKind), r);
  FlushAll();
  return r;
}

PackageRecord ReadEntryRecord(int32_t r, bool raw) {
  PackageRecord record = ReadStored(r);
  if (!raw) {
    ForEachTextField(record,
                     [](std::string& s, std::size_t width) { s = FieldText(s, int(width)); });
  }
  return record;
}

void ReadEntry(PackageRecord& record, int32_t r, bool raw, EditorBuffer& description,
               EditorBuffer& hardware) {
  record = ReadStored(r);
  // LoadText clears the buffer it fills; only a buffer without a text is cleared here.
  if (record.HardwareLink > 0)
    LoadText(hardware, record.HardwareLink);
  else
    ClearBuffer(hardware);
  if (record.DescriptionLink > 0)
    LoadText(description, record.DescriptionLink);
  else
    ClearBuffer(description);
  if (!raw) {
    ForEachTextField(record,
                     [](std::string& s, std::size_t width) { s = FieldText(s, int(width)); });
  }
}

std::string EntryTagText(int32_t r) {
  PackageRecord record = ReadStored(r);
  return CutTo(record.FileName + "  " + record.PackageName, TagNameWidth);
}

// ---- the space of a change ---------------------------------------------------------------

namespace {

// What a change may write: the bytes of its images in the journal's frame, and by how much
// each catalogue file may grow.
struct ChangeSpace {
  int64_t frame = 0;
  std::array<int64_t, JournalFileCount> growth{};
  void Images(int file, int64_t count) {
    frame += count * (7 + int64_t(JournalRecordLengths[std::size_t(file)]));
  }
};

// The most levels an index's tree can have with the pages its file holds: every page but
// the root holds at least MinItemsPerPage items.
int64_t TreeLevels(const IndexFile& index) {
  int64_t levels = 1;
  for (int64_t pages = RecordCount(index.data); pages > 1; pages /= MinItemsPerPage + 1) ++levels;
  return levels;
}

// One key in or out of an index: at each level a page and its new or neighbouring page,
// and a new root; the file grows by a page a level at most.
void KeyChange(ChangeSpace& space, int file, const IndexFile& index, bool grows) {
  const int64_t levels = TreeLevels(index);
  space.Images(file, 2 * levels + 1);
  if (grows) space.growth[std::size_t(file)] += (levels + 1) * int64_t(index.data.RecordLength);
}

// The pieces a text of `characters` takes (none for an empty one).
int64_t TextPieces(std::size_t characters) {
  return characters == 0 ? 0 : int64_t(characters / TextPieceWidth) + 1;
}

std::size_t StoredTextLength(int32_t firstPiece) {
  std::size_t n = 0;
  if (firstPiece > 0)
    EachTextLine(firstPiece, SIZE_MAX,
                 [&](std::size_t, std::string_view line) { n += line.size() + 1; });
  return n;
}

bool MakeRoom(const ChangeSpace& space) {
  if (JournalMakeRoom(space.frame, space.growth)) return true;
  IoStatus = DosDiskFull;
  return false;
}

void EntryRemoval(ChangeSpace& space, int32_t r) {
  const PackageRecord stored = ReadStored(r);
  space.Images(0, 1);
  space.Images(1, TextPieces(StoredTextLength(stored.DescriptionLink)) +
                      TextPieces(StoredTextLength(stored.HardwareLink)));
  for (auto [file, index] :
       {std::pair<int, const IndexFile*>{3, &PackageIndex}, {4, &FileIndex}, {5, &LabelIndex}})
    KeyChange(space, file, *index, false);
}

ChangeSpace BaseSpace() {
  ChangeSpace space;
  // The headers of the six files and the Tag List.
  for (int i = 0; i < JournalFileCount; ++i) space.Images(i, 1);
  space.frame += 7 + JournalSideLength;
  return space;
}

}  // namespace

bool RoomForEntry(const PackageRecord& record, const EditorBuffer& description,
                  const EditorBuffer& hardware, int32_t removing) {
  ChangeSpace space = BaseSpace();
  PackageRecord normal = record;
  Normalise(normal);
  space.Images(0, 1);
  space.growth[0] += int64_t(PackageRecordSize);
  const int64_t pieces =
      TextPieces(EncodeText(description).size()) + TextPieces(EncodeText(hardware).size());
  space.Images(1, pieces);
  space.growth[1] += pieces * int64_t(TextRecordSize);
  for (auto [file, index] :
       {std::pair<int, const IndexFile*>{3, &PackageIndex}, {4, &FileIndex}, {5, &LabelIndex}})
    KeyChange(space, file, *index, true);
  for (const auto& category : normal.Categories)
    if (CategoryUsed(category)) KeyChange(space, 2, CategoryIndex, true);
  if (removing > 0) EntryRemoval(space, removing);
  return MakeRoom(space);
}

bool RoomForRemoval(int32_t r) {
  ChangeSpace space = BaseSpace();
  EntryRemoval(space, r);
  return MakeRoom(space);
}

// ---- list walks --------------------------------------------------------------------------

int32_t EntryCount(EntrySource source) {
  if (source == EntrySource::SearchList) return SearchListCount;
  return std::max<int32_t>(UsedRecordCount(PackageFile) - 1, 0);
}

// ListKind 4 always means the Search List: there is no index behind it, so the walks use the
// list whether it is switched on or not (the list browser may show it while it is off).
void ListStep(uint8_t direction, int32_t& r, std::string& key) {
  const EntrySource source =
      ListKind == ListSearchList ? EntrySource::SearchList : EntrySource::Catalogue;
  if (EntryCount(source) <= 0) return NoEntry(r, key);
  if (ListKind == ListSearchList) return SearchListStep(direction, r, key);
  IndexFile& index = CurrentIndex();
  switch (direction) {
    case ListFirst:
      ToFirst(index, r, key);
      break;
    case ListPrevious:
      StepPrevious(index, r, key);
      break;
    default:
      StepNext(index, r, key);
      break;
  }
  if (!RealKey(key)) NoEntry(r, key);
}

void PositionList(std::string_view keyText, int32_t r) {
  if (ListKind == ListSearchList) return SearchListPosition(keyText, r);
  IndexFile& index = CurrentIndex();
  const std::string start = CutTo(keyText, index.KeyLength);
  const int32_t target = r;
  std::string key = start;
  SeekWrapped(index, r, key);
  // Steps only through the entries under this key: when the key is gone (the entry was
  // just removed) the list stays on the entry that follows it.
  std::size_t steps = 0;
  while (key == start && r != target && steps <= StepLimit) {
    StepNext(index, r, key);
    ++steps;
  }
}

void PositionPrefix(std::string_view prefix, int32_t& r, std::string& key) {
  if (ListKind == ListSearchList) return SearchListFind(prefix, r, key);
  key = std::string(prefix);
  r = 0;
  SeekWrapped(CurrentIndex(), r, key);
  if (!RealKey(key)) NoEntry(r, key);
}

// ---- categories --------------------------------------------------------------------------

void CategorySeek(std::string& key) {
  int32_t scratch = 0;
  SeekWrapped(CategoryIndex, scratch, key);
}

std::string CategoryStep(uint8_t direction, std::string_view keyText) {
  const std::string start(keyText);
  std::string key = start;
  int32_t scratch = 0;
  for (std::size_t i = 0; i < CategoryStepLimit; ++i) {
    if (direction == ListPrevious)
      StepPrevious(CategoryIndex, scratch, key);
    else
      StepNext(CategoryIndex, scratch, key);
    if (key != start) break;
  }
  return CutTo(key, CategoryWidth);
}

bool CategoryIndexEmpty() {
  int32_t scratch = 0;
  std::string key;
  ToFirst(CategoryIndex, scratch, key);
  return !RealKey(key);
}

}  // namespace disklore
