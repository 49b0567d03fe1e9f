// disklore-find [--home DIR] [--label L] [--package P] [--category C] [--text T]
//               [--csv|--json] [NAME-PATTERN...]
// Prints the entries that match, one a line, in file-name order. A name pattern is a DOS
// wildcard on the 8.3 file name (any of them may match); every criterion must match, each by
// the rule of the program's record search. Exit status 0 matched, 1 nothing, 2 error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/search_match.h"
#include "platform/dos_names.h"
#include "platform/terminal_backend.h"
#include "store/entry_scan.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;
using namespace disklore::tools;

// The line counts the program's record search looks at: its Description and Hardware buffers.
constexpr std::size_t SearchedDescriptionLines = 255;
constexpr std::size_t SearchedHardwareLines = 50;

enum class Format { Lines, Csv, Json };

void PrintUsage(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: disklore-find [--home DIR] [--label L] [--package P] [--category C] [--text T]\n"
      "                     [--csv | --json] [NAME-PATTERN...]\n"
      "Prints the catalogue's entries that match, one a line (file name, label, location,\n"
      "stamp, package name), in file-name order.\n"
      "  NAME-PATTERN   DOS wildcards on the 8.3 file name (*.ZIP, GAME?.EXE); any may match\n"
      "  --label L      the label holds L            } letters in either case; every\n"
      "  --package P    the package name holds P     } criterion given must match, and a\n"
      "  --text T       a line of the Description    } criterion may be given more than once\n"
      "                 or the Hardware text holds T }\n"
      "  --category C   one of the six categories is C\n"
      "  --csv, --json  the same rows for scripts (UTF-8)\n"
      "  --home DIR     the catalogue's directory (default: $DISKLORE_HOME, else\n"
      "                 $XDG_DATA_HOME/disklore, else ~/.local/share/disklore)\n"
      "Exit status: 0 something matched, 1 nothing did, 2 an error.\n");
}

// A criterion: the entry matches when any of its requests does.
using Criterion = std::vector<SearchRequest>;

// The entry's file-name order key (FileOrderKeyLength characters) and then its line as
// printed, in one string: a million rows are a million allocations, not two million.
struct Row {
  std::string keyAndLine;
  int32_t r = 0;
};

std::string Trimmed(const std::string& s) { return TrimRight(s); }

std::string RowLine(const PackageRecord& e, Format format, const std::string& stampText);

std::string RowText(const PackageRecord& e, Format format) {
  const std::string stampText = StampText(e.Stamp);
  std::string key = FileOrderKey(e, stampText);
  return key + RowLine(e, format, stampText);
}

std::string RowLine(const PackageRecord& e, Format format, const std::string& stampText) {
  const std::string stamp = Trimmed(stampText);
  switch (format) {
    case Format::Csv:
      return CsvField(e.FileName) + "," + CsvField(e.LabelName) + "," + CsvField(e.Location) + "," +
             CsvField(stamp) + "," + CsvField(e.PackageName);
    case Format::Json:
      return "{\"file\": " + JsonString(e.FileName) + ", \"label\": " + JsonString(e.LabelName) +
             ", \"location\": " + JsonString(e.Location) + ", \"stamp\": " + JsonString(stamp) +
             ", \"package\": " + JsonString(e.PackageName) + "}";
    default:
      return Cp437ToUtf8(
          PadTo(e.FileName, FileNameWidth) + "  " + PadTo(e.LabelName, LabelNameWidth) + "  " +
          PadTo(e.Location, LocationWidth) + "  " + StampText(e.Stamp) + "  " + e.PackageName);
  }
}

