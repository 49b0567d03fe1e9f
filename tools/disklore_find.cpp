// disklore-find [--home DIR] [--label-is L] [--label L] [--package P] [--package-prefix P]
//               [--category C]
//               [--text T] [--csv|--json] [NAME-PATTERN...]
// Prints the entries that match, one a line, in file-name order. A name pattern is a DOS
// wildcard on the 8.3 file name (any of them may match); every criterion must match, each by
// the rule of the program's record search. Exit status 0 matched, 1 nothing, 2 error.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/search_match.h"
#include "platform/dos_names.h"
#include "platform/file_layer.h"
#include "platform/terminal_backend.h"
#include "store/entry_scan.h"
#include "store/package_store.h"
#include "store/record_file.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;

// Selection works in two stages: each criterion casts votes for the records it matches, then
// records with a vote from all criteria are tested against the name patterns. AppendRow renders a
// chosen record as a fixed-length sort key followed by its printable line, and main collects these
// in one arena with a small Row pointing at each. The scans go through InTwoHalves, whose
// callbacks hand their results back as byte strings that main unpacks in order. Sorting moves the
// Row values alone, and printing skips the key. Text stays in CP437 until a line is formatted, so
// widths count characters.
bool PlainAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
  return true;
}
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
      "  --package-prefix P  the package name begins with P, as stored (found by a seek)\n"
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

// A text field of a stored record, unscrambled in place, trailing blanks cut.
struct FieldText {
  // Must be at least as wide as any field width passed to the constructor. View points into this
  // array, so a view must not outlive its FieldText.
  char text[TextPieceWidth];
  std::size_t n = 0;
  FieldText(const uint8_t* record, std::size_t offset, std::size_t width) {
    n = UnscrambleField(record + offset, width, text);
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  std::string_view View() const { return {text, n}; }
};

// Appends exactly width bytes: AB at width 4 gains two blanks, and a longer text is cut. Sort keys
// and columns both rely on this.
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text.substr(0, width));
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Appends the row of a stored record, as printed, to arena.
void AppendRow(std::string& arena, const uint8_t* record, Format format) {
  const FieldText file(record, FileNameOffset, FileNameWidth);
  const FieldText label(record, LabelNameOffset, LabelNameWidth);
  const FieldText location(record, LocationOffset, LocationWidth);
  const FieldText package(record, PackageNameOffset, PackageNameWidth);
  thread_local std::string stampText;
  stampText.clear();
  AppendStampText(stampText, GetI32(record, StampOffset));
  switch (format) {
    case Format::Csv:
      arena += CsvField(Trimmed(file.View())) + "," + CsvField(Trimmed(label.View())) + "," +
               CsvField(Trimmed(location.View())) + "," +
               CsvField(IsoStamp(GetI32(record, StampOffset))) + "," +
               CsvField(Trimmed(package.View()));
      break;
    case Format::Json:
      arena += "{\"file\": " + JsonString(Trimmed(file.View())) +
               ", \"label\": " + JsonString(Trimmed(label.View())) +
               ", \"location\": " + JsonString(Trimmed(location.View())) +
               ", \"stamp\": " + JsonString(IsoStamp(GetI32(record, StampOffset))) +
               ", \"package\": " + JsonString(Trimmed(package.View())) + "}";
      break;
    default: {
      const std::size_t lineAt = arena.size();
      AppendPadded(arena, file.View(), FileNameWidth);
      arena += "  ";
      AppendPadded(arena, label.View(), LabelNameWidth);
      arena += "  ";
      AppendPadded(arena, location.View(), LocationWidth);
      arena += "  ";
      arena += stampText;
      arena += "  ";
      arena.append(package.View());
      const std::string_view line(arena.data() + lineAt, arena.size() - lineAt);
      if (!PlainAscii(line)) {
        const std::string utf8 = Utf8Line(line);
        arena.resize(lineAt);
        arena += utf8;
      }
    }
  }
}

// The literal beginning that all the patterns share (a pattern's name part up to its first
// wildcard), in upper case as file names are stored: the File Names index is read from there
// and only as far as its keys begin with it.
std::string SharedNamePrefix(const std::vector<std::string>& patterns) {
  std::string shared;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    const std::string& p = patterns[k];
    std::string literal = UpperCase(p.substr(0, std::min(p.find_first_of("*?."), std::size_t(8))));
    if (k == 0) {
      shared = literal;
      continue;
    }
    std::size_t n = 0;
    while (n < shared.size() && n < literal.size() && shared[n] == literal[n]) ++n;
    shared.resize(n);
  }
  return shared;
}

