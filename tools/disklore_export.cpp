// disklore-export [--home DIR] --csv|--json [FILE]: every entry of the catalogue with all its
// fields and its Description and Hardware texts, in file-name order, as CSV or JSON in UTF-8.
// FILE is replaced only once the whole export is written and durable; without FILE (or with
// "-") the export goes to standard output. Exit status 0 written, 2 an error.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "platform/file_layer.h"
#include "platform/terminal_backend.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;
using namespace disklore::tools;

// Arguments are parsed first, then ReadCommitted runs a body that decodes the entries and turns
// each into a Row holding its finished text. The rows are sorted once reading is over, joined into
// chunks and passed to a Sink, which hides whether they go to a file or to standard output. The
// replacement file is begun after the catalogue has been read, so a failed read leaves the target
// untouched. Once begun, it ends in either a commit or an abandon.
enum class Format { None, Csv, Json };

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: disklore-export [--home DIR] --csv|--json [FILE]\n"
               "Writes every entry of the catalogue with all its fields and its Description\n"
               "and Hardware texts, in file-name order, in UTF-8. FILE is replaced only once\n"
               "the export is complete; without FILE (or with -) it goes to standard output.\n"
               "  --home DIR  the catalogue's directory (default: $DISKLORE_HOME, else\n"
               "              $XDG_DATA_HOME/disklore, else ~/.local/share/disklore)\n"
               "Exit status: 0 written, 2 an error.\n");
}

// The column order must match the order in which EntryText appends its fields. The header has six
// category columns while EntryText writes one per element of Categories, so the two counts must
// agree.
const char* const CsvHeader =
    "package,file,label,location,category1,category2,category3,category4,category5,category6,"
    "stamp,from_diskette,description,hardware\n";

// What one entry's row is made from, its room used again by the next.
struct RowScratch {
  PackageRecord entry;
  std::string description, hardware;  // texts not read ahead (BatchTexts)
};

// One entry appended to out with its two texts: a CSV line, or a JSON object without its
// separator.
void AppendEntry(std::string& out, const uint8_t* stored, std::string_view description,
                 std::string_view hardware, Format format, RowScratch& row) {
  // Fields without the screen's padding, the stamp in ISO 8601: for scripts, not the screen.
  const PackageRecord& e = row.entry;
  DecodeEntry(stored, row.entry);
  if (format == Format::Csv) {
    AppendCsvField(out, Trimmed(e.PackageName));
    for (const std::string* field : {&e.FileName, &e.LabelName, &e.Location}) {
      out += ',';
      AppendCsvField(out, Trimmed(*field));
    }
    for (const std::string& c : e.Categories) {
      out += ',';
      AppendCsvField(out, Trimmed(c));
    }
    out += ',';
    AppendIsoStamp(out, e.Stamp);  // digits, dashes and colons: never quoted
    out += e.FromDiskette ? ",yes," : ",no,";
    AppendCsvField(out, description);
    out += ',';
    AppendCsvField(out, hardware);
    out += '\n';
    return;
  }
  out += "  {\"package\": ";
  AppendJsonString(out, Trimmed(e.PackageName));
  out += ", \"file\": ";
  AppendJsonString(out, Trimmed(e.FileName));
  out += ", \"label\": ";
  AppendJsonString(out, Trimmed(e.LabelName));
  out += ", \"location\": ";
  AppendJsonString(out, Trimmed(e.Location));
  out += ", \"categories\": [";
  for (std::size_t c = 0; c < e.Categories.size(); ++c) {
    if (c) out += ", ";
    AppendJsonString(out, Trimmed(e.Categories[c]));
  }
  out += "], \"stamp\": \"";
  AppendIsoStamp(out, e.Stamp);
  out += "\", \"from_diskette\": ";
  out += e.FromDiskette ? "true" : "false";
  out += ", \"description\": ";
  AppendJsonString(out, description);
  out += ", \"hardware\": ";
  AppendJsonString(out, hardware);
  out += '}';
}

// The records of the next entries in the index's order, read in the file's order: the
// record numbers sorted, and records close to each other in DB1 read by one call together
// with the few between them, so that a walk at random places in the file costs fewer reads.
class RecordBatch {
 public:
  static constexpr std::size_t Entries = 65536;  // about 15 MB of records
  // Records at most this far apart are read in one go (the ones between are read and unused).
  static constexpr int32_t Gap = 24;