bool TakeValue(int argc, char** argv, int& i, const std::string& arg, const char* name,
               std::string& value) {
  const std::string option = name;
  if (arg == option) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "disklore-find: %s needs a value\n", name);
      std::exit(ExitError);
    }
    value = argv[++i];
    return true;
  }
  if (arg.rfind(option + "=", 0) == 0) {
    value = arg.substr(option.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home = DefaultHome();
  std::vector<Criterion> criteria;
  std::vector<std::string> patterns;
  Format format = Format::Lines;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg.empty()) {
        std::fprintf(stderr, "disklore-find: empty name pattern\n");
        return ExitError;
      }
      std::string pattern;
      if (!Utf8ToCp437(arg, pattern)) {
        std::fprintf(stderr, "disklore-find: %s: not a name the catalogue can hold\n", arg.c_str());
        return ExitError;
      }
      patterns.push_back(pattern);
      continue;
    }
    if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      PrintUsage(stdout);
      return ExitOk;
    } else if (arg == "--version") {
      PrintVersion("disklore-find");
      return ExitOk;
    } else if (arg == "--csv") {
      format = Format::Csv;
    } else if (arg == "--json") {
      format = Format::Json;
    } else if (TakeValue(argc, argv, i, arg, "--home", value)) {
      if (value.empty()) {
        std::fprintf(stderr, "disklore-find: --home needs a directory\n");
        return ExitError;
      }
      home = value;
    } else {
      const char* names[] = {"--label", "--package", "--category", "--text"};
      const uint8_t items[] = {SearchByLabel, SearchByPackageName, SearchByCategory,
                               SearchByDescription};
      bool taken = false;
      for (int k = 0; k < 4 && !taken; ++k) {
        if (!TakeValue(argc, argv, i, arg, names[k], value)) continue;
        taken = true;
        // An empty criterion would match nothing at all: surely not what was meant.
        if (TrimRight(value).empty()) {
          std::fprintf(stderr, "disklore-find: %s needs a text that is not blank\n", names[k]);
          return ExitError;
        }
        std::string text;
        if (!Utf8ToCp437(value, text)) {
          std::fprintf(stderr, "disklore-find: %s: a character the catalogue cannot hold\n",
                       names[k]);
          return ExitError;
        }
        Criterion c{MakeSearchRequest(items[k], text)};
        if (items[k] == SearchByDescription) c.push_back(MakeSearchRequest(SearchByHardware, text));
        criteria.push_back(c);
      }
      if (!taken) {
        std::fprintf(stderr, "disklore-find: unknown option %s\n", arg.c_str());
        PrintUsage(stderr);
        return ExitError;
      }
    }
  }

  std::string message;
  if (!OpenForReading(home, message)) {
    std::fprintf(stderr, "disklore-find: %s\n", Cp437ToUtf8(message).c_str());
    return ExitError;
  }
  std::vector<Row> rows;
  bool read = Guarded(
      [&] {
        // Each criterion through the record search's own scan; an entry is kept when it is
        // selected by every one of them.
        const int32_t count = RecordCount(PackageFile);
        std::vector<uint8_t> votes;
        if (!criteria.empty()) votes.assign(std::size_t(std::max(count, 1)), 0);
        for (const Criterion& c : criteria) {
          std::vector<uint8_t> hit(votes.size(), 0);
          for (const SearchRequest& request : c) {
            PackageListSearch found = ScanPackageList(request, SIZE_MAX, SearchedDescriptionLines,
                                                      SearchedHardwareLines, nullptr);
            for (int32_t r : found.Records)
              if (r > 0 && r < count) hit[std::size_t(r)] = 1;
          }
          for (std::size_t r = 0; r < votes.size(); ++r) votes[r] += hit[r];
        }
        const uint8_t needed = uint8_t(std::min<std::size_t>(criteria.size(), 255));
        EachEntry([&](int32_t r, const uint8_t* bytes) {
          if (!criteria.empty() && votes[std::size_t(r)] < needed) return;
          if (!patterns.empty()) {
            const std::string file = StoredText(bytes, FileNameOffset, FileNameWidth);
            if (std::none_of(patterns.begin(), patterns.end(),
                             [&](const std::string& p) { return MatchDosPattern(p, file); }))
              return;
          }
          const PackageRecord e = DecodeEntry(bytes);
          rows.push_back({RowText(e, format), r});
        });
      },
      message);
  CloseAfterReading();
  if (!read) {
    std::fprintf(stderr, "disklore-find: the catalogue in %s cannot be read: %s\n", home.c_str(),
                 Cp437ToUtf8(message).c_str());
    return ExitError;
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    int c = std::memcmp(a.keyAndLine.data(), b.keyAndLine.data(), FileOrderKeyLength);
    return c < 0 || (c == 0 && a.r < b.r);
  });

  std::string out;
  if (format == Format::Csv) out += "file,label,location,stamp,package\n";
  if (format == Format::Json) out += rows.empty() ? "[" : "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (format == Format::Json) out += "  ";
    out.append(rows[i].keyAndLine, FileOrderKeyLength);
    if (format == Format::Json && i + 1 < rows.size()) out += ",";
    out += "\n";
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  if (format == Format::Json) out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "disklore-find: cannot write the output: %s\n", std::strerror(errno));
    return ExitError;
  }
  return rows.empty() ? ExitNone : ExitOk;
}
