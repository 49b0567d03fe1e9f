#include "store/catalogue_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "common/byte_buffer.h"
#include "common/field_text.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "store/btree_index.h"
#include "store/catalogue_files.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/page_cache.h"
#include "store/record_file.h"

namespace disklore {

namespace {

// ---- the files ------------------------------------------------------------------------------

constexpr const char* Db1Name = CatalogueFiles[Db1File].Name;
constexpr const char* Db2Name = CatalogueFiles[Db2File].Name;

// An index of CatalogueFiles, its name held as a string for the report's texts.
struct IndexSpec {
  std::string name;
  int keyLength;
  bool duplicates;
};
IndexSpec IndexSpecOf(int file) {
  const CatalogueFileSpec& spec = CatalogueFiles[std::size_t(file)];
  return {spec.Name, spec.KeyLength, spec.Duplicates};
}
// The four indexes in file-number order, made when asked for: a table of them would be data
// written at start-up.
std::array<IndexSpec, 4> IndexSpecs() {
  return {IndexSpecOf(Dx1File), IndexSpecOf(Dx2File), IndexSpecOf(Dx3File), IndexSpecOf(Dx4File)};
}

// What the check found in one file.
struct FileReport {
  std::string name;
  std::vector<std::string> problems;  // the first ProblemsShownPerFile of them
  int64_t count = 0;                  // all of them
  bool unusable = false;              // could not be opened at all
  std::string summary;                // shown after "ok"
  bool Wants() const { return problems.size() < ProblemsShownPerFile; }
  void Problem(const std::string& text) {
    if (Wants()) problems.push_back(text);
    ++count;
  }
  // The same, the text made only when it is shown.
  template <typename Text>
  void ProblemOf(Text text) {
    if (Wants()) problems.push_back(text());
    ++count;
  }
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

// A byte as two hexadecimal figures and an h, "1Fh".
std::string ByteText(uint8_t c) {
  const char* const figures = "0123456789ABCDEF";
  return {figures[c >> 4], figures[c & 15], 'h'};
}

// A key as the report shows it: trailing blanks cut, control bytes as dots.
std::string ShownKey(std::string_view key) {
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

int SlotOf(const std::string& name) {
  for (int i = 0; i < JournalFileCount; ++i)
    if (name == CatalogueFiles[std::size_t(i)].Name) return i;
  return -1;
}

bool OpenForReading(DataFile& file, const std::string& name, uint16_t recordLength,
                    uint16_t mismatchStatus, FileReport& report) {
  file = DataFile{};
  file.name = HomeFile(name);
  file.RecordLength = recordLength;
  const int slot = SlotOf(name);
  if (uint16_t code = Catalogue().CheckSnapshot.codes[std::size_t(slot)]; code != 0) {
    report.unusable = true;
    report.Problem("cannot be opened: " + AccessErrorText(code));
    return false;
  }
  file.journalSlot = int8_t(slot);
  StoreError error;
  if (!RunGuarded(error, [&] { ReadDataFileHeader(file, recordLength, mismatchStatus); })) {
    report.Problem("header: " + DamageKindText(error.code));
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
    StoreError error;
    if (!RunGuarded(error, [&] { ReadRecord(file, n, Catalogue().WorkBuffer.data()); })) {
      report.Problem("free chain: " + what + " " + Number(n) + ": " + DamageKindText(error.code));
      return false;
    }
    n = GetI32(Catalogue().WorkBuffer.data(), 0);
  }
  if (count != file.FreeCount)
    report.Problem("free chain holds " + Number(count) + " " + what + "s, the header says " +
                   Number(file.FreeCount));
  return true;
}

// ---- reading a record file in runs ------------------------------------------------------------

// Records first .. RecordCount - 1 handed to each(r, bytes) in file order, read a run at a
// time. False when one cannot be read: `failed` is its number, `error` why.
template <typename Each>
bool EachRecord(DataFile& file, int32_t first, int32_t& failed, StoreError& error, Each each) {
  constexpr int32_t RunRecords = 256;
  std::vector<uint8_t> run(std::size_t(RunRecords) * file.RecordLength);
  for (int32_t r = first; r < file.RecordCount; r += RunRecords) {
    const int32_t n = std::min(RunRecords, file.RecordCount - r);
    if (!RunGuarded(error, [&] { ReadRecords(file, r, n, run.data()); })) {
      // One at a time, to name the record that fails.
      for (int32_t k = 0; k < n; ++k) {
        if (!RunGuarded(error, [&] { ReadRecord(file, r + k, run.data()); })) {
          failed = r + k;
          return false;
        }
      }
      failed = r;
      return false;
    }
    for (int32_t k = 0; k < n; ++k) each(r + k, run.data() + std::size_t(k) * file.RecordLength);
  }
  return true;
}

// ---- one index ------------------------------------------------------------------------------

// An item of the tree as the walk meets it, in key order. The key is valid during the call.
struct TreeItem {
  std::string_view key;
  int32_t ref;
  int32_t page;
};

struct IndexWalk {
  IndexFile& index;
  FileReport& report;
  const std::function<void(const TreeItem&)>& item;
  std::vector<uint8_t> state;
  // One copy of a page per level: reading the pages below reuses the cache slots.
  std::vector<std::array<uint8_t, PageImageSize>> levels;
  int leafDepth = 0;
};

int32_t ImageI32(const uint8_t* image, std::size_t at) { return GetI32(image, at); }
const uint8_t* ImageItem(const uint8_t* image, int i) {
  return image + 5 + std::size_t(i - 1) * MemoryItemSize;
}

void WalkPage(IndexWalk& w, int32_t page, int depth) {
  auto at = [&] { return "page " + Number(page); };
  if (depth > MaxPathDepth) {
    w.report.Problem(at() + ": the tree goes deeper than " + Number(MaxPathDepth) + " levels");
    return;
  }
  if (page < 1 || page >= w.index.data.RecordCount) {
    w.report.Problem(at() + ": outside the file");
    return;
  }
  if (w.state[std::size_t(page)] == InUse) {
    w.report.Problem(at() + ": reached a second time (a loop or a shared page)");
    return;
  }
  if (w.state[std::size_t(page)] == OnFreeChain) {
    w.report.Problem(at() + ": in the tree and on the free chain");
    return;
  }
  w.state[std::size_t(page)] = InUse;
  uint8_t* image = w.levels[std::size_t(depth)].data();
  StoreError error;
  bool read = RunGuarded(error, [&] {
    int slot = GetPage(w.index, page);
    std::copy_n(SlotImage(slot), PageImageSize, image);
  });
  if (!read) {
    // The damaged page stays in its slot: drop it, so that nothing walks it later.
    ForgetFileSlots(w.index);
    w.report.Problem(at() + ": " + DamageKindText(error.code));
    return;
  }
  const int count = image[0];
  auto child = [&](int i) {
    return i == 0 ? ImageI32(image, 1) : ImageI32(ImageItem(image, i), 4);
  };
  const bool root = depth == 1;
  const bool leaf = child(0) == 0;
  if (root && count < 1) w.report.Problem(at() + ": the root page holds no key");
  if (!root && count < MinItemsPerPage)
    w.report.Problem(at() + ": holds " + Number(count) + " keys, fewer than " +
                     Number(MinItemsPerPage));
  int mixed = 0;
  for (int i = 1; i <= count; ++i)
    if ((child(i) == 0) != leaf) ++mixed;
  if (mixed)
    w.report.Problem(
        at() + ": " + Number(mixed) + " of its keys " +
        (leaf ? "have child pages in a leaf" : "lack the child page an inner page needs"));
  if (leaf) {
    if (w.leafDepth == 0)
      w.leafDepth = depth;
    else if (depth != w.leafDepth)
      w.report.Problem(at() + ": a leaf at depth " + Number(depth) + ", others are at depth " +
                       Number(w.leafDepth));
  }
  for (int i = 0; i <= count; ++i) {
    if (int32_t c = child(i); c != 0) WalkPage(w, c, depth + 1);
    if (i < count) {
      const uint8_t* item = ImageItem(image, i + 1);
      w.item({std::string_view(reinterpret_cast<const char*>(item + 9), item[8]), ImageI32(item, 0),
              page});
    }
  }
}

// Walks an index: its header, free chain, pages and shape, its keys in strict order and its
// two markers; each item goes to `item` in key order. False when the tree could not be
// walked at all (its items are not known).
bool CheckIndex(IndexFile& index, const IndexSpec& spec, FileReport& report,
                const std::function<void(const TreeItem&)>& item) {
  if (!OpenIndexForReading(index, spec, report)) return false;
  int64_t keys = 0;
  std::array<char, MaxKeyLength + 1> previous{};
  std::size_t previousLength = 0;
  int32_t previousRef = 0;
  std::array<int32_t, 2> markerRefs{-1, -1};  // low, high; -1 = not met
  auto each = [&](const TreeItem& t) {
    if (keys > 0 && CompareKeys(std::string_view(previous.data(), previousLength), t.key,
                                previousRef, t.ref, spec.duplicates) >= 0)
      report.Problem("page " + Number(t.page) + ": key " + ShownKey(t.key) + " of record " +
                     Number(t.ref) + " is not above the key before it");
    ++keys;
    previousLength = std::min(t.key.size(), previous.size());
    std::copy_n(t.key.data(), previousLength, previous.data());
    previousRef = t.ref;
    if (t.key == LowMarker && markerRefs[0] == -1) markerRefs[0] = t.ref;
    if (t.key == HighMarker && markerRefs[1] == -1) markerRefs[1] = t.ref;
    item(t);
  };
  IndexWalk w{index, report, each, {}, {}, 0};
  w.levels.resize(MaxPathDepth + 1);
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
  for (int m = 0; m < 2; ++m) {
    const std::string which = m == 0 ? "low" : "high";
    if (markerRefs[std::size_t(m)] == -1)
      report.Problem("the " + which + " marker key is missing");
    else if (markerRefs[std::size_t(m)] != MarkerDataReference)
      report.Problem("the " + which + " marker key names record " +
                     Number(markerRefs[std::size_t(m)]));
  }
  report.summary = Number(keys) + " keys, " + Number(index.data.RecordCount - 1) + " pages";
  CloseForReading(index.data);
  return true;
}

// ---- the entries ----------------------------------------------------------------------------

// The text fields of a stored record as the check reads them.
struct FieldSpec {
  char name[13];
  std::size_t offset, width;
};
constexpr std::array<FieldSpec, 4 + CategoryCount> TextFields = {{
    {"Package Name", PackageNameOffset, PackageNameWidth},
    {"File Name", FileNameOffset, FileNameWidth},
    {"Label", LabelNameOffset, LabelNameWidth},
    {"Location", LocationOffset, LocationWidth},
    {"Category 1", CategoriesOffset + 0 * (CategoryWidth + 1), CategoryWidth},
    {"Category 2", CategoriesOffset + 1 * (CategoryWidth + 1), CategoryWidth},
    {"Category 3", CategoriesOffset + 2 * (CategoryWidth + 1), CategoryWidth},
    {"Category 4", CategoriesOffset + 3 * (CategoryWidth + 1), CategoryWidth},
    {"Category 5", CategoriesOffset + 4 * (CategoryWidth + 1), CategoryWidth},
    {"Category 6", CategoriesOffset + 5 * (CategoryWidth + 1), CategoryWidth},
}};
constexpr std::size_t PackageField = 0, FileField = 1, LabelField = 2, FirstCategoryField = 4;

// One stored entry, its text fields unscrambled and blank-padded to their widths.
struct EntryFields {
  std::array<std::array<char, MaxKeyLength>, TextFields.size()> text{};
  std::array<std::size_t, TextFields.size()> length{};  // as stored (held to the width)
  int32_t stamp = 0, descriptionLink = 0, hardwareLink = 0;
  uint8_t fromDiskette = 0;

  std::string_view Field(std::size_t f) const {
    return std::string_view(text[f].data(), TextFields[f].width);
  }
  std::string_view Stored(std::size_t f) const {
    return std::string_view(text[f].data(), length[f]);
  }
};

void ReadFields(const uint8_t* bytes, EntryFields& e) {
  for (std::size_t f = 0; f < TextFields.size(); ++f) {
    char* out = e.text[f].data();
    const std::size_t n = UnscrambleField(bytes + TextFields[f].offset, TextFields[f].width, out);
    std::fill(out + n, out + TextFields[f].width, ' ');
    e.length[f] = n;
  }
  e.descriptionLink = GetI32(bytes, DescriptionLinkOffset);
  e.hardwareLink = GetI32(bytes, HardwareLinkOffset);
  e.stamp = GetI32(bytes, StampOffset);
  e.fromDiskette = bytes[FromDisketteOffset];
}

// The entry's key in list 0 (DX2), 1 (DX3) or 2 (DX4) into out (50 characters), as the
// store makes it (package_store.h).
void EntryKey(const EntryFields& e, int list, char* out) {
  if (list == 0) {
    std::copy_n(e.text[PackageField].data(), PackageNameWidth, out);
    return;
  }
  const std::size_t first = list == 1 ? FileField : LabelField;
  const std::size_t second = list == 1 ? LabelField : FileField;
  char* p = std::copy_n(e.text[first].data(), TextFields[first].width, out);
  *p++ = ' ';
  p = std::copy_n(e.text[second].data(), TextFields[second].width, p);
  *p++ = ' ';
  StampChars(e.stamp, p);
}

std::string EntryKeyText(const EntryFields& e, int list) {
  std::string key(ListKeyLength, ' ');
  EntryKey(e, list, key.data());
  return key;
}

std::string EntryName(int32_t r, const EntryFields& e) {
  return "entry " + Number(r) + " (" + TrimRight(e.Stored(FileField)) + ")";
}

uint64_t KeyHash(std::string_view key) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, key.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < key.size(); ++i) h = (h ^ uint8_t(key[i])) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

bool CategoryUsed(std::string_view category) {
  constexpr std::string_view blanks = "                ";
  static_assert(blanks.size() == CategoryWidth);
  return CompareKeys(category, blanks, 0, 0, false) > 0;
}

// What the store's writer makes of every text field (package_store.h): stored at its full
// width, typed characters or those of a file's name (no control bytes; the middle dots of the
// entry form are blanks), file names in upper case, categories in lower case, the package
// name begun in upper case, a label never blank (a blank one is stored as "(no label)").
// Each field that breaks one of these is a line for the entry.
void CheckFields(int32_t r, const EntryFields& e, FileReport& report) {
  auto problem = [&](const std::string& text) {
    report.ProblemOf([&] { return EntryName(r, e) + ": " + text; });
  };
  for (std::size_t f = 0; f < TextFields.size(); ++f) {
    const FieldSpec& spec = TextFields[f];
    const std::string name = spec.name;
    if (e.length[f] != spec.width)
      problem(name + " holds " + Number(int64_t(e.length[f])) + " characters, not " +
              Number(int64_t(spec.width)));
    const std::string_view s = e.Stored(f);
    for (std::size_t i = 0; i < s.size(); ++i) {
      const uint8_t c = uint8_t(s[i]);
      const bool wrongCase = (f == FileField && c >= 'a' && c <= 'z') ||
                             (f >= FirstCategoryField && c >= 'A' && c <= 'Z') ||
                             (f == PackageField && i == 0 && c >= 'a' && c <= 'z');
      if (c < 0x20 || c == uint8_t(MiddleDot) || wrongCase) {
        problem(
            name + ": character " + Number(int64_t(i + 1)) + " is " +
            (c < 0x20 || c == uint8_t(MiddleDot) ? "a byte no entry holds" : "of the wrong case") +
            " (" + ByteText(c) + ")");
        break;
      }
    }
  }
  if (TrimRight(e.Field(LabelField)).empty()) problem("Label is blank");
  if (e.fromDiskette > 1)
    problem("the Bulk Load mark is " + Number(e.fromDiskette) + ", not 0 or 1");
}

// ---- the texts ------------------------------------------------------------------------------
// DB2 is read once in file order into what the chains need of each piece; the chains are
// then followed in memory.

// Bits of a piece's state beside Unseen / OnFreeChain / InUse (the chain walks set InUse).
constexpr uint8_t PieceFull = 4;         // holds 50 characters
constexpr uint8_t PieceEndsCr = 8;       // its last character ends a line
constexpr uint8_t PieceTooLong = 16;     // its length byte is above 50
constexpr uint8_t PieceBlankCr = 32;     // a blank ends a line inside it
constexpr uint8_t PieceStartsCr = 64;    // its first character ends a line
constexpr uint8_t PieceEndsBlank = 128;  // its last character is a blank

struct TextPieces {
  std::vector<uint8_t> state;  // per piece: the chain state and the bits above
  std::vector<int32_t> next;
  // Per piece: the owner it names until a chain reaches it, then that chain (2r + which).
  std::vector<uint32_t> ownerOrChain;
};

bool ReadPieces(DataFile& db2, TextPieces& t, FileReport& report) {
  t.next.assign(t.state.size(), TextChainEnd);
  t.ownerOrChain.assign(t.state.size(), 0);
  int32_t failed = 0;
  char text[TextPieceWidth];
  StoreError error;
  const bool read = EachRecord(db2, 1, failed, error, [&](int32_t p, const uint8_t* bytes) {
    uint8_t& s = t.state[std::size_t(p)];
    if (s == OnFreeChain) return;
    t.next[std::size_t(p)] = GetI32(bytes, TextNextOffset);
    t.ownerOrChain[std::size_t(p)] = uint32_t(GetI32(bytes, TextOwnerOffset));
    if (bytes[TextPieceOffset] > TextPieceWidth) s |= PieceTooLong;
    const std::size_t n = UnscrambleField(bytes + TextPieceOffset, TextPieceWidth, text);
    if (n == TextPieceWidth) s |= PieceFull;
    if (n == 0) return;
    if (text[n - 1] == '\r') s |= PieceEndsCr;
    if (text[n - 1] == ' ') s |= PieceEndsBlank;
    if (text[0] == '\r') s |= PieceStartsCr;
    for (std::size_t i = 1; i < n; ++i)
      if (text[i] == '\r' && text[i - 1] == ' ') s |= PieceBlankCr;
  });
  if (!read) report.Problem("piece " + Number(failed) + ": " + DamageKindText(error.code));
  return read;
}

// One text chain of entry r: inside the file, without loops, its pieces not free, owned by
// the entry, in no other chain, and shaped as the store writes a text (the first piece holds
// the 0..49 characters left over, every other one 50; every line ended by a CR, without
// trailing blanks).
void CheckChain(TextPieces& t, int32_t records, int32_t r, int which, const EntryFields& e,
                FileReport& report) {
  const int32_t link = which == 0 ? e.descriptionLink : e.hardwareLink;
  if (link == 0) return;
  auto problem = [&](const std::string& text) {
    report.ProblemOf([&] {
      return EntryName(r, e) + (which == 0 ? ", Description" : ", Hardware") + ": " + text;
    });
  };
  const uint32_t chain = uint32_t(r) * 2 + uint32_t(which);
  int32_t piece = link;
  uint8_t before = 0;  // the state of the piece before
  bool first = true;
  while (piece != TextChainEnd) {
    if (piece < 1 || piece >= records) {
      problem("piece " + Number(piece) + " outside the file");
      return;
    }
    const std::size_t p = std::size_t(piece);
    uint8_t& s = t.state[p];
    if ((s & 3) == InUse) {
      if (t.ownerOrChain[p] == chain)
        problem("the chain comes back to piece " + Number(piece));
      else
        problem("piece " + Number(piece) + " also belongs to entry " +
                Number(t.ownerOrChain[p] / 2));
      return;
    }
    if ((s & 3) == OnFreeChain) {
      problem("piece " + Number(piece) + " is on the free chain");
      return;
    }
    if (int32_t owner = int32_t(t.ownerOrChain[p]); owner != r)
      problem("piece " + Number(piece) + " names entry " + Number(owner) + " as its owner");
    s = uint8_t((s & ~3) | InUse);
    t.ownerOrChain[p] = chain;
    if (s & PieceTooLong)
      problem("piece " + Number(piece) + " says it holds more than " +
              Number(int64_t(TextPieceWidth)) + " characters");
    else if (first == bool(s & PieceFull))
      problem(
          "piece " + Number(piece) +
          (first ? " is the first and holds 50 characters" : " holds fewer than 50 characters"));
    if ((s & PieceBlankCr) || ((before & PieceEndsBlank) && (s & PieceStartsCr)))
      problem("piece " + Number(piece) + ": a line ends in a blank");
    before = s;
    first = false;
    piece = t.next[p];
  }
  // The store writes no empty text: every one ends with its last line's CR.
  if (!(before & PieceEndsCr)) problem("the text does not end with a line end");
}

// ---- checking the files ---------------------------------------------------------------------

// Each entry's keys in one list index: a fingerprint of each, merged against the tree walk
// by record number, so that neither side is kept as text.
struct ListKeys {
  std::vector<uint64_t> hash;  // per DB1 record
  std::vector<uint8_t> found;  // per DB1 record: met in the tree
};

struct RecordFiles {
  DataFile db1, db2;
  FileReport db1Report{Db1Name, {}, 0, false, {}};
  FileReport db2Report{Db2Name, {}, 0, false, {}};
  std::vector<uint8_t> db1State;  // Unseen: an entry (from record 2), OnFreeChain: free
  TextPieces pieces;
  bool db1Sound = false;  // the live entries are known
  bool db2Sound = false;
  int32_t entries = 0;
};

// The entries of DB1: records 2 onwards that are not on the free chain (record 1 is the
// placeholder the marker keys name), each handed to each(r, fields).
template <typename Each>
bool EachEntry(RecordFiles& rf, Each each) {
  if (rf.db1.RecordCount < 2)
    rf.db1Report.Problem("the placeholder record 1 is missing");
  else if (rf.db1State[1] == OnFreeChain)
    rf.db1Report.Problem("the placeholder record 1 is on the free chain");
  EntryFields fields;
  int32_t failed = 0;
  StoreError error;
  const bool read = EachRecord(rf.db1, 2, failed, error, [&](int32_t r, const uint8_t* bytes) {
    if (rf.db1State[std::size_t(r)] == OnFreeChain) return;
    ReadFields(bytes, fields);
    each(r, fields);
  });
  if (!read) rf.db1Report.Problem("record " + Number(failed) + ": " + DamageKindText(error.code));
  return read;
}

bool OpenRecordFiles(RecordFiles& rf) {
  const bool db1 =
      OpenForReading(rf.db1, Db1Name, PackageRecordSize, StatusRecordLengthDiffers, rf.db1Report) &&
      WalkFreeChain(rf.db1, rf.db1Report, rf.db1State, "record");
  if (OpenForReading(rf.db2, Db2Name, TextRecordSize, StatusRecordLengthDiffers, rf.db2Report))
    rf.db2Sound = WalkFreeChain(rf.db2, rf.db2Report, rf.pieces.state, "piece");
  return db1;
}

void AddFileLines(CheckReport& out, const FileReport& f) {
  if (f.count == 0) {
    out.lines.push_back(f.name + ": ok" + (f.summary.empty() ? "" : " (" + f.summary + ")"));
    return;
  }
  for (const std::string& line : f.problems) out.lines.push_back(f.name + ": " + line);
  if (f.count > int64_t(f.problems.size()))
    out.lines.push_back(f.name + ": ... and " + Number(f.count - int64_t(f.problems.size())) +
                        " more problems");
  CheckResult r = f.unusable ? CheckResult::Unusable : CheckResult::Damaged;
  if (int(r) > int(out.result)) out.result = r;
}

// A key of a list index against the entry its record number names.
void CrossCheckItem(RecordFiles& rf, int list, ListKeys& keys, const TreeItem& t,
                    FileReport& report) {
  if (t.key == LowMarker || t.key == HighMarker) return;
  const int32_t records = rf.db1.RecordCount;
  const bool entry =
      t.ref >= 2 && t.ref < records && rf.db1State[std::size_t(t.ref)] != OnFreeChain;
  if (!entry) {
    const bool free =
        t.ref >= 1 && t.ref < records && rf.db1State[std::size_t(t.ref)] == OnFreeChain;
    report.Problem("key " + ShownKey(t.key) + " names record " + Number(t.ref) + ", " +
                   (free ? "a freed record" : "which is no entry of DISKLORE.DB1"));
    return;
  }
  const std::size_t r = std::size_t(t.ref);
  if (keys.hash[r] == KeyHash(t.key)) {
    keys.found[r] = 1;
    return;
  }
  // Something is wrong: only now is the entry read again for its key and name.
  std::array<uint8_t, PackageRecordSize> bytes{};
  EntryFields e;
  if (!RunGuarded([&] { ReadRecord(rf.db1, t.ref, bytes.data()); })) {
    report.Problem("key " + ShownKey(t.key) + " names record " + Number(t.ref) +
                   ", which could not be read");
    return;
  }
  ReadFields(bytes.data(), e);
  report.Problem("key " + ShownKey(t.key) + " names " + EntryName(t.ref, e) + ", whose key is " +
                 ShownKey(EntryKeyText(e, list)));
}

CheckReport CheckFiles() {
  CheckReport out;
  RecordFiles rf;
  rf.db1Sound = OpenRecordFiles(rf);
  if (rf.db2Sound) rf.db2Sound = ReadPieces(rf.db2, rf.pieces, rf.db2Report);

  std::array<FileReport, 4> indexReports;
  std::array<IndexFile, 4> indexes;
  for (int i = 0; i < 4; ++i)
    indexReports[std::size_t(i)] = {IndexSpecOf(Dx1File + i).name, {}, 0, false, {}};

  // The category words first: the entries are held against them as they are read.
  std::set<std::string, std::less<>> categories;
  const bool categoriesKnown =
      CheckIndex(indexes[0], IndexSpecOf(Dx1File), indexReports[0], [&](const TreeItem& t) {
        if (t.ref != MarkerDataReference)
          indexReports[0].Problem("category " + ShownKey(t.key) + " names record " + Number(t.ref) +
                                  " instead of " + Number(MarkerDataReference));
        categories.emplace(t.key);
      });
  ForgetFileSlots(indexes[0]);

  std::array<ListKeys, 3> lists;
  if (rf.db1Sound) {
    for (ListKeys& l : lists) {
      l.hash.assign(std::size_t(rf.db1.RecordCount), 0);
      l.found.assign(std::size_t(rf.db1.RecordCount), 0);
    }
    std::array<char, ListKeyLength> key{};
    rf.db1Sound = EachEntry(rf, [&](int32_t r, const EntryFields& e) {
      ++rf.entries;
      CheckFields(r, e, rf.db1Report);
      for (int l = 0; l < 3; ++l) {
        EntryKey(e, l, key.data());
        lists[std::size_t(l)].hash[std::size_t(r)] =
            KeyHash(std::string_view(key.data(), key.size()));
      }
      if (categoriesKnown)
        for (std::size_t f = FirstCategoryField; f < TextFields.size(); ++f) {
          const std::string_view c = e.Stored(f);
          if (CategoryUsed(c) && categories.find(c) == categories.end())
            indexReports[0].Problem(EntryName(r, e) + ": its category " + ShownKey(c) +
                                    " is missing");
        }
      if (rf.db2Sound)
        for (int which = 0; which < 2; ++which)
          CheckChain(rf.pieces, rf.db2.RecordCount, r, which, e, rf.db2Report);
    });
  }
  if (rf.db1Sound && rf.db2Sound) {
    int32_t lost = 0, firstLost = 0;
    for (int32_t p = 1; p < rf.db2.RecordCount; ++p) {
      if ((rf.pieces.state[std::size_t(p)] & 3) != Unseen) continue;
      if (!lost) firstLost = p;
      ++lost;
    }
    if (lost)
      rf.db2Report.Problem(Number(lost) +
                           " pieces in no text and not on the free chain (the first is piece " +
                           Number(firstLost) + ")");
  }
  rf.pieces = TextPieces{};
  if (rf.db1Sound)
    rf.db1Report.summary =
        Number(rf.entries) + " entries, " + Number(rf.db1.FreeCount) + " free records";
  if (rf.db2Sound && rf.db2Report.count == 0)
    rf.db2Report.summary = Number(rf.db2.RecordCount - 1 - rf.db2.FreeCount) + " pieces in use";
  CloseForReading(rf.db2);

  for (int i = 1; i < 4; ++i) {
    FileReport& report = indexReports[std::size_t(i)];
    ListKeys& keys = lists[std::size_t(i - 1)];
    const bool walked = CheckIndex(indexes[std::size_t(i)], IndexSpecOf(Dx1File + i), report,
                                   [&](const TreeItem& t) {
                                     if (rf.db1Sound) CrossCheckItem(rf, i - 1, keys, t, report);
                                   });
    ForgetFileSlots(indexes[std::size_t(i)]);
    CloseForReading(indexes[std::size_t(i)].data);
    if (walked && rf.db1Sound) {
      // Entries whose key the tree lacks: read again, for their key and name.
      int32_t failed = 0;
      for (int32_t r = 2; r < rf.db1.RecordCount; ++r) {
        if (rf.db1State[std::size_t(r)] == OnFreeChain || keys.found[std::size_t(r)]) continue;
        std::array<uint8_t, PackageRecordSize> bytes{};
        EntryFields e;
        if (!RunGuarded([&] { ReadRecord(rf.db1, r, bytes.data()); })) {
          failed = r;
          break;
        }
        ReadFields(bytes.data(), e);
        report.Problem(EntryName(r, e) + " has no key " + ShownKey(EntryKeyText(e, i - 1)));
      }
      if (failed) report.Problem("record " + Number(failed) + " could not be read again");
    }
    keys = ListKeys{};
  }
  CloseForReading(rf.db1);

  AddFileLines(out, rf.db1Report);
  AddFileLines(out, rf.db2Report);
  for (const FileReport& report : indexReports) AddFileLines(out, report);
  out.entries = rf.entries;
  out.rebuildRepairs =
      out.result == CheckResult::Damaged && rf.db1Report.count == 0 && rf.db2Report.count == 0;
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
// What the rebuild needs of an entry: its number, list keys and category words.
struct RebuildEntry {
  int32_t r = 0;
  std::array<std::string, 3> keys;  // DX2, DX3, DX4
  std::vector<std::string> categories;
};

bool BuildIndex(int which, const std::vector<RebuildEntry>& entries, std::string& error) {
  const IndexSpec spec = IndexSpecOf(Dx1File + which);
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
  IndexFile index;  // the page cache refers to it by address until it is closed or forgotten
  StoreError failure;
  bool ok = RunGuarded(failure, [&] {
    OpenIndexFile(index, name, spec.keyLength, spec.duplicates);
    if (IoStatus != 0) FatalAccessError();
    for (const RebuildEntry& e : entries) {
      if (which == 0) {
        for (const std::string& c : e.categories) {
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
    error = NewIndexName(spec) + ": " + AccessErrorText(failure.code, failure.file);
    ForgetFileSlots(index);
    if (index.data.file.fd >= 0) DosClose(index.data.file);
  }
  return ok;
}

}  // namespace

// ---- the journal ----------------------------------------------------------------------------

namespace {

std::string HomeHostDir() {
  std::string host;
  DosHostPath(Program.HomeDir, host);
  return host;
}

// The snapshot the check reads, with a line saying what the journal added to the files.
// False (with the line saying why) when there is none: the files alone would not show the
// catalogue as it is.
bool LoadSnapshot(CheckReport& report) {
  std::string message;
  if (!LoadCatalogueSnapshot(HomeHostDir(), Catalogue().CheckSnapshot, message)) {
    report.lines.push_back(message);
    return false;
  }
  if (!Catalogue().CheckSnapshot.journalDamage.empty())
    report.lines.push_back(std::string(JournalName) + ": damaged, " +
                           Catalogue().CheckSnapshot.journalDamage +
                           "; the program does not start on it");
  if (Catalogue().CheckSnapshot.frames > 0)
    report.lines.push_back(std::string(JournalName) + ": " +
                           Number(Catalogue().CheckSnapshot.frames) +
                           (Catalogue().CheckSnapshot.frames == 1 ? " change" : " changes") +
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
  if (!Catalogue().CheckSnapshot.journalDamage.empty()) {
    journal.lines.push_back(std::string(JournalName) +
                            ": the other files are checked as they stand, without its changes");
    out.journalDamaged = true;
    out.rebuildRepairs = false;
    if (out.result == CheckResult::Clean) out.result = CheckResult::Damaged;
  }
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

CheckReport RebuildIndexes(const std::string& hostDir, const std::string& companionPath) {
  CheckReport out;
  if (!LoadSnapshot(out)) {
    out.lines.push_back("Rebuild: not done, nothing was changed");
    out.result = CheckResult::Unusable;
    return out;
  }
  if (!Catalogue().CheckSnapshot.journalDamage.empty()) {
    DropCatalogueSnapshot();
    out.lines.push_back(std::string("Rebuild: not done, nothing was changed: the files cannot be "
                                    "brought to one state with a damaged ") +
                        JournalName + ". To go on with the files as they stand, rename it (to " +
                        JournalName +
                        ".bad) and run the rebuild again; changes made since the "
                        "last save may then be lost or only half in the files");
    out.journalDamaged = true;
    out.result = CheckResult::Unusable;
    return out;
  }
  RecordFiles rf;
  std::vector<RebuildEntry> entries;
  if (OpenRecordFiles(rf))
    rf.db1Sound = EachEntry(rf, [&](int32_t r, const EntryFields& e) {
      RebuildEntry& b = entries.emplace_back();
      b.r = r;
      for (int l = 0; l < 3; ++l) b.keys[std::size_t(l)] = EntryKeyText(e, l);
      for (std::size_t f = FirstCategoryField; f < TextFields.size(); ++f)
        if (CategoryUsed(e.Stored(f))) b.categories.emplace_back(e.Stored(f));
    });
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
  if (Catalogue().CheckSnapshot.frames > 0) {
    std::array<std::string, JournalFileCount> paths;
    for (int i = 0; i < JournalFileCount; ++i) {
      const std::string name = HomeFile(CatalogueFiles[std::size_t(i)].Name);
      if (DosFileExists(name) == 0) paths[std::size_t(i)] = name;
    }
    StoreError failure;
    const bool replayed = RunGuarded(failure, [&] {
      RecoverJournal(HomeFile(JournalName), paths, companionPath);
      IoStatus = DosDelete(HomeFile(JournalName));
      if (IoStatus == 0) IoStatus = DosSyncDirectoryOf(HomeFile(JournalName));
      CheckIoStatus();
    });
    if (!replayed) {
      out.lines.push_back(
          std::string("Rebuild: not done; the changes of ") + JournalName +
          " could not be put into the files: " + AccessErrorText(failure.code, failure.file));
      out.result = CheckResult::Unusable;
      return out;
    }
    out.lines.push_back("Rebuild: " + Number(Catalogue().CheckSnapshot.frames) +
                        (Catalogue().CheckSnapshot.frames == 1 ? " change" : " changes") + " of " +
                        JournalName +
                        " put into the files first, as the program does at its start");
  }
  std::vector<std::string> built;
  for (int i = 0; i < 4; ++i) {
    std::string error;
    if (!BuildIndex(i, entries, error)) {
      for (const std::string& name : built) DosDelete(HomeFile(name));
      DosDelete(HomeFile(NewIndexName(IndexSpecOf(Dx1File + i))));
      out.lines.push_back("Rebuild: not done, " + error + "; nothing was changed");
      out.result = CheckResult::Unusable;
      return out;
    }
    built.push_back(NewIndexName(IndexSpecOf(Dx1File + i)));
  }
  // Every new index is complete and durable: only now are the old ones moved aside.
  for (const IndexSpec& spec : IndexSpecs()) {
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
  out.lines.push_back("Rebuild: " + Number(int64_t(entries.size())) + " entries in every list");
  CheckReport after = CheckCatalogue();
  out.lines.insert(out.lines.end(), after.lines.begin(), after.lines.end());
  out.result = after.result;
  out.entries = after.entries;
  return out;
}

}  // namespace disklore
