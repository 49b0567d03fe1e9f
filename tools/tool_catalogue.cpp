#include "tool_catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/memory_budget.h"
#include "platform/terminal_backend.h"
#include "platform/video.h"
#include "store/catalogue_check.h"
#include "store/catalogue_files.h"
#include "store/entry_scan.h"
#include "store/journal.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore::tools {

namespace {

constexpr int32_t PlaceholderRecord = 1;
constexpr const char* Db1Name = CatalogueFiles[Db1File].Name;

std::string MissingText(const std::string& home) {
  return "no catalogue in " + home + ": " + Db1Name +
         " is missing (make one with disklore-init, or start the program with ./run)";
}
constexpr int32_t BlockRecords = 4096;  // about 1 MB of DISKLORE.DB1 per read

// -1 while no lock is held. OpenForChange sets it; CloseAfterChange, or an open that fails, puts
// it back.
int LockFd = -1;

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Catalogues of at least this many DB1 records are read by two threads, a half each
// (DISKLORE_TOOLS_SHARE_FROM sets another number, for tests that share out small ones).
int32_t SharedOutFrom() {
  const std::string set = EnvText("DISKLORE_TOOLS_SHARE_FROM");
  const long n = set.empty() ? 0 : std::strtol(set.c_str(), nullptr, 10);
  // Zero, negative, unreadable or too large settings all fall back to 65536. strtol stops at the
  // first character that is not a digit, so "500x" counts as 500.
  return n > 0 && n <= INT32_MAX ? int32_t(n) : 65536;
}

void UseHome(const std::string& home) {
  InitDosLayer(home);
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
  InitRecordLayer();
}

bool CheckHome(const std::string& home, std::string& message) {
  std::error_code ec;
  // With the error_code form, a path that cannot be examined gives false here instead of an
  // exception.
  if (!std::filesystem::is_directory(home, ec)) {
    message =
        "no catalogue: " + home + " is not a directory (make one with disklore-init " + home + ")";
    return false;
  }
  return true;
}

// Line ends stay line ends; every other byte is its CP437 character.
bool PlainAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
  return true;
}

std::string Utf8Text(std::string_view cp437) {
  // Bytes 0x20 to 0x7E are the same in CP437 and UTF-8, so such text is copied as it is. A line
  // end is not in that range and takes the loop below.
  if (PlainAscii(cp437)) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    if (c == '\n')
      out += '\n';
    else
      out += Utf8Of(Cp437ToUnicode(uint8_t(c)));
  }
  return out;
}

// Utf8Text of cp437 as a view: cp437 itself when it is plain ASCII and line ends, else the
// converted text kept in room.
std::string_view Utf8View(std::string_view cp437, std::string& room) {
  for (char c : cp437)
    if ((uint8_t(c) < 0x20 && c != '\n') || uint8_t(c) > 0x7E) return room = Utf8Text(cp437);
  return cp437;
}

}  // namespace

std::string DefaultHome() {
  // A variable set to nothing counts as unset, and the next choice is tried.
  std::string home = EnvText("DISKLORE_HOME");
  if (!home.empty()) return home;
  std::string data = EnvText("XDG_DATA_HOME");
  if (!data.empty()) return data + "/disklore";
  return EnvText("HOME") + "/.local/share/disklore";
}

void PrintVersion(const char* tool) {
  std::printf("%s (%s) %s\n", tool, ProductTitle, ProductVersion);
}

bool AnsweredCommonOption(const std::string& arg, const char* tool,
                          void (*printUsage)(std::FILE*)) {
  if (arg == "-h" || arg == "--help") {
    printUsage(stdout);
    return true;
  }
  if (arg == "--version") {
    PrintVersion(tool);
    return true;
  }
  return false;
}

bool Guarded(const std::function<void()>& operation, std::string& message) {
  StoreError error;
  if (RunGuarded(error, operation)) return true;
  message = StoreErrorText(error);
  return false;
}

std::string UnreadableText(const std::string& home, const std::string& report) {
  return "the catalogue in " + home + " cannot be read: " + report + " (disklore-check " + home +
         " says more)";
}

int StoreErrorExit(const char* tool, const StoreError& error) {
  std::fprintf(stderr, "%s: %s\n", tool, Cp437ToUtf8(StoreErrorText(error)).c_str());
  return ExitError;
}

