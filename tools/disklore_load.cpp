// disklore-load [--home DIR] [options] MEDIUM...
// Catalogues a collection of media in one run: each MEDIUM (a diskette image, a block device or
// a directory) is scanned and loaded as Automatic Mode of Bulk Load loads it, through the same
// scan and load, each medium one journalled change (all its entries or none). A medium whose
// label is already in the catalogue is skipped (--again loads it once more, --replace loads it
// anew), so a run that was interrupted continues when it is started again. Exit status 0 every
// medium loaded or skipped, 1 some failed, 2 nothing could be done, 130 interrupted.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "load/archive_members.h"
#include "load/medium_load.h"
#include "load/medium_scan.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/media_formats.h"
#include "platform/terminal_backend.h"
#include "store/journal.h"
#include "store/package_store.h"
#include "tool_catalogue.h"

namespace {

using namespace disklore;
using namespace disklore::tools;

constexpr int ExitInterrupted = 130;
constexpr char MediumDrive = 'A';
constexpr uint8_t MediumDriveNumber = 1;
constexpr int64_t LoadCacheBytes = 4 << 20;
const std::string MediumRoot = "A:\\";

volatile std::sig_atomic_t Interrupted = 0;
extern "C" void OnInterrupt(int) { Interrupted = 1; }

void PrintUsage(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: disklore-load [--home DIR] [options] MEDIUM...\n"
      "Loads each MEDIUM (a diskette image, a block device or a directory) as Bulk Load's\n"
      "Automatic Mode would: one entry per file, under the medium's label.\n"
      "  --label L          the label (one MEDIUM only)\n"
      "  --label-from=volume|name\n"
      "                     the medium's volume label only, or its file or directory name\n"
      "                     only (default: the volume label, else the name)\n"
      "  --ext EXT          only files of this extension (as Bulk Load's File Extension)\n"
      "  --again            load a medium whose label is in the catalogue once more\n"
      "  --replace          load it anew: its old entries go, files still there keep what\n"
      "                     was typed for them\n"
      "  --archives         each archive's members too, as entries of their own (default:\n"
      "                     on when DISKLORE_ARCHIVES=on); --no-archives: never\n"
      "  --dry-run          show what would be loaded; change nothing\n"
      "  --quiet            no progress line and no line per medium loaded or skipped\n"
      "  --json             one JSON object per medium on standard output\n"
      "  --home DIR         the catalogue's directory (default: $DISKLORE_HOME, else\n"
      "                     $XDG_DATA_HOME/disklore, else ~/.local/share/disklore)\n"
      "The program must not be running on the catalogue. Exit status: 0 every medium loaded\n"
      "or skipped, 1 some failed, 2 nothing could be done, 130 interrupted.\n");
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "disklore-load: %s\n", Cp437ToUtf8(text).c_str());
  return ExitError;
}

enum class LabelFrom { Either, Volume, Name };
enum class Again { Skip, Load, Replace };

struct Options {
  std::string home = DefaultHome();
  std::string label, extension;
  LabelFrom from = LabelFrom::Either;
  Again again = Again::Skip;
  bool dryRun = false, quiet = false, json = false;
  std::vector<std::string> media;
};

// What became of one medium.
struct Outcome {
  std::string path, label, status, reason;  // status: loaded, skipped, failed, would load
  int entries = 0, kept = 0, removed = 0;
  LeftOutCounts left;
};

// The label a file or directory name gives: without its extension (a compressed image's
// without both), upper case, characters the label cannot hold as "_", cut to the label's
// width.
std::string LabelOfName(const std::string& path) {
  std::filesystem::path p(path);
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..")
    name = std::filesystem::absolute(p).lexically_normal().parent_path().filename().string();
  std::string stem = name;
  if (!std::filesystem::is_directory(p)) {
    // A compressed image keeps the name of the image it holds: DISK1.IMG.GZ is DISK1.
    std::filesystem::path n(name);
    static const char* const Packed[] = {".gz", ".xz", ".bz2", ".GZ", ".XZ", ".BZ2"};
    for (const char* packed : Packed)
      if (n.extension() == packed && !n.stem().extension().empty()) n = n.stem();
    stem = n.stem().string();
  }
  if (stem.empty()) stem = name;
  std::string label;
  for (unsigned char c : DosUpper(stem)) label += c >= 0x20 && c < 0x7F ? char(c) : '_';
  return CutTo(TrimRight(label), DiskLabelWidth);
}

