// disklore-export [--home DIR] --csv|--json [FILE]: every entry of the catalogue with all its
// fields and its Description and Hardware texts, in file-name order, as CSV or JSON in UTF-8.
// FILE is replaced only once the whole export is written and durable; without FILE (or with
// "-") the export goes to standard output. Exit status 0 written, 2 an error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "platform/file_layer.h"
#include "platform/terminal_backend.h"
#include "store/record_file.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;
using namespace disklore::tools;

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

struct Row {
  std::string key;
  int32_t r = 0;
  std::string text;
};

const char* const CsvHeader =
    "package,file,label,location,category1,category2,category3,category4,category5,category6,"
    "stamp,from_diskette,description,hardware\n";

std::string EntryText(const PackageRecord& e, Format format) {
  // Fields without the screen's padding, the stamp in ISO 8601: for scripts, not the screen.
  const std::string stamp = IsoStamp(e.Stamp);
  const std::string description = TextOfEntry(e.DescriptionLink);
  const std::string hardware = TextOfEntry(e.HardwareLink);
  std::string s;
  if (format == Format::Csv) {
    s = CsvField(Trimmed(e.PackageName)) + "," + CsvField(Trimmed(e.FileName)) + "," +
        CsvField(Trimmed(e.LabelName)) + "," + CsvField(Trimmed(e.Location));
    for (const std::string& c : e.Categories) s += "," + CsvField(Trimmed(c));
    s += "," + CsvField(stamp) + "," + (e.FromDiskette ? "yes" : "no") + "," +
         CsvField(description) + "," + CsvField(hardware) + "\n";
    return s;
  }
  s = "  {\"package\": " + JsonString(Trimmed(e.PackageName)) +
      ", \"file\": " + JsonString(Trimmed(e.FileName)) +
      ", \"label\": " + JsonString(Trimmed(e.LabelName)) +
      ", \"location\": " + JsonString(Trimmed(e.Location)) + ", \"categories\": [";
  for (std::size_t c = 0; c < e.Categories.size(); ++c)
    s += (c ? ", " : "") + JsonString(Trimmed(e.Categories[c]));
  s += "], \"stamp\": " + JsonString(stamp) +
       ", \"from_diskette\": " + (e.FromDiskette ? "true" : "false") +
       ", \"description\": " + JsonString(description) + ", \"hardware\": " + JsonString(hardware) +
       "}";
  return s;
}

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
  bool Write(const std::string& data) {
    if (toFile) return Done(HostAtomicWrite(file, data));
    if (std::fwrite(data.data(), 1, data.size(), stdout) == data.size()) return true;
    error = std::strerror(errno);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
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

  std::string message;
  std::vector<Row> rows;
  bool opened = false;
  bool read = ReadCommitted(
      home,
      [&] {
        rows.clear();
        EachEntry([&](int32_t r, const uint8_t* bytes) {
          const PackageRecord e = DecodeEntry(bytes);
          rows.push_back({FileOrderKey(e, StampText(e.Stamp)), r, EntryText(e, format)});
        });
      },
      opened, message);
  if (!opened) {
    std::fprintf(stderr, "disklore-export: %s\n", Cp437ToUtf8(message).c_str());
    return ExitError;
  }
  if (!read) {
    std::fprintf(
        stderr,
        "disklore-export: the catalogue in %s cannot be read: %s (disklore-check %s says more)\n",
        home.c_str(), Cp437ToUtf8(message).c_str(), home.c_str());
    return ExitError;
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.r < b.r);
  });

  Sink sink;
  sink.toFile = haveTarget && target != "-";
  if (sink.toFile && !sink.Done(HostAtomicBegin(sink.file, target))) {
    std::fprintf(stderr, "disklore-export: %s: %s\n", target.c_str(), sink.error.c_str());
    return ExitError;
  }
  std::string out = format == Format::Csv ? CsvHeader : (rows.empty() ? "[" : "[\n");
  bool ok = true;
  for (std::size_t i = 0; i < rows.size() && ok; ++i) {
    out += rows[i].text;
    if (format == Format::Json) out += i + 1 < rows.size() ? ",\n" : "\n";
    if (out.size() > (1 << 20)) {
      ok = sink.Write(out);
      out.clear();
    }
  }
  if (format == Format::Json) out += "]\n";
  if (ok) ok = sink.Write(out);
  if (sink.toFile) {
    if (ok)
      ok = sink.Done(HostAtomicCommit(sink.file));
    else
      HostAtomicAbandon(sink.file);
  } else if (ok && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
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
    std::fprintf(stderr, "disklore-export: %zu entries written to %s\n", rows.size(),
                 target.c_str());
  return ExitOk;
}