// Accepts both --name VALUE and --name=VALUE. The first form moves i on to the value, so the
// caller's loop skips it; the second leaves i alone. False means that arg is another option, while
// a missing value ends the program. An empty value is returned as found and left to the caller to
// judge.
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
    // For --label=GAMES the option is 7 characters long, so the value starts at position 8.
    value = arg.substr(option.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) try {
  std::string home = DefaultHome();
  std::vector<Criterion> criteria;
  std::vector<std::string> patterns;
  std::string labelIs;        // an exact label, or empty
  std::string packagePrefix;  // the beginning of the package name, or empty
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
    if (AnsweredCommonOption(arg, "disklore-find", PrintUsage)) return ExitOk;
    if (arg == "--") {
      options = false;
    } else if (arg == "--csv") {
      format = Format::Csv;
    } else if (arg == "--json") {
      format = Format::Json;
    } else if (TakeValue(argc, argv, i, arg, "--label-is", value)) {
      std::string label;
      if (TrimRight(value).empty() || !Utf8ToCp437(value, label)) {
        std::fprintf(stderr, "disklore-find: --label-is needs a label the catalogue can hold\n");
        return ExitError;
      }
      label = TrimRight(label);
      if (label.size() > LabelNameWidth) {
        std::fprintf(stderr, "disklore-find: --label-is: a label has at most %d characters\n",
                     int(LabelNameWidth));
        return ExitError;
      }
      if (!labelIs.empty() && label != labelIs) {
        std::fprintf(stderr, "disklore-find: one --label-is at a time\n");
        return ExitError;
      }
      labelIs = label;
    } else if (TakeValue(argc, argv, i, arg, "--package-prefix", value)) {
      std::string prefix;
      if (TrimRight(value).empty() || !Utf8ToCp437(value, prefix)) {
        std::fprintf(stderr,
                     "disklore-find: --package-prefix needs a text the catalogue can hold\n");
        return ExitError;
      }
      if (!packagePrefix.empty()) {
        std::fprintf(stderr, "disklore-find: one --package-prefix at a time\n");
        return ExitError;
      }
      // Package names are stored with their first letter in upper case.
      prefix[0] = UpperChar(prefix[0]);
      packagePrefix = prefix;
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
  std::vector<std::string> patternForms;
  for (const std::string& p : patterns) patternForms.push_back(DosPatternForm(p));
  // Rows come in file-name order from an index walk, each printed as it is met: the File
  // Names list from the literal beginning the patterns share, or, for an exact label, that
  // label's entries in the Label Names list (within one label, its order is file-name order).
  const bool byLabel = !labelIs.empty();
  const std::string prefix =
      byLabel ? PadTo(labelIs, LabelNameWidth) + " " : SharedNamePrefix(patterns);
  const std::size_t nameAt = byLabel ? LabelNameWidth + 1 : 0;  // of the file name in the key
  OutputSpool spool;
  int64_t rowCount = 0;
  bool opened = false;
  bool read = ReadCommitted(
      home,
      [&] {
        spool.Reset();
        rowCount = 0;
        // Each criterion through the record search's own scan, which reads the two record
        // files (DB2 beside DB1 for a text), a large catalogue by two threads at once; an
        // entry is kept when it is selected by every one of them.
        const int32_t count = RecordCount(Catalogue().PackageFile);
        std::vector<uint32_t> votes;  // criteria each entry met
        const bool counted = !criteria.empty() || !packagePrefix.empty();
        if (counted) votes.assign(std::size_t(std::max(count, 1)), 0);
        for (const Criterion& c : criteria) {
          const std::vector<std::string> halves = InTwoHalves(count, [&](int32_t from, int32_t to) {
            std::string bytes;
            for (int32_t r :
                 MatchingRecords(c, from, to, SearchedDescriptionLines, SearchedHardwareLines)) {
              char b[4];
              PutI32(reinterpret_cast<uint8_t*>(b), 0, r);
              bytes.append(b, 4);
            }
            return bytes;
          });
          for (const std::string& half : halves)
            for (std::size_t at = 0; at + 4 <= half.size(); at += 4) {
              const int32_t r = GetI32(reinterpret_cast<const uint8_t*>(half.data()), at);
              if (r > 0 && r < count) ++votes[std::size_t(r)];
            }
        }
        // A package name's beginning is a seek in the Package Names list: one more criterion,
        // met by the entries it leads to.
        if (!packagePrefix.empty())
          EachIndexKey(Catalogue().PackageIndex, packagePrefix, [&](const std::string&, int32_t r) {
            if (r > 0 && r < count) ++votes[std::size_t(r)];
          });
        const uint32_t needed = uint32_t(criteria.size() + (packagePrefix.empty() ? 0 : 1));
        if (format == Format::Csv) spool.Add("file,label,location,stamp,package\n");
        // A row as printed, after the rows before it.
        auto emitLine = [&](std::string_view line) {
          if (format == Format::Json) spool.Add(rowCount == 0 ? "[\n  " : ",\n  ");
          spool.Add(line);
          if (format != Format::Json) spool.Add("\n");
          ++rowCount;
        };
        auto nameMatches = [&](std::string_view name) {
          if (patterns.empty()) return true;
          const std::string form = DosPatternForm(TrimRight(name));
          return std::any_of(patternForms.begin(), patternForms.end(),
                             [&](const std::string& p) { return MatchDosPatternForms(p, form); });
        };
        std::array<uint8_t, PackageRecordSize> bytes{};
        std::string row;
        const std::size_t left =
            !counted ? votes.size() : std::size_t(std::count(votes.begin(), votes.end(), needed));
        if (counted && !byLabel && left < votes.size() / 16) {
          // Few entries left by the criteria: each is read on its own and they are put in
          // file-name order here, rather than the whole File Names list read for them.
          struct Few {
            std::string key;
            int32_t r;
            std::array<uint8_t, PackageRecordSize> bytes;
          };
          std::vector<Few> few;
          for (std::size_t r = 0; r < votes.size(); ++r) {
            if (votes[r] < needed) continue;
            ReadRecord(Catalogue().PackageFile, int32_t(r), bytes.data());
            const FieldText file(bytes.data(), FileNameOffset, FileNameWidth);
            if (!nameMatches(file.View())) continue;
            const FieldText label(bytes.data(), LabelNameOffset, LabelNameWidth);
            Few f{{}, int32_t(r), bytes};
            AppendPadded(f.key, file.View(), FileNameWidth);
            f.key += ' ';
            AppendPadded(f.key, label.View(), LabelNameWidth);
            f.key += ' ';
            AppendStampText(f.key, GetI32(bytes.data(), StampOffset));
            few.push_back(std::move(f));
          }
          std::sort(few.begin(), few.end(), [](const Few& a, const Few& b) {
            const int c = a.key.compare(b.key);
            return c < 0 || (c == 0 && a.r < b.r);
          });
          for (const Few& f : few) {
            row.clear();
            AppendRow(row, f.bytes.data(), format);
            emitLine(row);
          }
        } else {
          IndexFile& index = byLabel ? Catalogue().LabelIndex : Catalogue().FileIndex;
          EachIndexKey(index, prefix, [&](const std::string& key, int32_t r) {
            // The file name is in the key: a pattern is tried before the entry is read.
            if (!nameMatches(std::string_view(key).substr(nameAt, FileNameWidth))) return;
            if (r < 2 || r >= count) FatalDamage(index.data, DamageEntryReference);
            if (counted && votes[std::size_t(r)] < needed) return;
            ReadRecord(Catalogue().PackageFile, r, bytes.data());
            row.clear();
            AppendRow(row, bytes.data(), format);
            emitLine(row);
          });
        }
        if (format == Format::Json) spool.Add(rowCount == 0 ? "[]\n" : "\n]\n");
      },
      opened, message);
  if (!opened) {
    std::fprintf(stderr, "disklore-find: %s\n", Cp437ToUtf8(message).c_str());
    return ExitError;
  }
  if (!read) {
    std::fprintf(stderr, "disklore-find: %s\n", UnreadableText(home, Cp437ToUtf8(message)).c_str());
    return ExitError;
  }
  if (!spool.WriteTo(stdout) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "disklore-find: cannot write the output: %s\n", std::strerror(errno));
    return ExitError;
  }
  return rowCount == 0 ? ExitNone : ExitOk;
} catch (const disklore::StoreError& error) {
  return disklore::tools::StoreErrorExit("disklore-find", error);
}
