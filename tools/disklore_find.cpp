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

// The rows chosen, each its file-name order key (FileOrderKeyLength characters) followed by
// its line as printed, all in one arena: a million rows are not a million allocations.
struct Row {
  // The key's first 16 bytes (the file name, a blank, the label's start), so that most
  // comparisons stay here.
  uint64_t head = 0, next = 0;
  std::size_t at = 0;  // in the arena
  std::size_t size = 0;
  int32_t r = 0;
};

// A text field of a stored record, unscrambled in place, trailing blanks cut.
struct FieldText {
  char text[TextPieceWidth];
  std::size_t n = 0;
  FieldText(const uint8_t* record, std::size_t offset, std::size_t width) {
    n = UnscrambleField(record + offset, width, text);
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  std::string_view View() const { return {text, n}; }
};

void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text.substr(0, width));
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Appends the row of a stored record to the arena.
void AppendRow(std::string& arena, const uint8_t* record, Format format) {
  const FieldText file(record, FileNameOffset, FileNameWidth);
  const FieldText label(record, LabelNameOffset, LabelNameWidth);
  const FieldText location(record, LocationOffset, LocationWidth);
  const FieldText package(record, PackageNameOffset, PackageNameWidth);
  thread_local std::string stampText;
  stampText.clear();
  AppendStampText(stampText, GetI32(record, StampOffset));
  const std::size_t keyAt = arena.size();
  AppendPadded(arena, file.View(), FileNameWidth);
  arena += ' ';
  AppendPadded(arena, label.View(), LabelNameWidth);
  arena += ' ';
  arena += stampText;
  arena.resize(keyAt + FileOrderKeyLength, ' ');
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
    if (AnsweredCommonOption(arg, "disklore-find", PrintUsage)) return ExitOk;
    if (arg == "--") {
      options = false;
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
  std::vector<std::string> patternForms;
  for (const std::string& p : patterns) patternForms.push_back(DosPatternForm(p));
  std::vector<Row> rows;
  std::string arena;
  bool opened = false;
  bool read = ReadCommitted(
      home,
      [&] {
        rows.clear();
        arena.clear();
        // Each criterion through the record search's own scan, which reads the two record
        // files alone (the indexes are not open here); an entry is kept when it is selected
        // by every one of them. Every match is wanted, so DB1 is read from end to end (DB2
        // beside it for a text), a large catalogue by two processes at once.
        const int32_t count = RecordCount(PackageFile);
        std::vector<uint32_t> votes;  // criteria each entry met
        if (!criteria.empty()) votes.assign(std::size_t(std::max(count, 1)), 0);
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
        const uint32_t needed = uint32_t(criteria.size());
        auto chosen = [&](int32_t r, const uint8_t* bytes) {
          if (!criteria.empty() && votes[std::size_t(r)] < needed) return false;
          if (patterns.empty()) return true;
          const FieldText file(bytes, FileNameOffset, FileNameWidth);
          const std::string form = DosPatternForm(file.View());
          return std::any_of(patternForms.begin(), patternForms.end(),
                             [&](const std::string& p) { return MatchDosPatternForms(p, form); });
        };
        auto keep = [&](const std::string_view row, int32_t r) {
          const std::size_t at = arena.size();
          arena.append(row);
          uint64_t head = 0, next = 0;
          for (std::size_t k = 0; k < 8; ++k) {
            head = head << 8 | uint8_t(arena[at + k]);
            next = next << 8 | uint8_t(arena[at + 8 + k]);
          }
          rows.push_back({head, next, at, row.size(), r});
        };
        const std::size_t left = criteria.empty()
                                     ? votes.size()
                                     : std::size_t(std::count(votes.begin(), votes.end(), needed));
        if (left < votes.size() / 8) {
          // Few entries left by the criteria: each is read on its own, not the whole file.
          std::vector<uint8_t> bytes(PackageRecordSize);
          std::string row;
          for (std::size_t r = 0; r < votes.size(); ++r) {
            if (votes[r] < needed) continue;
            ReadRecord(PackageFile, int32_t(r), bytes.data());
            if (!chosen(int32_t(r), bytes.data())) continue;
            row.clear();
            AppendRow(row, bytes.data(), format);
            keep(row, int32_t(r));
          }
        } else {
          // The rows of each half as [record][length][row], one after the other.
          const std::vector<std::string> halves = InTwoHalves(count, [&](int32_t from, int32_t to) {
            std::string out;
            EachEntry(
                [&](int32_t r, const uint8_t* bytes) {
                  if (!chosen(r, bytes)) return;
                  const std::size_t at = out.size();
                  out.append(8, '\0');
                  AppendRow(out, bytes, format);
                  auto* head = reinterpret_cast<uint8_t*>(out.data() + at);
                  PutI32(head, 0, r);
                  PutI32(head, 4, int32_t(out.size() - at - 8));
                },
                from, to);
            return out;
          });
          std::size_t total = 0;
          for (const std::string& half : halves) total += half.size();
          arena.reserve(total);
          for (const std::string& half : halves) {
            const auto* p = reinterpret_cast<const uint8_t*>(half.data());
            for (std::size_t at = 0; at + 8 <= half.size();) {
              const std::size_t size = std::size_t(GetI32(p, at + 4));
              if (size < FileOrderKeyLength || size > half.size() - at - 8) break;
              keep(std::string_view(half.data() + at + 8, size), GetI32(p, at));
              at += 8 + size;
            }
          }
        }
      },
      opened, message);
  if (!opened) {
    std::fprintf(stderr, "disklore-find: %s\n", Cp437ToUtf8(message).c_str());
    return ExitError;
  }
  if (!read) {
    std::fprintf(
        stderr,
        "disklore-find: the catalogue in %s cannot be read: %s (disklore-check %s says more)\n",
        home.c_str(), Cp437ToUtf8(message).c_str(), home.c_str());
    return ExitError;
  }
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    int c = std::memcmp(arena.data() + a.at, arena.data() + b.at, FileOrderKeyLength);
    return c < 0 || (c == 0 && a.r < b.r);
  });

  std::string out;
  if (format == Format::Csv) out += "file,label,location,stamp,package\n";
  if (format == Format::Json) out += rows.empty() ? "[" : "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (format == Format::Json) out += "  ";
    out.append(arena, rows[i].at + FileOrderKeyLength, rows[i].size - FileOrderKeyLength);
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