namespace {

bool OpenForReading(const std::string& home, std::string& message, SnapshotReads reads) {
  if (!CheckHome(home, message)) return false;
  UseHome(home);
  // The committed state, also while the program has the catalogue open; no lock is tested or
  // taken and nothing is ever written.
  bool opened = false;
  std::string report;
  if (!Guarded([&] { opened = OpenCatalogueReadOnly(home, message, reads); }, report)) {
    message = report + " (disklore-check " + home + " says more)";
    return false;
  }
  int64_t size = 0, changed = 0;
  if (!opened && !HostFileVersion(home + "/" + Db1Name, size, changed)) message = MissingText(home);
  return opened;
}

// Rounds read on demand before the catalogue is read whole.
constexpr int OnDemandRounds = 3;

}  // namespace

bool ReadCommitted(const std::string& home, const std::function<void()>& work, bool& opened,
                   std::string& message) {
  // Rounds 0 to 2 read on demand and round 3 reads everything first, so work runs at most four
  // times.
  for (int round = 0; round <= OnDemandRounds; ++round) {
    const SnapshotReads reads =
        round < OnDemandRounds ? SnapshotReads::OnDemand : SnapshotReads::Whole;
    message.clear();
    opened = OpenForReading(home, message, reads);
    if (!opened) {
      if (reads == SnapshotReads::Whole) return false;
      continue;  // (what failed may have been a change met half-way: the last round says)
    }
    const bool done = Guarded(work, message);
    // Asked after work, so that a change during it counts, and before the close ends the snapshot.
    // If it did not hold, the result and any damage report are dropped, since work may have seen
    // old and new data mixed.
    const bool held = CatalogueSnapshotHeld();
    CloseCatalogueReadOnly();
    if (held) return done;
  }
  return false;
}

std::string BusyText(const std::string& home, const std::string& db1Host) {
  // A tool that holds the lock is named: it ends on its own.
  if (const std::string tool = HostLockTool(db1Host); !tool.empty())
    return home + " is in use by " + tool + ", which holds " + Db1Name +
           "; try again when it has ended";
  return home + " is in use by a running Disk-Lore! (it holds " + Db1Name +
         "); end it with Save & Quit and try again";
}

bool OpenForChange(const std::string& home, std::string& message) {
  if (!CheckHome(home, message)) return false;
  UseHome(home);
  AllocateSearchList();
  ClearSearchList();
  std::string db1;
  DosHostPath(HomeFile(Db1Name), db1);
  if (TestHostLock(db1) == HostLockState::Missing) {
    message = MissingText(home);
    return false;
  }
  uint16_t why = 0;
  LockFd = TakeHostLock(db1, &why);
  if (LockFd < 0 && why != DosAccessDenied) {
    message = db1 + ": " + AccessErrorText(why);
    return false;
  }
  if (LockFd < 0) {
    message = BusyText(home, db1);
    return false;
  }
  // Opened as the program opens it: a journal left by a crash is replayed first, and every
  // change below is journalled as the program's are.
  if (!Guarded([] { OpenDatabase(Catalogue().CurrentRecord, TagListCompanion()); }, message)) {
    ReleaseHostLock(LockFd);
    LockFd = -1;
    return false;
  }
  return true;
}

bool CloseAfterChange(std::string& message) {
  bool ok = Guarded([] { CloseDatabase(); }, message);
  // Released only once the database is closed, so nobody else gets the lock during the final
  // writes, and released even when closing failed.
  ReleaseHostLock(LockFd);
  LockFd = -1;
  return ok;
}

void EachEntry(const std::function<void(int32_t, const uint8_t*)>& visit, int32_t from,
               int32_t to) {
  const std::vector<uint8_t> noEntry = NoEntryRecords();
  const int32_t count = std::min(RecordCount(Catalogue().PackageFile), to);
  std::vector<uint8_t> block(std::size_t(BlockRecords) * PackageRecordSize);
  for (int32_t first = std::max(from, 1); first < count; first += BlockRecords) {
    const int32_t n = std::min(BlockRecords, count - first);
    ReadRecords(Catalogue().PackageFile, first, n, block.data());
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      if (!noEntry[std::size_t(r)]) visit(r, block.data() + std::size_t(i) * PackageRecordSize);
    }
  }
}