  // Record r next; true when the batch is full.
  bool Add(int32_t r) {
    wanted_.push_back(r);
    return wanted_.size() >= Entries;
  }
  void Read() {
    order_.resize(wanted_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = uint32_t(k);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
      return wanted_[a] < wanted_[b] || (wanted_[a] == wanted_[b] && a < b);
    });
    bytes_.resize(wanted_.size() * PackageRecordSize);
    std::vector<uint8_t> run;
    for (std::size_t i = 0; i < order_.size();) {
      // The records [first, last] of a run, each wanted one at most Gap after the one before.
      const int32_t first = wanted_[order_[i]];
      std::size_t j = i + 1;
      while (j < order_.size() && wanted_[order_[j]] - wanted_[order_[j - 1]] <= Gap) ++j;
      const int32_t last = wanted_[order_[j - 1]];
      if (first == last) {
        for (std::size_t k = i; k < j; ++k)
          ReadRecord(Catalogue().PackageFile, first, At(order_[k]));
      } else {
        run.resize(std::size_t(last - first + 1) * PackageRecordSize);
        ReadRecords(Catalogue().PackageFile, first, last - first + 1, run.data());
        for (std::size_t k = i; k < j; ++k)
          std::memcpy(At(order_[k]),
                      run.data() + std::size_t(wanted_[order_[k]] - first) * PackageRecordSize,
                      PackageRecordSize);
      }
      i = j;
    }
  }
  std::size_t Size() const { return wanted_.size(); }
  // The record of the k-th entry added.
  const uint8_t* Record(std::size_t k) const { return bytes_.data() + k * PackageRecordSize; }
  void Clear() { wanted_.clear(); }

 private:
  uint8_t* At(std::size_t k) { return bytes_.data() + k * PackageRecordSize; }
  std::vector<int32_t> wanted_;
  std::vector<uint32_t> order_;
  std::vector<uint8_t> bytes_;
};

// The Description and Hardware texts of a batch's entries, read ahead in the order of their
// first pieces (the pieces of texts written together lie together in DB2), as far as they
// fit in a bound room; a text beyond it is read when its row is made.
class BatchTexts {
 public:
  static constexpr std::size_t Room = std::size_t(32) << 20;

  // The texts of the batch's records.
  void Read(const RecordBatch& batch) {
    const std::size_t n = batch.Size();
    at_.assign(n * 2, {0, 0});  // a text without a piece is empty
    arena_.clear();
    firsts_.clear();
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t t = 0; t < 2; ++t)
        if (const int32_t link = FirstPiece(batch, k, t); link > 0) {
          at_[k * 2 + t] = Unread;
          firsts_.push_back({link, uint32_t(k * 2 + t)});
        }
    std::sort(firsts_.begin(), firsts_.end());
    for (const auto& [link, slot] : firsts_) {
      if (arena_.size() >= Room) break;
      TextOfEntry(link, text_);
      at_[slot] = {arena_.size(), text_.size()};
      arena_ += text_;
    }
  }
  // Text t (0 Description, 1 Hardware) of the batch's k-th record: read ahead, or read now
  // into room.
  std::string_view Text(const RecordBatch& batch, std::size_t k, std::size_t t,
                        std::string& room) const {
    const auto [offset, size] = at_[k * 2 + t];
    if (offset != Unread.first) return std::string_view(arena_).substr(offset, size);
    TextOfEntry(FirstPiece(batch, k, t), room);
    return room;
  }

 private:
  static constexpr std::pair<std::size_t, std::size_t> Unread{SIZE_MAX, 0};
  std::vector<std::pair<std::size_t, std::size_t>> at_;  // (offset, size) in arena_
  std::vector<std::pair<int32_t, uint32_t>> firsts_;     // (first piece, slot)
  std::string arena_, text_;

  static int32_t FirstPiece(const RecordBatch& batch, std::size_t k, std::size_t t) {
    return GetI32(batch.Record(k), t == 0 ? DescriptionLinkOffset : HardwareLinkOffset);
  }
};

// Where the export goes: standard output, or the atomic replacement of a file.
struct Sink {
  bool toFile = false;
  HostAtomicFile file;
  std::string error;
  // A DOS code of the file layer: true when it is 0, else the error named.
  bool Done(uint16_t code) {
    if (code != 0) error = AccessErrorText(code);
    return code == 0;
  }
};

}  // namespace