// Why the medium on the drive cannot be loaded, in the drive layer's words: what is wrong with
// the path or the image where it knows, else the words for the code the drive answered.
std::string DriveReason(uint16_t code) {
  const DriveProblem p = DosDriveProblem(MediumDriveNumber);
  return p.reason.empty() ? DosCodeReason(code) : p.reason;
}

struct CauseName {
  LeftOut cause;
  const char* text;  // plain output
  const char* key;   // JSON
};
const CauseName Causes[] = {
    {LeftOut::FileLimit, "over the 500-file limit", "file_limit"},
    {LeftOut::DirectoryLimit, "in directories over the 100-directory limit", "directory_limit"},
    {LeftOut::HiddenOrSystem, "hidden or system", "hidden_system"},
    {LeftOut::NoExtension, "without an extension", "no_extension"},
    {LeftOut::ExtensionFilter, "not of the extension", "extension_filter"},
};

std::string LeftOutText(const LeftOutCounts& left) {
  std::string text;
  for (const CauseName& c : Causes) {
    if (left[c.cause] == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(left[c.cause]) + " " + c.text;
  }
  return text;
}

// "; 2 bad entries" for directory entries the drive passed over; empty for none.
std::string BadEntriesText(const LeftOutCounts& left) {
  if (left.badEntries == 0) return {};
  return "; " + std::to_string(left.badEntries) +
         (left.badEntries == 1 ? " bad entry" : " bad entries");
}

std::string JsonLine(const Outcome& o) {
  std::string s = "{\"path\":" + JsonString(o.path) + ",\"label\":" + JsonString(o.label) +
                  ",\"status\":\"" + o.status + "\",\"entries\":" + std::to_string(o.entries);
  s += ",\"left_out\":{\"total\":" + std::to_string(o.left.Total());
  for (const CauseName& c : Causes)
    s += ",\"" + std::string(c.key) + "\":" + std::to_string(o.left[c.cause]);
  s += "},\"bad_entries\":" + std::to_string(o.left.badEntries);
  s += ",\"reason\":" + (o.reason.empty() ? std::string("null") : JsonString(o.reason)) + "}";
  return s;
}

class Run {
 public:
  explicit Run(const Options& o) : opt_(o), progress_(!o.quiet && StderrIsTerminal()) {}

  // Every label in the catalogue with its entries.
  void ReadLabels() {
    labels_.clear();
    EachEntry([&](int32_t r, const uint8_t* bytes) {
      labels_[StoredText(bytes, LabelNameOffset, LabelNameWidth)].push_back(r);
    });
  }

  // One medium, start to end; false when the run must end (interrupted, the catalogue failed).
  bool Medium(const std::string& path) {
    Outcome o;
    o.path = path;
    const bool ok = Load(path, o);
    Report(o);
    return ok;
  }

  int Finish(bool interrupted) {
    ClearProgress();
    std::FILE* out = opt_.json ? stderr : stdout;
    std::string summary = (opt_.dryRun ? "would load " : "loaded ") + std::to_string(loaded_) +
                          " media (" + std::to_string(entries_) + " entries), skipped " +
                          std::to_string(skipped_) + " (label in use), failed " +
                          std::to_string(failed_);
    if (left_.Total() > 0) summary += "; files left out: " + LeftOutText(left_);
    summary += BadEntriesText(left_);
    if (interrupted) summary += "; interrupted";
    std::fprintf(out, "%s\n", Cp437ToUtf8(summary).c_str());
    std::fflush(out);
    if (interrupted) return ExitInterrupted;
    if (failed_ == 0) return ExitOk;
    return loaded_ + skipped_ > 0 ? ExitNone : ExitError;
  }

  bool Catastrophe() const { return catastrophe_; }

 private:
  const Options& opt_;
  bool progress_;
  std::map<std::string, std::vector<int32_t>> labels_;
  int done_ = 0, loaded_ = 0, skipped_ = 0, failed_ = 0, entries_ = 0;
  LeftOutCounts left_;
  bool catastrophe_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_;
  static constexpr int ProgressWidth = 79;
  static constexpr std::chrono::milliseconds RedrawEvery{200};

  bool Load(const std::string& path, Outcome& o) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = path;
    DrawProgress(name + ": opening");
    std::error_code ec;
    SetDriveRoot(MediumDrive, std::filesystem::absolute(path, ec).string());
    o.reason = DosDriveProblem(MediumDriveNumber).reason;
    if (!o.reason.empty()) return Failed(o);
    uint16_t code = 0;
    if (!DriveReady(MediumRoot, &code)) {
      o.reason = DriveReason(code);
      return Failed(o);
    }
    if (!opt_.label.empty()) {
      o.label = opt_.label;
    } else {
      if (opt_.from != LabelFrom::Name) o.label = MediumVolumeLabel(MediumRoot);
      if (o.label.empty() && opt_.from != LabelFrom::Volume) o.label = LabelOfName(path);
      if (o.label.empty()) {
        o.reason = opt_.from == LabelFrom::Volume ? "the medium has no volume label"
                                                  : "no label can be made of its name";
        return Failed(o);
      }
    }
    std::vector<int32_t> replacing;
    auto inUse = labels_.find(o.label);
    if (inUse != labels_.end() && !inUse->second.empty()) {
      if (opt_.again == Again::Skip) {
        o.status = "skipped";
        o.reason = "the label '" + o.label + "' is in the catalogue already";
        ++skipped_;
        return true;
      }
      if (opt_.again == Again::Replace) replacing = inUse->second;
    }

    MediumScan scan = ScanMedium(MediumRoot, opt_.extension, [&](const ScanProgress& p) {
      DrawWithin(name + ": " + std::to_string(p.files) + " files in " +
                 std::to_string(p.directoriesScanned) + " of " + std::to_string(p.directories + 1) +
                 " directories");
      return !Interrupted;
    });
    if (scan.Stopped) return Interrupt(o);  // nothing of the medium was written
    o.left = scan.Left;
    if (scan.ReadError != 0) {
      o.reason = DosCodeReason(scan.ReadError) + " reading " + scan.ReadErrorPath;
      return Failed(o);
    }
    if (opt_.dryRun) {
      o.status = "would load";
      o.entries = static_cast<int>(scan.Files.size());
      Counted(o);
      labels_[o.label].push_back(0);
      return true;
    }

    LoadResult result;
    std::string message;
    const bool stored = Guarded(
        [&] {
          result = LoadMedium(scan.Files, {o.label, true, replacing}, Catalogue().CurrentRecord,
                              [&](int done, int total) {
                                DrawWithin(name + ": loading " + std::to_string(done) + " of " +
                                           std::to_string(total) + " files");
                                return !Interrupted;
                              });
        },
        message);
    if (!stored) {
      // The change may be half made in memory: the catalogue files hold every medium before
      // it whole, and the journal's next replay brings them back; nothing more is written.
      o.reason = "the catalogue could not take the entries: " + message;
      catastrophe_ = true;
      return Failed(o);
    }
    if (result.End == LoadEnd::Failed) {
      // The home drive could not give the medium's space: the change was left before it wrote
      // anything, and the run ends without committing it, so the medium is left out whole.
      o.reason = "the home drive is nearly full";
      catastrophe_ = true;
      return Failed(o);
    }
    if (result.ChangeOpen) {
      // Interrupted inside the medium's change: nothing of it reached the catalogue files. The
      // run ends without committing, so the medium is left out whole.
      catastrophe_ = true;
      return Interrupt(o);
    }
    Catalogue().CurrentRecord = result.LastRecord;
    o.status = "loaded";
    o.entries = result.Added + result.Archives.members;
    o.kept = result.Kept;
    o.removed = result.Removed;
    std::vector<int32_t>& records = labels_[o.label];
    if (!replacing.empty()) records.clear();
    records.insert(records.end(), result.Records.begin(), result.Records.end());
    Counted(o);
    return true;
  }

  void Counted(const Outcome& o) {
    ++loaded_;
    entries_ += o.entries;
    for (std::size_t i = 0; i < o.left.files.size(); ++i) left_.files[i] += o.left.files[i];
    left_.badEntries += o.left.badEntries;
  }

  bool Interrupt(Outcome& o) {
    o.status = "interrupted";
    o.reason = "interrupted: nothing of it was loaded";
    return false;
  }

  bool Failed(Outcome& o) {
    o.status = "failed";
    ++failed_;
    return !catastrophe_;
  }

  void Report(const Outcome& o) {
    ++done_;
    ClearProgress();
    if (opt_.json) {
      std::printf("%s\n", JsonLine(o).c_str());
    } else if (o.status == "failed" || o.status == "interrupted") {
      std::fprintf(stderr, "disklore-load: %s: %s\n", o.path.c_str(),
                   Cp437ToUtf8(o.reason).c_str());
    } else if (!opt_.quiet) {
      std::string line = o.status + " " + o.path;
      if (o.status == "skipped") {
        line += ": " + o.reason;
      } else {
        line += " as '" + o.label + "': " + std::to_string(o.entries) +
                (o.entries == 1 ? " entry" : " entries");
        if (o.kept > 0 || o.removed > 0)
          line += " (" + std::to_string(o.kept) + " keeping what was typed, " +
                  std::to_string(o.removed) + " of files gone removed)";
        if (o.left.Total() > 0)
          line += "; " + std::to_string(o.left.Total()) + " left out: " + LeftOutText(o.left);
        line += BadEntriesText(o.left);
      }
      std::printf("%s\n", Cp437ToUtf8(line).c_str());
    }
    if ((o.status == "failed" || o.status == "interrupted") && opt_.json)
      std::fprintf(stderr, "disklore-load: %s: %s\n", o.path.c_str(),
                   Cp437ToUtf8(o.reason).c_str());
    std::fflush(stdout);
    DrawProgress();
  }

  // The line that redraws: media done of all, entries, media per second, time left, and
  // while a medium is read, its name and how far it has come. It is kept within one line of
  // a narrow terminal, so that a redraw never wraps.
  void DrawProgress(const std::string& within = {}) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0;
    const int total = static_cast<int>(opt_.media.size());
    const int left = rate > 0 ? static_cast<int>((total - done_) / rate + 0.5) : 0;
    char counts[128];
    std::snprintf(counts, sizeof counts, "%d/%d media, %d entries, %.1f media/s, %d:%02d left",
                  done_, total, entries_, rate, left / 60, left % 60);
    std::string line = counts;
    if (!within.empty()) line += " | " + within;
    std::string shown;  // cut by characters, not by bytes
    int width = 0;
    for (unsigned char c : line) {
      if ((c & 0xC0) != 0x80 && ++width > ProgressWidth) break;
      shown += static_cast<char>(c);
    }
    std::fputs(("\r" + shown + "\x1B[K").c_str(), stderr);
    std::fflush(stderr);
  }
  // A redraw during a medium, at most a few times a second, so that a slow drive shows it is
  // still being read and a fast one costs nothing.
  void DrawWithin(const std::string& within) {
    if (progress_ && std::chrono::steady_clock::now() - drawn_ >= RedrawEvery) DrawProgress(within);
  }
  void ClearProgress() {
    if (!progress_) return;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
  }
};