std::vector<std::string> InTwoHalves(int32_t count,
                                     const std::function<std::string(int32_t, int32_t)>& part) {
  const int32_t middle = count / 2;
  if (count < SharedOutFrom()) return {part(1, count)};
  // The second reader gets a record of its own, opened here on this thread as ReadCommitted
  // opened this one's (the same directory, the same way of reading), so that only reads run
  // side by side and the two share no state of the store. Why the two halves show one
  // committed state: the second open comes after the first and before ReadCommitted asks
  // CatalogueSnapshotHeld of the first, once both halves are done. A change or checkpoint
  // committed between the first open and that question makes work run again, whichever
  // reader it came before; with none, both opens and every read of both saw the state of the
  // first open.
  auto second = std::make_unique<OpenCatalogue>();
  bool apart = false;
  std::string message;
  Guarded([&] { apart = OpenCatalogueReadOnlyAgain(*second, message); }, message);
  if (!apart) return {part(1, count)};  // (this thread reads it all, as with one reader)

  // What the second half throws (a StoreError: damage, a failed read) is caught on its thread
  // and raised again here once the first half is done, so that it ends as the store's report
  // as the first half's would. Should the first half throw, the reader is joined as it
  // unwinds, before its record goes.
  std::string secondHalf;
  std::exception_ptr secondFailure;
  std::jthread reader([&] {
    BoundCatalogue bound(*second);
    try {
      secondHalf = part(middle, count);
    } catch (...) {
      secondFailure = std::current_exception();
    }
  });
  std::vector<std::string> halves{part(1, middle)};
  reader.join();
  {
    BoundCatalogue bound(*second);
    CloseCatalogueReadOnly();
  }
  if (secondFailure) std::rethrow_exception(secondFailure);
  halves.push_back(std::move(secondHalf));
  return halves;
}

namespace {

void AssignStoredText(std::string& to, const uint8_t* record, std::size_t offset,
                      std::size_t width) {
  char text[TextPieceWidth];
  std::size_t n = UnscrambleField(record + offset, width, text);
  while (n > 0 && text[n - 1] == ' ') --n;
  to.assign(text, n);
}

}  // namespace

std::string StoredText(const uint8_t* record, std::size_t offset, std::size_t width) {
  std::string text;
  AssignStoredText(text, record, offset, width);
  return text;
}

PackageRecord DecodeEntry(const uint8_t* bytes) {
  PackageRecord record;
  DecodeEntry(bytes, record);
  return record;
}

void DecodeEntry(const uint8_t* bytes, PackageRecord& record) {
  AssignStoredText(record.PackageName, bytes, PackageNameOffset, PackageNameWidth);
  AssignStoredText(record.FileName, bytes, FileNameOffset, FileNameWidth);
  AssignStoredText(record.LabelName, bytes, LabelNameOffset, LabelNameWidth);
  AssignStoredText(record.Location, bytes, LocationOffset, LocationWidth);
  for (std::size_t c = 0; c < CategoryCount; ++c)
    AssignStoredText(record.Categories[c], bytes, CategoriesOffset + c * (CategoryWidth + 1),
                     CategoryWidth);
  record.DescriptionLink = GetI32(bytes, DescriptionLinkOffset);
  record.HardwareLink = GetI32(bytes, HardwareLinkOffset);
  record.Stamp = GetI32(bytes, StampOffset);
  record.FromDiskette = bytes[FromDisketteOffset];
  record.Reserved1 = 0;
  record.Reserved2 = 0;
}

std::string IsoStamp(int32_t stamp) {
  std::string text;
  AppendIsoStamp(text, stamp);
  return text;
}