int main(int argc, char** argv) try {
  std::string home = DefaultHome();
  std::string target;
  bool haveTarget = false;
  Format format = Format::None;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (AnsweredCommonOption(arg, "disklore-export", PrintUsage)) return ExitOk;
    if (arg == "--csv" || arg == "--json") {
      Format f = arg == "--csv" ? Format::Csv : Format::Json;
      if (format != Format::None && format != f) {
        std::fprintf(stderr, "disklore-export: --csv or --json, not both\n");
        return ExitError;
      }
      format = f;
    } else if (arg == "--home" || arg.rfind("--home=", 0) == 0) {
      if (arg == "--home" && i + 1 >= argc) {
        std::fprintf(stderr, "disklore-export: --home needs a directory\n");
        return ExitError;
      }
      home = arg == "--home" ? argv[++i] : arg.substr(7);
      if (home.empty()) {
        std::fprintf(stderr, "disklore-export: --home needs a directory\n");
        return ExitError;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "disklore-export: unknown option %s\n", arg.c_str());
      PrintUsage(stderr);
      return ExitError;
    } else if (haveTarget || arg.empty()) {
      std::fprintf(stderr, "disklore-export: %s\n",
                   arg.empty() ? "empty file name" : "one file only");
      return ExitError;
    } else {
      target = arg;
      haveTarget = true;
    }
  }
  if (format == Format::None) {
    std::fprintf(stderr, "disklore-export: say --csv or --json\n");
    PrintUsage(stderr);
    return ExitError;
  }

  Sink sink;
  sink.toFile = haveTarget && target != "-";
  if (sink.toFile && !sink.Done(HostAtomicBegin(sink.file, target))) {
    std::fprintf(stderr, "disklore-export: %s: %s\n", target.c_str(), sink.error.c_str());
    return ExitError;
  }
  // The entries in file-name order from the File Names index, each written as it is read
  // through one buffer: into the new file, or gathered for standard output (a read that
  // starts again then writes nothing twice).
  OutputSpool spool;
  std::string out;
  bool ok = true;
  bool again = false;
  int64_t written = 0;
  auto flush = [&] {
    if (sink.toFile) {
      if (ok) ok = sink.Done(HostAtomicWrite(sink.file, out));
    } else {
      spool.Add(out);
    }
    out.clear();
  };
  std::string message;
  bool opened = false;
  bool read = ReadCommitted(
      home,
      [&] {
        if (again && sink.toFile) {
          HostAtomicAbandon(sink.file);
          ok = sink.Done(HostAtomicBegin(sink.file, target));
        }
        again = true;
        spool.Reset();
        out.clear();
        written = 0;
        if (format == Format::Csv) out += CsvHeader;
        const int32_t count = RecordCount(Catalogue().PackageFile);
        RowScratch row;
        RecordBatch batch;
        BatchTexts texts;
        auto emitBatch = [&] {
          batch.Read();
          texts.Read(batch);
          for (std::size_t k = 0; k < batch.Size(); ++k) {
            if (format == Format::Json) out += written == 0 ? "[\n" : ",\n";
            AppendEntry(out, batch.Record(k), texts.Text(batch, k, 0, row.description),
                        texts.Text(batch, k, 1, row.hardware), format, row);
            ++written;
            if (out.size() > (1 << 20)) flush();
          }
          batch.Clear();
        };
        EachIndexKey(Catalogue().FileIndex, "", [&](const std::string&, int32_t r) {
          if (r < 2 || r >= count) FatalDamage(Catalogue().FileIndex.data, DamageEntryReference);
          if (batch.Add(r)) emitBatch();
        });
        emitBatch();
        // What the index leads to must be every entry: one it lacks would be left out unseen.
        if (written != EntryCount()) FatalDamage(Catalogue().FileIndex.data, DamageEntryReference);
        if (format == Format::Json) out += written == 0 ? "[]\n" : "\n]\n";
        flush();
      },
      opened, message);
  if (!opened || !read) {
    if (sink.toFile) HostAtomicAbandon(sink.file);
    if (!opened) {
      std::fprintf(stderr, "disklore-export: %s\n", Cp437ToUtf8(message).c_str());
    } else {
      std::fprintf(stderr, "disklore-export: %s\n",
                   UnreadableText(home, Cp437ToUtf8(message)).c_str());
    }
    return ExitError;
  }
  if (sink.toFile) {
    if (ok)
      ok = sink.Done(HostAtomicCommit(sink.file));
    else
      HostAtomicAbandon(sink.file);
  } else if (!spool.WriteTo(stdout) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ok = false;
    sink.error = std::strerror(errno);
  }
  if (!ok) {
    std::fprintf(stderr, "disklore-export: %s: %s%s\n",
                 sink.toFile ? target.c_str() : "standard output", sink.error.c_str(),
                 sink.toFile ? " (the file is left as it was)" : "");
    return ExitError;
  }
  if (sink.toFile)
    std::fprintf(stderr, "disklore-export: %lld entries written to %s\n", (long long)written,
                 target.c_str());
  return ExitOk;
} catch (const disklore::StoreError& error) {
  return disklore::tools::StoreErrorExit("disklore-export", error);
}
