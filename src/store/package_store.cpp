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
#include "platform/dos.h"
#include "platform/video.h"
#include "store/journal.h"
#include "store/open_checks.h"
#include "store/page_cache.h"

namespace disklore {

namespace {

constexpr char NoLabel[] = "(no label)";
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

// In place: no field is wider than a text piece, the most Scramble takes.
static_assert(PackageNameWidth <= TextPieceWidth && LocationWidth <= TextPieceWidth &&
              LabelNameWidth <= TextPieceWidth && FileNameWidth <= TextPieceWidth &&
              CategoryWidth <= TextPieceWidth);
void UnscrambleFields(PackageRecord& r) {
  ForEachTextField(r, [](std::string& s, std::size_t) { ScrambleChars(s.data(), s.size()); });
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
  if (r < 1 || r >= RecordCount(Catalogue().PackageFile))
    FatalDamage(Catalogue().PackageFile, DamageEntryReference);
}

// Into record, whose strings keep their room.
void ReadStored(int32_t r, PackageRecord& record) {
  CheckEntryNumber(r);
  std::array<uint8_t, PackageRecordSize> bytes{};
  ReadRecord(Catalogue().PackageFile, r, bytes.data());
  DecodePackageRecord(bytes.data(), record);
  UnscrambleFields(record);
}

PackageRecord ReadStored(int32_t r) {
  PackageRecord record;
  ReadStored(r, record);
  return record;
}

// The end of a change. Under the journal the changed pages leave the cache slots as before
// (their images stay in the journal's record cache) and the change is committed in one frame.
void FlushAll() {
  if (JournalAttached()) {
    for (IndexFile* index : Catalogue().Indexes()) ReleaseFileSlots(*index);
    CommitChange();
    return;
  }
  FlushDataFile(Catalogue().PackageFile);
  FlushDataFile(Catalogue().TextFile);
  for (IndexFile* index : Catalogue().Indexes()) FlushIndexFile(*index);
}

void TestDiskSpace() {
  Catalogue().DiskSpaceOk = DosDiskFree(DriveNumber(Program.HomeDir)) > MinimumFreeSpace;
}

// ---- walking one index -------------------------------------------------------------------

bool RealKey(std::string_view key) { return WalkableKey(key); }

// An index without its markers (an empty tree): a failed step leaves the caller's key as it
// was, which must not pass for an entry.
void NoKey(int32_t& r, std::string& key) {
  r = 0;
  key.clear();
}

// To the first real key (HighMarker when there is none).
void ToFirst(IndexFile& index, IndexCursor& at, int32_t& r, std::string& key) {
  ClearPosition(at);
  StepForward(index, at, r, key);
  while (Catalogue().AccessOk && CompareKeys(key, LowMarker, 0, 0, false) <= 0)
    StepForward(index, at, r, key);
  if (!Catalogue().AccessOk) NoKey(r, key);
}

// To the last real key (LowMarker when there is none).
void ToLast(IndexFile& index, IndexCursor& at, int32_t& r, std::string& key) {
  std::string high(HighMarker);
  int32_t ref = 0;
  SeekKey(index, at, ref, high);
  if (!Catalogue().AccessOk) ClearPosition(at);
  StepBack(index, at, r, key);
  while (Catalogue().AccessOk && CompareKeys(key, HighMarker, 0, 0, false) >= 0)
    StepBack(index, at, r, key);
  if (!Catalogue().AccessOk) NoKey(r, key);
}

void StepNext(IndexFile& index, IndexCursor& at, int32_t& r, std::string& key) {
  StepForward(index, at, r, key);
  if (!Catalogue().AccessOk || !RealKey(key)) ToFirst(index, at, r, key);
}

void StepPrevious(IndexFile& index, IndexCursor& at, int32_t& r, std::string& key) {
  StepBack(index, at, r, key);
  if (!Catalogue().AccessOk || !RealKey(key)) ToLast(index, at, r, key);
}

// Seek, wrapping to the first key when the key lies beyond the last real one.
void SeekWrapped(IndexFile& index, IndexCursor& at, int32_t& r, std::string& key) {
  SeekKey(index, at, r, key);
  if (!Catalogue().AccessOk || !RealKey(key)) ToFirst(index, at, r, key);
}

void NoEntry(int32_t& r, std::string& key) {
  r = 0;
  key = "EMPTY";
}

IndexFile& IndexOf(CatalogueList list) {
  switch (list) {
    case CatalogueList::PackageNames:
      return Catalogue().PackageIndex;
    case CatalogueList::LabelNames:
      return Catalogue().LabelIndex;
    default:
      return Catalogue().FileIndex;
  }
}

void OpenData(DataFile& file, const CatalogueFileSpec& spec) {
  OpenDataFile(file, HomeFile(spec.Name), spec.RecordLength);
  if (IoStatus != 0) FatalFileError(spec.Name);
  if (Program.DebugMode) ConsoleWrite(NumberText(IoStatus, 3));
}

void OpenIndex(IndexFile& file, const CatalogueFileSpec& spec) {
  OpenIndexFile(file, HomeFile(spec.Name), spec.KeyLength, spec.Duplicates);
  if (IoStatus != 0) FatalFileError(spec.Name);
  if (Program.DebugMode) ConsoleWrite(NumberText(IoStatus, 3));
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

std::string ListKey(const PackageRecord& record, CatalogueList list) {
  switch (list) {
    case CatalogueList::PackageNames:
      return PadTo(record.PackageName, PackageNameWidth);
    case CatalogueList::LabelNames:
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
  if (r < 1 || r >= RecordCount(Catalogue().PackageFile)) return false;
  const std::string start = PadTo(ReadStored(r).PackageName, PackageNameWidth);
  std::string key = start;
  int32_t ref = 0;
  IndexCursor at;
  SeekKey(Catalogue().PackageIndex, at, ref, key);
  for (std::size_t steps = 0; Catalogue().AccessOk && key == start && steps <= StepLimit; ++steps) {
    if (ref == r) return true;
    StepForward(Catalogue().PackageIndex, at, ref, key);
  }
  return false;
}

}  // namespace

bool EntryNamed(int32_t r, const std::string& text) {
  return HoldsEntry(r) && EntryTagText(r) == text;
}

void OpenDatabase(int32_t& currentRecord, const CatalogueCompanion& companion) {
  Catalogue().Companion = companion;
  std::array<std::string, JournalFileCount> paths;
  for (int i = 0; i < JournalFileCount; ++i)
    paths[std::size_t(i)] = HomeFile(CatalogueFiles[std::size_t(i)].Name);
  int replayed = RecoverJournal(HomeFile(JournalName), paths, Catalogue().Companion.Path);
  if (Program.DebugMode && replayed > 0)
    ConsoleWriteLn("Journal: " + std::to_string(replayed) +
                   (replayed == 1 ? " change replayed" : " changes replayed"));
  OpenData(Catalogue().PackageFile, CatalogueFiles[Db1File]);
  OpenData(Catalogue().TextFile, CatalogueFiles[Db2File]);
  OpenIndex(Catalogue().CategoryIndex, CatalogueFiles[Dx1File]);
  OpenIndex(Catalogue().PackageIndex, CatalogueFiles[Dx2File]);
  OpenIndex(Catalogue().FileIndex, CatalogueFiles[Dx3File]);
  OpenIndex(Catalogue().LabelIndex, CatalogueFiles[Dx4File]);
  // What little is wrong at a glance is told; the program goes on.
  Catalogue().CatalogueDoubts = QuickCatalogueFindings();
  if (Program.DebugMode)
    for (const std::string& line : Catalogue().CatalogueDoubts)
      ConsoleWriteLn("  May be damaged: " + line);
  AttachJournal(
      {&Catalogue().PackageFile, &Catalogue().TextFile, &Catalogue().CategoryIndex.data,
       &Catalogue().PackageIndex.data, &Catalogue().FileIndex.data, &Catalogue().LabelIndex.data},
      HomeFile(JournalName));
  // The companion rides with every change from here on; what in it no longer names its entry
  // (a file from before a crash of an older run, or of another catalogue) goes.
  if (!Catalogue().Companion.Path.empty()) {
    if (Catalogue().Companion.Load) Catalogue().Companion.Load();
    if (Catalogue().Companion.Image)
      AttachJournalSideFile(Catalogue().Companion.Path, Catalogue().Companion.Image,
                            Catalogue().Companion.Image());
    if (Catalogue().Companion.DropStale) Catalogue().Companion.DropStale(EntryNamed);
  }

  // currentRecord ends on the first entry in label order (the last list walked).
  for (CatalogueList list :
       {CatalogueList::FileNames, CatalogueList::PackageNames, CatalogueList::LabelNames}) {
    ListWalk walk{list, {}};
    StartWalk(walk, currentRecord);
  }

  if (Program.DebugMode)
    ConsoleWriteLn("  Database size : " + NumberText(UsedRecordCount(Catalogue().PackageFile), 8));
  TestDiskSpace();
}

void CloseDatabase() {
  if (JournalAttached()) {
    FlushAll();
    DetachJournal();
  }
  CloseDataFile(Catalogue().PackageFile);
  CloseDataFile(Catalogue().TextFile);
  for (IndexFile* index : Catalogue().Indexes()) CloseIndexFile(*index);
  if (!Catalogue().Companion.Path.empty() && Catalogue().Companion.Save)
    Catalogue().Companion.Save();
  Catalogue().Companion = {};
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
  int32_t r = AddRecord(Catalogue().PackageFile, bytes.data());

  // An empty buffer encodes to nothing and gets no text.
  std::string text = EncodeText(description);
  if (!text.empty()) stored.DescriptionLink = StoreTextSequence(std::move(text), r);
  text = EncodeText(hardware);
  if (!text.empty()) stored.HardwareLink = StoreTextSequence(std::move(text), r);
  record.DescriptionLink = stored.DescriptionLink;
  record.HardwareLink = stored.HardwareLink;
  EncodePackageRecord(stored, bytes.data());
  WriteRecord(Catalogue().PackageFile, r, bytes.data());

  // A pair already present is simply not inserted again; nothing else can fail here.
  std::string key = record.PackageName;
  InsertKey(Catalogue().PackageIndex, r, key);
  key = FileKey(record);
  InsertKey(Catalogue().FileIndex, r, key);
  key = LabelKey(record);
  InsertKey(Catalogue().LabelIndex, r, key);
  for (const auto& category : record.Categories) {
    if (!CategoryUsed(category)) continue;
    key = category;
    InsertKey(Catalogue().CategoryIndex, 1, key);
  }

  FlushAll();
  if (Catalogue().BatchDepth == 0) TestDiskSpace();
  return r;
}

AddBatch::AddBatch() : exceptions_(std::uncaught_exceptions()) { ++Catalogue().BatchDepth; }

AddBatch::~AddBatch() {
  if (--Catalogue().BatchDepth > 0) return;
  if (std::uncaught_exceptions() != exceptions_) return;  // the store has failed
  TestDiskSpace();
}

int32_t RemoveEntry(int32_t r) {
  PackageRecord record = ReadStored(r);
  if (record.DescriptionLink > 0) DeleteText(record.DescriptionLink);
  if (record.HardwareLink > 0) DeleteText(record.HardwareLink);

  int32_t ref = r;
  std::string key = PadTo(record.PackageName, PackageNameWidth);
  RemoveKey(Catalogue().PackageIndex, ref, key);
  ref = r;
  key = FileKey(record);
  RemoveKey(Catalogue().FileIndex, ref, key);
  ref = r;
  key = LabelKey(record);
  RemoveKey(Catalogue().LabelIndex, ref, key);

  FreeRecord(Catalogue().PackageFile, r);
  FlushAll();
  return r;
}

int32_t AlterEntry(int32_t r, PackageRecord& record, const EditorBuffer& description,
                   const EditorBuffer& hardware, const EntryRenumbered& renumbered) {
  // The new form is stored before the old one goes, so the entry is never missing from the
  // files; the one change makes it never both.
  BeginChangeGroup();
  const int32_t now = AddEntry(record, description, hardware);
  RemoveEntry(r);
  if (renumbered) renumbered(r, now);
  EndChangeGroup();
  return now;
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
  ReadStored(r, record);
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
  return CutTo(record.FileName + "  " + record.PackageName, EntryTagWidth);
}

// ---- the space of a change ---------------------------------------------------------------

namespace {

// What a change may write: the bytes of its images in the journal's frame, and by how much
// each catalogue file may grow.
struct ChangeSpace {
  int64_t frame = 0;
  std::array<int64_t, JournalFileCount> growth{};
  void Images(int file, int64_t count) {
    frame += count * (7 + int64_t(CatalogueFiles[std::size_t(file)].RecordLength));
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
  for (auto [file, index] : {std::pair<int, const IndexFile*>{3, &Catalogue().PackageIndex},
                             {4, &Catalogue().FileIndex},
                             {5, &Catalogue().LabelIndex}})
    KeyChange(space, file, *index, false);
}

ChangeSpace BaseSpace() {
  ChangeSpace space;
  // The headers of the six files and the companion.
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
  for (auto [file, index] : {std::pair<int, const IndexFile*>{3, &Catalogue().PackageIndex},
                             {4, &Catalogue().FileIndex},
                             {5, &Catalogue().LabelIndex}})
    KeyChange(space, file, *index, true);
  for (const auto& category : normal.Categories)
    if (CategoryUsed(category)) KeyChange(space, 2, Catalogue().CategoryIndex, true);
  if (removing > 0) EntryRemoval(space, removing);
  return MakeRoom(space);
}

bool RoomForRemoval(int32_t r) {
  ChangeSpace space = BaseSpace();
  EntryRemoval(space, r);
  return MakeRoom(space);
}

// ---- list walks --------------------------------------------------------------------------

int32_t EntryCount() { return std::max<int32_t>(UsedRecordCount(Catalogue().PackageFile) - 1, 0); }

void StartWalk(ListWalk& walk, int32_t& r) {
  IndexFile& index = IndexOf(walk.List);
  std::string scratch;
  ClearPosition(walk.At);
  StepForward(index, walk.At, r, scratch);
  StepForward(index, walk.At, r, scratch);
}

void ListStep(ListWalk& walk, uint8_t direction, int32_t& r, std::string& key) {
  if (EntryCount() <= 0) return NoEntry(r, key);
  IndexFile& index = IndexOf(walk.List);
  switch (direction) {
    case ListFirst:
      ToFirst(index, walk.At, r, key);
      break;
    case ListPrevious:
      StepPrevious(index, walk.At, r, key);
      break;
    default:
      StepNext(index, walk.At, r, key);
      break;
  }
  if (!RealKey(key)) NoEntry(r, key);
}

void PositionList(ListWalk& walk, std::string_view keyText, int32_t r) {
  IndexFile& index = IndexOf(walk.List);
  const std::string start = CutTo(keyText, index.KeyLength);
  const int32_t target = r;
  std::string key = start;
  SeekWrapped(index, walk.At, r, key);
  // Steps only through the entries under this key: when the key is gone (the entry was
  // just removed) the walk stays on the entry that follows it.
  std::size_t steps = 0;
  while (key == start && r != target && steps <= StepLimit) {
    StepNext(index, walk.At, r, key);
    ++steps;
  }
}

void PositionPrefix(ListWalk& walk, std::string_view prefix, int32_t& r, std::string& key) {
  key = std::string(prefix);
  r = 0;
  SeekWrapped(IndexOf(walk.List), walk.At, r, key);
  if (!RealKey(key)) NoEntry(r, key);
}

// ---- categories --------------------------------------------------------------------------

void CategorySeek(IndexCursor& at, std::string& key) {
  int32_t scratch = 0;
  SeekWrapped(Catalogue().CategoryIndex, at, scratch, key);
}

std::string CategoryStep(IndexCursor& at, uint8_t direction, std::string_view keyText) {
  const std::string start(keyText);
  std::string key = start;
  int32_t scratch = 0;
  for (std::size_t i = 0; i < CategoryStepLimit; ++i) {
    if (direction == ListPrevious)
      StepPrevious(Catalogue().CategoryIndex, at, scratch, key);
    else
      StepNext(Catalogue().CategoryIndex, at, scratch, key);
    if (key != start) break;
  }
  return CutTo(key, CategoryWidth);
}

bool CategoryIndexEmpty() {
  int32_t scratch = 0;
  std::string key;
  IndexCursor at;
  ToFirst(Catalogue().CategoryIndex, at, scratch, key);
  return !RealKey(key);
}

}  // namespace disklore