void AppendIsoStamp(std::string& out, int32_t stamp) {
  if (stamp <= 0) return;
  const DosDateTime t = UnpackDosStampFields(uint32_t(stamp));
  const auto year = unsigned(t.year), month = unsigned(t.month), day = unsigned(t.day);
  const auto hour = unsigned(t.hour), minute = unsigned(t.minute), second = unsigned(t.second);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return;
  // "YYYY-MM-DDThh:mm:ss"; the year is at most 2107.
  char text[19];
  auto two = [&](std::size_t at, unsigned v) {
    text[at] = char('0' + v / 10);
    text[at + 1] = char('0' + v % 10);
  };
  two(0, year / 100);
  two(2, year % 100);
  text[4] = '-';
  two(5, month);
  text[7] = '-';
  two(8, day);
  text[10] = 'T';
  two(11, hour);
  text[13] = ':';
  two(14, minute);
  text[16] = ':';
  two(17, second);
  out.append(text, sizeof text);
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void AppendStampText(std::string& out, int32_t stamp) {
  const std::size_t at = out.size();
  out.resize(at + StampTextLength);
  StampChars(stamp, out.data() + at);
}

void EachIndexKey(IndexFile& index, const std::string& prefix,
                  const std::function<void(const std::string& key, int32_t r)>& visit) {
  std::string key = prefix;
  int32_t r = 0;
  IndexCursor at;
  SeekKey(index, at, r, key);
  while (Catalogue().AccessOk && key.compare(0, prefix.size(), prefix) == 0) {
    if (key != LowMarker && key != HighMarker) visit(key, r);
    StepForward(index, at, r, key);
  }
}

namespace {
constexpr std::size_t SpoolHeldBytes = 1 << 20;
}

OutputSpool::~OutputSpool() {
  if (spill_) std::fclose(spill_);
}

void OutputSpool::Add(std::string_view text) {
  held_.append(text);
  if (held_.size() < SpoolHeldBytes) return;
  if (!spill_ && !noSpill_) {
    spill_ = std::tmpfile();
    noSpill_ = spill_ == nullptr;
  }
  if (!spill_) return;  // no temporary file to be had: all of it is held
  if (std::fwrite(held_.data(), 1, held_.size(), spill_) != held_.size()) failed_ = true;
  held_.clear();
}

void OutputSpool::Reset() {
  held_.clear();
  if (spill_) std::fclose(spill_);
  spill_ = nullptr;
  failed_ = false;
}

bool OutputSpool::WriteTo(std::FILE* out) {
  if (failed_) return false;
  if (spill_) {
    if (std::fflush(spill_) != 0) return false;
    std::rewind(spill_);
    std::string block(SpoolHeldBytes, '\0');
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), spill_)) > 0)
      if (std::fwrite(block.data(), 1, n, out) != n) return false;
    if (std::ferror(spill_)) return false;
  }
  return std::fwrite(held_.data(), 1, held_.size(), out) == held_.size();
}

std::string Utf8Line(std::string_view cp437) {
  return PlainAscii(cp437) ? std::string(cp437) : Cp437ToUtf8(cp437);
}

std::string CsvField(std::string_view cp437) {
  std::string out;
  AppendCsvField(out, cp437);
  return out;
}

void AppendCsvField(std::string& out, std::string_view cp437) {
  std::string room;
  const std::string_view text = Utf8View(cp437, room);
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (char c : text)
    if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
  if (!quote) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string JsonString(std::string_view cp437) {
  std::string out;
  AppendJsonString(out, cp437);
  return out;
}

void AppendJsonString(std::string& out, std::string_view cp437) {
  std::string room;
  const std::string_view text = Utf8View(cp437, room);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (uint8_t(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uint8_t(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

bool Utf8ToCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    const int more = b < 0x80             ? 0
                     : (b & 0xE0) == 0xC0 ? 1
                     : (b & 0xF0) == 0xE0 ? 2
                     : (b & 0xF8) == 0xF0 ? 3
                                          : -1;
    if (more < 0) return false;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For C3
    // A9 that leaves 3, and (3 << 6) | 0x29 is U+00E9.
    char32_t cp = more == 0 ? b : char32_t(b & (0x3F >> more));
    for (int k = 1; k <= more; ++k) {
      if (i + std::size_t(k) >= utf8.size()) return false;
      const uint8_t c = uint8_t(utf8[i + std::size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += std::size_t(more) + 1;
    const uint8_t ch = UnicodeToCp437(cp);
    // Zero means no match, so the result never holds a zero byte. On any false return cp437 keeps
    // what was converted so far.
    if (ch == 0) return false;
    cp437 += char(ch);
  }
  return true;
}

std::string TextOfEntry(int32_t firstPiece) {
  std::string out;
  TextOfEntry(firstPiece, out);
  return out;
}

void TextOfEntry(int32_t firstPiece, std::string& out) {
  out.clear();
  if (firstPiece <= 0) return;
  // The lines up to the last that is not blank, each without its trailing blanks.
  std::size_t lines = 0, kept = 0;
  EachTextLine(firstPiece, TextLinesRead, [&](std::size_t k, std::string_view line) {
    for (; lines < k; ++lines)
      if (lines > 0) out += '\n';
    const std::size_t end = line.find_last_not_of(' ');
    if (end == std::string_view::npos) return;
    out.append(line.substr(0, end + 1));
    kept = out.size();
  });
  out.resize(kept);
}

}  // namespace disklore::tools
