// What the shell tools share: the default home, opening a catalogue for reading (never
// locked, never written) or for change (under the program's lock), the store's errors as
// messages, the rows of entries and their CSV and JSON forms.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fatal_errors.h"
#include "data/package_record.h"
#include "store/btree_index.h"

namespace disklore::tools {

// Exit statuses every tool keeps to.
constexpr int ExitOk = 0;
constexpr int ExitNone = 1;   // nothing matched, nothing to change, or the change declined
constexpr int ExitError = 2;  // bad arguments, no catalogue, damage, a failed write

// Lines of text read for an entry: the most a Description holds in the program.
constexpr uint8_t TextLinesRead = 255;

// The home ./run uses: $DISKLORE_HOME, else $XDG_DATA_HOME/disklore, else
// ~/.local/share/disklore.
std::string DefaultHome();

// "<tool> (Disk-Lore!) 1.20".
void PrintVersion(const char* tool);
// --help (-h) and --version, which every tool answers alike on standard output: true when arg
// was one of them and is answered (the tool then ends with ExitOk).
bool AnsweredCommonOption(const std::string& arg, const char* tool, void (*printUsage)(std::FILE*));

// Runs a store operation; a StoreError (damage, a failed open, read or write) becomes false
// with the text the program's fatal report shows for it in message.
bool Guarded(const std::function<void()>& operation, std::string& message);

// "the catalogue in <home> cannot be read: <report> (disklore-check <home> says more)": what
// every tool says when the catalogue met damage as it was read.
std::string UnreadableText(const std::string& home, const std::string& report);

// The last handler of every tool, for a StoreError that no Guarded caught: "<tool>: <text>"
// on standard error, the text as Guarded gives it; returns ExitError for the tool to end with.
int StoreErrorExit(const char* tool, const StoreError& error);

// Runs work over the committed state of the catalogue of the host directory home, also while
// the program changes it; no lock is taken and nothing is written. The files are read as work
// asks for them; should a change or a checkpoint come in meanwhile, work runs again (so it
// must start afresh each time), and after a few such rounds over the catalogue read whole,
// which is consistent by itself. False with a message: opened false when the catalogue
// cannot be opened (missing, damaged header, unreadable: the message names the file), else
// the store's report of the damage work met.
bool ReadCommitted(const std::string& home, const std::function<void()>& work, bool& opened,
                   std::string& message);

// The catalogue of home for change, under the program's lock (refused with a message while a
// program holds it). CloseAfterChange saves the Tag List and releases the lock.
bool OpenForChange(const std::string& home, std::string& message);
// Why the catalogue of home cannot be had for change: the tool that holds the lock on its
// DISKLORE.DB1 (host path db1Host), named, or else a running program.
std::string BusyText(const std::string& home, const std::string& db1Host);
bool CloseAfterChange(std::string& message);

// Every live entry of DISKLORE.DB1 in record order (of the records from `from` up to, not
// with, `to`), read in large blocks: visit(r, bytes) with the record as stored. Fatal on
// damage like the store's reads (run it Guarded).
void EachEntry(const std::function<void(int32_t, const uint8_t*)>& visit, int32_t from = 1,
               int32_t to = INT32_MAX);

// A pass over DB1's records [1, count) shared out, from inside ReadCommitted's work: for a
// large catalogue the second half is read by a second thread while this one reads the first,
// each part's result a string; the results in record order. The second thread reads over a
// read-only open of its own (OpenCatalogueReadOnlyAgain into a record of its own, bound to
// it: store/open_catalogue.h), made on this thread before either starts, so the two readers
// share no state of the store; ReadCommitted's check after work covers both opens. Should
// that open fail, this thread reads it all. Damage either half meets ends as the store's
// report here (the first half's first). Run it Guarded; part must read only through the
// store and its own variables, as it runs on two threads at once.
std::vector<std::string> InTwoHalves(int32_t count,
                                     const std::function<std::string(int32_t, int32_t)>& part);
// A text field of a stored record, unscrambled, trailing blanks cut.
std::string StoredText(const uint8_t* record, std::size_t offset, std::size_t width);
// The whole stored record so: text fields as StoredText gives them, links as stored.
PackageRecord DecodeEntry(const uint8_t* record);
// The same into entry, whose strings keep their room: for a pass over every entry.
void DecodeEntry(const uint8_t* record, PackageRecord& entry);

// StampText(stamp) appended to out, without the allocations: a find may print a million.
void AppendStampText(std::string& out, int32_t stamp);

// The stamp for scripts: ISO 8601 local time, "1997-03-22T16:05:00"; empty for no stamp (0 or
// negative) or one whose fields are no date and time.
std::string IsoStamp(int32_t stamp);
void AppendIsoStamp(std::string& out, int32_t stamp);
// A field for scripts: without the blanks the screen pads it with on either side.
std::string_view Trimmed(std::string_view text);

// Every (key, record number) of an index from the first key that begins with prefix, in key
// order, for as long as the keys begin with it; the marker keys left out. An empty prefix walks
// the whole index. Run it Guarded.
void EachIndexKey(IndexFile& index, const std::string& prefix,
                  const std::function<void(const std::string& key, int32_t r)>& visit);

// What a tool prints, gathered while it reads the catalogue: the first megabyte in memory, the
// rest in an unnamed temporary file, so that a read that starts again (ReadCommitted) prints
// nothing twice and a million rows take no more memory than a few.
class OutputSpool {
 public:
  OutputSpool() = default;
  OutputSpool(const OutputSpool&) = delete;
  OutputSpool& operator=(const OutputSpool&) = delete;
  ~OutputSpool();
  void Add(std::string_view text);
  void Reset();  // nothing gathered
  // Everything gathered to out, in order; false when it could not be written.
  bool WriteTo(std::FILE* out);

 private:
  std::string held_;
  std::FILE* spill_ = nullptr;
  bool failed_ = false;
  bool noSpill_ = false;
};

// CP437 text for the terminal in UTF-8 (control bytes as the PC's glyphs).
std::string Utf8Line(std::string_view cp437);
// CP437 text as a CSV field (quoted when it holds a comma, quote, line end or an edge blank)
// and as a JSON string, both in UTF-8.
std::string CsvField(std::string_view cp437);
std::string JsonString(std::string_view cp437);
// The same appended to out, without allocations for text that needs no conversion.
void AppendCsvField(std::string& out, std::string_view cp437);
void AppendJsonString(std::string& out, std::string_view cp437);

// Text typed on the command line (UTF-8) in CP437; false when it is not UTF-8 or holds a
// character the code page lacks.
bool Utf8ToCp437(std::string_view utf8, std::string& cp437);

// The lines of a text up to the last that is not blank, each without its trailing blanks,
// joined by "\n" (CP437).
std::string TextOfEntry(int32_t firstPiece);
// The same into out, which keeps its room.
void TextOfEntry(int32_t firstPiece, std::string& out);

}  // namespace disklore::tools