// false with a message for arguments that do not make a run.
bool ParseArguments(int argc, char** argv, Options& o, std::string& message, bool& answered) {
  answered = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc || !*argv[i + 1]) {
        message = arg + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (AnsweredCommonOption(arg, "disklore-load", PrintUsage)) {
      answered = true;
      return true;
    }
    std::string text;
    if (arg == "--home") {
      if (!value(o.home)) return false;
    } else if (arg == "--label") {
      if (!value(text)) return false;
      if (!Utf8ToCp437(text, o.label)) {
        message = "the label holds a character the catalogue cannot store";
        return false;
      }
      for (unsigned char c : o.label)
        if (c < 0x20 || c == 0x7F) {
          message = "the label holds a control character";
          return false;
        }
      o.label = TrimRight(o.label);
      if (o.label.empty()) {
        message = "the label is blank";
        return false;
      }
      if (o.label.size() > static_cast<std::size_t>(DiskLabelWidth)) {
        message = "the label is longer than " + std::to_string(DiskLabelWidth) + " characters";
        return false;
      }
    } else if (arg == "--ext") {
      if (!value(text)) return false;
      if (text.size() > 3 || text.find_first_of(".\\/: ") != std::string::npos) {
        message = "--ext takes an extension of at most three characters, without the period";
        return false;
      }
      o.extension = DosUpper(text);
    } else if (arg.rfind("--label-from=", 0) == 0) {
      const std::string from = arg.substr(13);
      if (from == "volume")
        o.from = LabelFrom::Volume;
      else if (from == "name")
        o.from = LabelFrom::Name;
      else {
        message = "--label-from takes volume or name";
        return false;
      }
    } else if (arg == "--again" || arg == "--replace") {
      Again a = arg == "--again" ? Again::Load : Again::Replace;
      if (o.again != Again::Skip && o.again != a) {
        message = "--again and --replace exclude each other";
        return false;
      }
      o.again = a;
    } else if (arg == "--archives" || arg == "--no-archives") {
      LoadCore.ArchiveContents = arg == "--archives";
    } else if (arg == "--dry-run" || arg == "-n") {
      o.dryRun = true;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) o.media.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      message = "unknown option " + arg;
      return false;
    } else {
      o.media.push_back(arg);
    }
  }
  if (o.media.empty()) {
    message = "no medium given";
    return false;
  }
  if (!o.label.empty() && o.media.size() > 1) {
    message = "--label names the label of one medium; with several, labels come from each";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) try {
  RegisterMediaDecoders();  // every kind of medium the program's drives read
  Options opt;
  std::string message;
  bool answered = false;
  if (!ParseArguments(argc, argv, opt, message, answered)) {
    Fail(message);
    PrintUsage(stderr);
    return ExitError;
  }
  if (answered) return ExitOk;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::signal(SIGHUP, OnInterrupt);

  // The run adds and seldom reads back what it wrote: the records kept in memory stay few,
  // so that a run over thousands of media takes no more memory at its end than at its start.
  StoreWide.JournalSettings.cacheBytes = LoadCacheBytes;
  Run run(opt);
  if (opt.dryRun) {
    // The committed state, read without the lock; nothing is written.
    bool opened = false;
    bool finished = true;
    const bool read = ReadCommitted(
        opt.home, [&] { run.ReadLabels(); }, opened, message);
    if (!read) return Fail(message);
    for (const std::string& medium : opt.media)
      if (Interrupted || !run.Medium(medium)) {
        finished = false;
        break;
      }
    return run.Finish(!finished);
  }

  if (!OpenForChange(opt.home, message)) return Fail(message);
  if (!Guarded([&] { run.ReadLabels(); }, message)) {
    Fail(UnreadableText(opt.home, message));
    CloseAfterChange(message);
    return ExitError;
  }
  bool finished = true;
  for (const std::string& medium : opt.media) {
    if (Interrupted || !run.Medium(medium)) {
      finished = false;
      break;
    }
  }
  if (run.Catastrophe()) {
    // A change left open (interrupted inside a medium, or a failed store): end without
    // committing it; the next open replays the media before it from the journal.
    run.Finish(Interrupted != 0);
    std::fflush(nullptr);
    std::_Exit(Interrupted ? ExitInterrupted : ExitError);
  }
  if (!CloseAfterChange(message)) {
    run.Finish(!finished);
    return Fail("the catalogue could not be closed: " + message);
  }
  return run.Finish(!finished);
} catch (const disklore::StoreError& error) {
  return disklore::tools::StoreErrorExit("disklore-load", error);
}
