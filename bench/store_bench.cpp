// The catalogue store under one workload, side by side with SQLite holding the same data
// (an entries table with the three list keys and a category table, every key indexed, one
// durable transaction per change): add 10,000 entries, walk each list in order, 1,000
// prefix seeks, a search that reads every entry with its texts, remove 1,000 entries.
// Then a catalogue of 100,000 entries is built, walked, closed and reopened on tmpfs.
//
// The files go to DISKLORE_BENCH_DIR (default /tmp), which should be a real disk so that
// the cost of making each change durable shows. fsync and fdatasync are counted by
// wrapping them here, for the store and for SQLite alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "screen/dialogs.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/package_store.h"
#include "store/page_cache.h"

#ifdef DISKLORE_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include "bench_support.h"
#include "fsync_counter.h"

namespace {

using namespace disklore;
using namespace disklore::bench;

// MakeWorkload picks RemoveTotal distinct entries out of EntryTotal, so RemoveTotal must not be
// larger than EntryTotal. The store's list walk and search also step exactly EntryTotal times,
// which only fits a catalogue holding that many entries.
constexpr int EntryTotal = 10000;
constexpr int SeekTotal = 1000;
constexpr int RemoveTotal = 1000;
constexpr int LargeTotal = 100000;

// ---- the workload --------------------------------------------------------------------------

using Entry = BenchEntry;

// One set of data for both engines. The removals are positions in entries, not record numbers: the
// store's side translates them through the ids it collected while adding, and the SQLite side uses
// position + 1.
struct Workload {
  std::vector<Entry> entries;
  std::vector<std::string> prefixes;
  std::vector<int> removals;  // indexes into entries
  // Kept in lower case because package names are lowered before they are compared with it, while
  // descriptions are compared as they stand.
  std::string needle = "network";
};

// Works on its own copy and folds only A to Z, so the result does not depend on the locale and
// other bytes pass through unchanged.
std::string LowerCaseText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Every field comes from draws on the shared generator, so adding, dropping or moving a draw
// changes this entry and all that follow it, and with them the figures of earlier runs.
Entry MakeEntry(std::mt19937& rng, int i) {
  Entry e;
  std::string name = Word(rng, 2 + int(rng() % 2)) + " " + Word(rng, 2);
  name[0] = UpperChar(name[0]);
  static const char* const ext[] = {"ZIP", "EXE", "TXT", "ARJ", "COM"};
  // The stem is cut to 8 characters before the dot and a 3-letter extension are added, so a name
  // has at most 12 characters, the DOS 8.3 form.
  std::string file = UpperCase(Word(rng, 3).substr(0, 8)) + "." + ext[rng() % 5];
  char label[21];
  // Forty entries in a row share a label: i = 0 to 39 give DISK 0001, i = 40 gives DISK 0002 and i
  // = 9,999 gives 9,999 / 40 + 1 = DISK 0250. The label list is therefore full of equal keys.
  std::snprintf(label, sizeof label, "DISK %04d", i / 40 + 1);
  e.record.PackageName = PadTo(name, PackageNameWidth);
  e.record.FileName = PadTo(file, FileNameWidth);
  e.record.LabelName = PadTo(label, LabelNameWidth);
  e.record.Location = PadTo("\\" + UpperCase(Word(rng, 2)), LocationWidth);
  // This is a fresh draw, so the category need not agree with the extension of the file name. Only
  // five values occur, which makes it a key with very many duplicates.
  e.record.Categories[0] = PadTo(LowerCaseText(ext[rng() % 5]), CategoryWidth);
  e.record.Categories[1] = PadTo(Word(rng, 2), CategoryWidth);
  // Unused categories are still padded to the full field width, as the used ones are.
  for (std::size_t c = 2; c < CategoryCount; ++c) e.record.Categories[c] = PadTo("", CategoryWidth);
  FillStampAndTexts(rng, e);
  return e;
}

// The fixed seed gives each run of the program the same workload. Prefixes and removals are drawn
// after the entries from the same generator, so a different n changes them too. n must be at least
// RemoveTotal.
Workload MakeWorkload(int n) {
  std::mt19937 rng(1995);
  Workload w;
  for (int i = 0; i < n; ++i) w.entries.push_back(MakeEntry(rng, i));
  for (int i = 0; i < SeekTotal; ++i) {
    std::string p = Word(rng, 1 + int(rng() % 2));
    // Package names begin with a capital, so the prefix does too. A prefix is drawn independently
    // of the entries and need not match one.
    p[0] = UpperChar(p[0]);
    w.prefixes.push_back(p);
  }
  // Shuffling the numbers 0 to n - 1 and taking the front gives removals in random order without
  // repeats, so no entry is removed twice.
  std::vector<int> order(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  w.removals.assign(order.begin(), order.begin() + RemoveTotal);
  return w;
}

// Built at the first call and shared from then on. The benchmarks call this before they take their
// start time, so making the data is not part of a measured phase.
Workload& TheWorkload() {
  static Workload w = MakeWorkload(EntryTotal);
  return w;
}

std::string BenchRoot() { return BenchDir(); }

std::string MakeTempDir(const std::string& root, const char* tag) {
  return MakeDirUnder(root, std::string("disklore_bench_") + tag);
}

// Counts the regular files directly in the directory and does not descend into subdirectories.
int64_t DirBytes(const std::string& dir) {
  int64_t total = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.is_regular_file()) total += int64_t(f.file_size());
  return total;
}

// Figures gathered for the closing summary.
struct Figures {
  // The keys are a contract with PrintSummary: the bare phase name for the store, "sqlite " before
  // it for SQLite and "limit " before it for the append limit. A key spelled otherwise shows up as
  // 0 in the table.
  std::map<std::string, double> ms;  // phase -> milliseconds for one run of the phase
  std::map<std::string, double> value;
};
// Shared by all benchmarks. Writing a key again replaces the figure, so when the library runs a
// function several times to settle its iteration count, the last run is the one reported.
Figures& Results() {
  static Figures f;
  return f;
}

// The file operations of one phase, per change, from the counting wrappers.
struct IoMark {
  // The initialisers copy the running counters when the object is made, so making an IoMark marks
  // the start of a phase. Create it after the set-up work, or that work is counted as well.
  long syncs = SyncCalls, reads = ReadCalls, writes = WriteCalls, bytes = WrittenBytes;
  // Divides the growth since the mark by the number of changes: 20,000 syncs over 10,000 adds are
  // reported as 2.0. Call it directly after the phase, since later file operations would be
  // included; changes must not be zero.
  void Report(benchmark::State& state, const std::string& who, const std::string& what,
              double changes) const {
    double s = double(SyncCalls - syncs) / changes, r = double(ReadCalls - reads) / changes,
           w = double(WriteCalls - writes) / changes, b = double(WrittenBytes - bytes) / changes;
    state.counters["fsyncs_per_entry"] = s;
    state.counters["reads_per_entry"] = r;
    state.counters["writes_per_entry"] = w;
    state.counters["bytes_written_per_entry"] = b;
    Results().value[who + " fsyncs per " + what] = s;
    Results().value[who + " reads per " + what] = r;
    Results().value[who + " writes per " + what] = w;
    Results().value[who + " bytes written per " + what] = b;
  }
};

// ---- the store ------------------------------------------------------------------------------

struct StoreState {
  // The catalogue that BM_Store_Add makes and leaves open for the walk, seek, search and remove
  // benchmarks. ids runs parallel to the workload's entries, and ready is set only when the count
  // after the adds is right; the others skip with an error without it.
  std::string dir;
  std::vector<int32_t> ids;  // record number of each workload entry
  bool ready = false;
};
StoreState& Store() {
  static StoreState s;
  return s;
}

std::string SixFileBytesName(const char* when) { return std::string("store bytes ") + when; }

// Adds up the six catalogue files by name, so a journal or anything else in the directory is left
// out. A missing file makes file_size throw.
int64_t CatalogueBytes(const std::string& dir) {
  int64_t total = 0;
  for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                           "DISKLORE.DX3", "DISKLORE.DX4"})
    total += int64_t(std::filesystem::file_size(dir + "/" + name));
  return total;
}

// Makes an empty catalogue in a fresh directory and opens it as the current one. dir is set before
// the first check, so it may be changed even when the result is false. The state set here is
// global to the process, so one catalogue is in use at a time.
bool OpenNewCatalogue(const std::string& root, const char* tag, std::string& dir) {
  dir = MakeTempDir(root, tag);
  std::string message;
  if (dir.empty() || !CreateEmptyCatalogue(dir, message)) return false;
  InitDosLayer(dir);
  // The program sees a DOS path as its home, while the real directory was handed to InitDosLayer.
  Program.HomeDir = "C:\\";
  Program.EditorEnabled = false;
  SetMemoryBudget(DefaultMemoryBudget);
  // Emptied before the layers are opened, so a benchmark does not start with pages cached for the
  // catalogue of an earlier one.
  ClearPageCache();
  OpenCatalogueLayersOnce();
  return true;
}

// Goes through the global editor buffers. They are cleared first because only as many lines as the
// entry has are filled in: after a text of five lines, one of two would otherwise keep lines three
// to five. The new number is appended, so ids[i] belongs to the i-th entry added.
void AddOne(const Entry& e, std::vector<int32_t>& ids) {
  // A copy is handed to AddEntry, so the shared workload entry stays as it was for the benchmarks
  // that follow.
  PackageRecord r = e.record;
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  for (std::size_t k = 0; k < e.description.size(); ++k)
    Editors.Description.Lines[k] = FitLine(e.description[k]);
  for (std::size_t k = 0; k < e.hardware.size(); ++k)
    Editors.Hardware.Lines[k] = FitLine(e.hardware[k]);
  ids.push_back(AddEntry(r, Editors.Description, Editors.Hardware));
}

// Must run for one iteration only: s.ids is appended to and not cleared, so a second catalogue's
// numbers would land behind the first one's and the removals would pick the wrong records.
void BM_Store_Add(benchmark::State& state) {
  Workload& w = TheWorkload();
  StoreState& s = Store();
  for (auto _ : state) {
    if (!OpenNewCatalogue(BenchRoot(), "store", s.dir)) {
      state.SkipWithError("cannot make a catalogue");
      return;
    }
    IoMark mark;
    // A snapshot to subtract later, so that frames written while the catalogue was being made do
    // not count.
    JournalFigures journal = Catalogue().JournalStats;
    auto start = Clock::now();
    for (const Entry& e : w.entries) AddOne(e, s.ids);
    Results().ms["add"] = Since(start);
    mark.Report(state, "store", "add", double(w.entries.size()));
    // The mean size of a frame: bytes grown divided by frames grown, for example 8,000,000 /
    // 10,000 = 800. AppendLimit looks this figure up by its exact key.
    Results().value["store journal frame bytes per add"] =
        double(Catalogue().JournalStats.frameBytes - journal.frameBytes) /
        double(Catalogue().JournalStats.frames - journal.frames);
    Results().value["store checkpoints in the adds"] =
        double(Catalogue().JournalStats.checkpoints - journal.checkpoints);
  }
  s.ready = EntryCount() == EntryTotal;
  int64_t bytes = CatalogueBytes(s.dir);
  state.counters["bytes_on_disk"] = double(bytes);
  Results().value[SixFileBytesName("after adds")] = double(bytes);
}

// One full walk of each of the three lists, step by step as the list browser walks them.
void BM_Store_WalkLists(benchmark::State& state) {
  StoreState& s = Store();
  if (!s.ready) return state.SkipWithError("no catalogue");
  long steps = 0;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The three lists match the three SQLite scans: by package, by file key and by label key.
    for (uint8_t kind : {1, 2, 3}) {
      ListWalk walk{CatalogueList(kind), {}};
      int32_t r = 0;
      std::string key;
      ListStep(walk, ListFirst, r, key);
      // Starts at 1 because ListFirst has already delivered the first entry; 1 + 9,999 steps visit
      // all 10,000. The walk does not test for the end, so it relies on the count checked through
      // ready.
      for (int i = 1; i < EntryTotal; ++i) ListStep(walk, ListNext, r, key);
      benchmark::DoNotOptimize(r);
      steps += EntryTotal;
    }
    total += Since(start);
  }
  // The library chooses the number of iterations here, so the mean is stored, not the sum.
  Results().ms["walk"] = total / double(state.iterations());
  state.SetItemsProcessed(steps);
}

void BM_Store_PrefixSeeks(benchmark::State& state) {
  StoreState& s = Store();
  if (!s.ready) return state.SkipWithError("no catalogue");
  Workload& w = TheWorkload();
  // One walk serves all the seeks, so each starts from wherever the one before left the position.
  ListWalk walk{CatalogueList(1), {}};
  long n = 0;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (const std::string& p : w.prefixes) {
      int32_t r = 0;
      std::string key;
      PositionPrefix(walk, p, r, key);
      benchmark::DoNotOptimize(r);
    }
    n += SeekTotal;
    total += Since(start);
  }
  Results().ms["seek"] = total / double(state.iterations());
  state.SetItemsProcessed(n);
}

// The record search: every entry read with both texts and looked through.
void BM_Store_Search(benchmark::State& state) {
  StoreState& s = Store();
  if (!s.ready) return state.SkipWithError("no catalogue");
  Workload& w = TheWorkload();
  // Goes in file-name order, as the SQLite search does with its ORDER BY filekey.
  ListWalk walk{CatalogueList(2), {}};
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    int matches = 0;
    int32_t r = 0;
    std::string key;
    PackageRecord e;
    ListStep(walk, ListFirst, r, key);
    for (int i = 0; i < EntryTotal; ++i) {
      // Both texts are read into the shared editor buffers for each entry. The hardware text is
      // not searched, but reading it is part of the cost being compared.
      ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
      bool hit = LowerCaseText(e.PackageName).find(w.needle) != std::string::npos;
      // The last used line is counted from 1 and Lines from 0, hence k - 1 below. An empty
      // description gives 0 and the loop does not run.
      const int last = LastUsedLine(Editors.Description);
      for (int k = 1; k <= last && !hit; ++k)
        hit = Editors.Description.Lines[std::size_t(k - 1)].find(w.needle) != std::string::npos;
      matches += hit;
      // The step after the final entry is taken too, but its result is not used.
      ListStep(walk, ListNext, r, key);
    }
    state.counters["matches"] = matches;
    total += Since(start);
  }
  Results().ms["search"] = total / double(state.iterations());
}

// The last user of the shared catalogue: it closes the database and deletes the directory, so the
// reading benchmarks have to run before it, and it can run only once.
void BM_Store_Remove(benchmark::State& state) {
  StoreState& s = Store();
  if (!s.ready) return state.SkipWithError("no catalogue");
  Workload& w = TheWorkload();
  for (auto _ : state) {
    IoMark mark;
    JournalFigures journal = Catalogue().JournalStats;
    auto start = Clock::now();
    // Turns a workload position into the record number the store gave that entry.
    for (int i : w.removals) RemoveEntry(s.ids[std::size_t(i)]);
    Results().ms["remove"] = Since(start);
    mark.Report(state, "store", "remove", RemoveTotal);
    Results().value["store journal frame bytes per remove"] =
        double(Catalogue().JournalStats.frameBytes - journal.frameBytes) /
        double(Catalogue().JournalStats.frames - journal.frames);
  }
  CloseDatabase();
  int64_t bytes = CatalogueBytes(s.dir);
  state.counters["bytes_on_disk"] = double(bytes);
  Results().value[SixFileBytesName("after removes")] = double(bytes);
  std::filesystem::remove_all(s.dir);
}

// A catalogue of 100,000 entries built, walked in all three orders, closed and reopened, on
// tmpfs so that the durable writes cost nothing and the store's own work shows.
void BM_Store_Large(benchmark::State& state) {
  std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : BenchRoot();
  // The large catalogue has its own seed and makes each entry just before adding it, so the build
  // time includes generating the data.
  std::mt19937 rng(7);
  for (auto _ : state) {
    std::string dir;
    if (!OpenNewCatalogue(root, "large", dir))
      return state.SkipWithError("cannot make a catalogue");
    std::vector<int32_t> ids;
    auto start = Clock::now();
    for (int i = 0; i < LargeTotal; ++i) AddOne(MakeEntry(rng, i), ids);
    double build = Since(start);
    start = Clock::now();
    long visited = 0;
    for (uint8_t kind : {1, 2, 3}) {
      ListWalk walk{CatalogueList(kind), {}};
      int32_t r = 0;
      std::string key;
      ListStep(walk, ListFirst, r, key);
      // The lists are circular, so coming back to this record number marks the end of a full
      // round.
      int32_t first = r;
      // Counts the step back to the first entry, so a full round of 100,000 entries adds 100,000.
      // visited runs on over all three lists, 300,000 in a normal run, and the bound of 400,000
      // ends the loop should a list not lead back to its start.
      do {
        ListStep(walk, ListNext, r, key);
        ++visited;
      } while (r != first && visited < 4L * LargeTotal);
    }
    double walk = Since(start);
    CloseDatabase();
    // Without this the reopening could be served from pages already in memory instead of from the
    // files.
    ClearPageCache();
    start = Clock::now();
    int32_t current = 0;
    OpenDatabase(current, TagListCompanion());
    double reopen = Since(start);
    state.counters["entries_after_reopen"] = EntryCount();
    state.counters["steps_walked"] = double(visited);
    state.counters["build_s"] = build / 1000;
    state.counters["walk_ms"] = walk;
    state.counters["reopen_ms"] = reopen;
    state.counters["bytes_on_disk"] = double(CatalogueBytes(dir));
    Results().value["large entries after reopen"] = EntryCount();
    Results().value["large build s"] = build / 1000;
    Results().value["large walk ms (3 lists)"] = walk;
    Results().value["large bytes"] = double(CatalogueBytes(dir));
    CloseDatabase();
    std::filesystem::remove_all(dir);
  }
}

// The physical limit of a durable change: the bytes of one journal frame of the store,
// appended to a file and made durable with one fdatasync, once for every change.
void AppendLimit(benchmark::State& state, const std::string& what, int count) {
  // A missing key reads as 0, which the check below turns into a skip. The store's add or remove
  // benchmark must therefore have run earlier in the same process.
  double frameBytes = Results().value["store journal frame bytes per " + what];
  if (frameBytes <= 0) return state.SkipWithError("the store's run gave no frame size");
  std::string dir = MakeTempDir(BenchRoot(), "append");
  int fd = open((dir + "/append.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The mean is cut to whole bytes, so 812.6 becomes a block of 812. The content does not matter,
  // only the amount written.
  std::vector<char> bytes(std::size_t(frameBytes), 'x');
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      // A short write would make the figure meaningless, so the run stops. A failed open ends here
      // as well, since writing to descriptor -1 returns -1.
      if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
      fdatasync(fd);
    }
    Results().ms["limit " + what] = Since(start);
  }
  close(fd);
  std::filesystem::remove_all(dir);
}
void BM_AppendLimit_Add(benchmark::State& state) { AppendLimit(state, "add", EntryTotal); }
void BM_AppendLimit_Remove(benchmark::State& state) { AppendLimit(state, "remove", RemoveTotal); }

// A journal filled to the checkpoint size the program uses (2 MiB): the start-up that
// replays it after a crash, a start-up with no journal to replay, and the checkpoint.
void BM_Store_CheckpointAndStartup(benchmark::State& state) {
  Workload& w = TheWorkload();
  // Taken from the default settings, so the journal here grows to the size at which the program
  // itself would checkpoint.
  const int64_t full = JournalTuning{}.checkpointBytes;
  for (auto _ : state) {
    std::string dir;
    if (!OpenNewCatalogue(BenchRoot(), "checkpoint", dir))
      return state.SkipWithError("cannot make a catalogue");
    StoreWide.JournalSettings.checkpointBytes = int64_t(1) << 40;  // none while the journal fills
    std::vector<int32_t> ids;
    std::size_t next = 0;
    // Adds whole entries until the frames have grown by the checkpoint size less the journal
    // header, so the last add may go a little beyond it. The result is the number of adds. next is
    // shared by both calls and wraps around, so the second fill goes on where the first stopped
    // and entries may be reused.
    auto fill = [&] {
      int64_t start = Catalogue().JournalStats.frameBytes;
      int frames = 0;
      while (Catalogue().JournalStats.frameBytes - start < full - JournalHeaderSize) {
        AddOne(w.entries[next++ % w.entries.size()], ids);
        ++frames;
      }
      return frames;
    };
    int frames = fill();
    // The run ends without closing: the next start replays the journal and checkpoints.
    auto start = Clock::now();
    OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
    double replay = Since(start);
    // Read before the database is closed and opened again, so that it belongs to the replaying
    // start.
    double replayed = double(Catalogue().JournalStats.replayedFrames);
    // An orderly close, so the start timed next finds no journal to replay.
    CloseDatabase();
    start = Clock::now();
    OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
    double plain = Since(start);
    // The start-up has used up the first journal, so a second one is filled for the checkpoint to
    // work on. It has to stay outside the timed part.
    fill();
    long syncs = SyncCalls;
    start = Clock::now();
    CheckpointJournal();
    double checkpoint = Since(start);
    double checkpointSyncs = double(SyncCalls - syncs);
    // The settings are global. Left as they were, the large benchmark that runs later would build
    // its catalogue without any checkpoint.
    StoreWide.JournalSettings = JournalTuning{};
    CloseDatabase();
    std::filesystem::remove_all(dir);
    state.counters["frames_in_full_journal"] = frames;
    state.counters["startup_replay_ms"] = replay;
    state.counters["startup_plain_ms"] = plain;
    state.counters["checkpoint_ms"] = checkpoint;
    Results().value["full journal: frames"] = frames;
    Results().value["full journal: frames replayed at start-up"] = replayed;
    Results().value["full journal: start-up ms (replay)"] = replay;
    Results().value["no journal: start-up ms"] = plain;
    Results().value["checkpoint of a full journal ms"] = checkpoint;
    Results().value["checkpoint of a full journal fsyncs"] = checkpointSyncs;
  }
}

// Benchmarks run in the order they are registered, and that order matters: the add makes the
// catalogue, the readers use it, the remove deletes it, and each append limit needs the frame size
// from the store run before it. A filter that leaves out the add makes the dependent ones skip
// with an error. Iterations(1) is needed where a phase changes the data.
BENCHMARK(BM_Store_Add)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLimit_Add)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef DISKLORE_HAVE_SQLITE
// ---- SQLite with the same data -------------------------------------------------------------

struct SqlState {
  // The SQLite counterpart of StoreState: the add benchmark opens db and leaves it open for the
  // readers, and the remove benchmark closes it and deletes the directory.
  std::string dir;
  sqlite3* db = nullptr;
  bool ready = false;
};
SqlState& Sql() {
  static SqlState s;
  return s;
}

// Takes the whole directory, so a write-ahead log or shared-memory file beside the database counts
// too.
int64_t SqlBytes(const std::string& dir) { return DirBytes(dir); }

void BM_Sqlite_Add(benchmark::State& state) {
  Workload& w = TheWorkload();
  SqlState& s = Sql();
  for (auto _ : state) {
    s.dir = MakeTempDir(BenchRoot(), "sqlite");
    if (s.dir.empty() || sqlite3_open((s.dir + "/catalogue.db").c_str(), &s.db) != SQLITE_OK)
      return state.SkipWithError("cannot open sqlite");
    // Durable commits: write-ahead log synced at every commit.
    CreateDurableCatalogue(s.db);
    // Prepared once and before the clock starts, so compiling the SQL is not charged to the adds.
    EntryInserts inserts = PrepareEntryInserts(s.db);
    IoMark mark;
    auto start = Clock::now();
    // Joining the text lines into one stored value is inside the timed loop, just as filling the
    // editor buffers is for the store.
    for (const Entry& e : w.entries)
      AddDurableEntry(s.db, inserts, e.record, EncodedText(e.description), EncodedText(e.hardware));
    Results().ms["sqlite add"] = Since(start);
    mark.Report(state, "sqlite", "add", double(w.entries.size()));
    FinalizeEntryInserts(inserts);
  }
  // Moves the log's content into the database file and cuts the log to zero length, so the size
  // below does not count the same pages twice. It is outside the timing.
  Exec(s.db, "PRAGMA wal_checkpoint(TRUNCATE)");
  s.ready = true;
  int64_t bytes = SqlBytes(s.dir);
  state.counters["bytes_on_disk"] = double(bytes);
  Results().value["sqlite bytes after adds"] = double(bytes);
}

// Each list in order: the cheapest way SQLite offers, one ordered scan per list.
void BM_Sqlite_WalkLists(benchmark::State& state) {
  SqlState& s = Sql();
  if (!s.ready) return state.SkipWithError("no database");
  // The id settles the order among equal keys, of which the label scan has many.
  const char* scans[] = {"SELECT id, package FROM entries ORDER BY package, id",
                         "SELECT id, filekey FROM entries ORDER BY filekey, id",
                         "SELECT id, labelkey FROM entries ORDER BY labelkey, id"};
  long steps = 0;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (const char* sql : scans) {
      sqlite3_stmt* st = Prepare(s.db, sql);
      while (sqlite3_step(st) == SQLITE_ROW) {
        // The columns are fetched although nothing uses them, so that each step delivers number
        // and key as a step in the store's list does.
        benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        ++steps;
      }
      sqlite3_finalize(st);
    }
    total += Since(start);
  }
  Results().ms["sqlite walk"] = total / double(state.iterations());
  state.SetItemsProcessed(steps);
}

void BM_Sqlite_PrefixSeeks(benchmark::State& state) {
  SqlState& s = Sql();
  if (!s.ready) return state.SkipWithError("no database");
  Workload& w = TheWorkload();
  // Finds the first package at or after the prefix, whether or not it begins with it; with no name
  // under the prefix, the next higher one is the answer.
  sqlite3_stmt* st = Prepare(s.db,
                             "SELECT id, package FROM entries WHERE package >= ?"
                             " ORDER BY package, id LIMIT 1");
  sqlite3_stmt* first =
      Prepare(s.db, "SELECT id, package FROM entries ORDER BY package, id LIMIT 1");
  long n = 0;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (const std::string& p : w.prefixes) {
      BindText(st, 1, p);
      if (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
      } else {  // beyond the last: wrap to the first, as the store's lists do
        sqlite3_step(first);
        benchmark::DoNotOptimize(sqlite3_column_int(first, 0));
        sqlite3_reset(first);
      }
      // A statement that has been stepped must be reset before it can be bound again, so this is
      // needed on both branches.
      sqlite3_reset(st);
    }
    n += SeekTotal;
    total += Since(start);
  }
  Results().ms["sqlite seek"] = total / double(state.iterations());
  sqlite3_finalize(st);
  sqlite3_finalize(first);
  state.SetItemsProcessed(n);
}

void BM_Sqlite_Search(benchmark::State& state) {
  SqlState& s = Sql();
  if (!s.ready) return state.SkipWithError("no database");
  Workload& w = TheWorkload();
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // Compiled anew in each iteration and inside the timing, a small cost beside reading all the
    // rows.
    sqlite3_stmt* st = Prepare(s.db,
                               "SELECT package, file, label, location, cat1, cat2, cat3, cat4,"
                               " cat5, cat6, stamp, description, hardware FROM entries"
                               " ORDER BY filekey, id");
    int matches = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The pointers SQLite returns hold only until the next step, so the text is copied. The
      // columns must not be NULL, since a string cannot be built from a null pointer.
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      std::string description = reinterpret_cast<const char*>(sqlite3_column_text(st, 11));
      std::string hardware = reinterpret_cast<const char*>(sqlite3_column_text(st, 12));
      // Keeps the read of the hardware text, which is not searched, so that both engines fetch the
      // same data.
      benchmark::DoNotOptimize(hardware);
      // The whole condition is added as 0 or 1, so an entry matching in both name and description
      // counts once.
      matches += LowerCaseText(name).find(w.needle) != std::string::npos ||
                 description.find(w.needle) != std::string::npos;
    }
    sqlite3_finalize(st);
    state.counters["matches"] = matches;
    total += Since(start);
  }
  Results().ms["sqlite search"] = total / double(state.iterations());
}

void BM_Sqlite_Remove(benchmark::State& state) {
  SqlState& s = Sql();
  if (!s.ready) return state.SkipWithError("no database");
  Workload& w = TheWorkload();
  sqlite3_stmt* del = Prepare(s.db, "DELETE FROM entries WHERE id = ?");
  for (auto _ : state) {
    IoMark mark;
    auto start = Clock::now();
    for (int i : w.removals) {
      // A transaction for each removal, so that each is made durable on its own as in the store.
      // One transaction around the loop would measure something else.
      Exec(s.db, "BEGIN");
      // Rows are numbered from 1 in the order they were added, so workload entry 0 is id 1 and
      // entry 9,999 is id 10,000.
      sqlite3_bind_int(del, 1, i + 1);
      sqlite3_step(del);
      sqlite3_reset(del);
      Exec(s.db, "COMMIT");
    }
    Results().ms["sqlite remove"] = Since(start);
    mark.Report(state, "sqlite", "remove", RemoveTotal);
  }
  // Statements have to be finalized before sqlite3_close, which otherwise refuses with SQLITE_BUSY
  // and leaves the connection open.
  sqlite3_finalize(del);
  Exec(s.db, "PRAGMA wal_checkpoint(TRUNCATE)");
  int64_t bytes = SqlBytes(s.dir);
  state.counters["bytes_on_disk"] = double(bytes);
  Results().value["sqlite bytes after removes"] = double(bytes);
  sqlite3_close(s.db);
  std::filesystem::remove_all(s.dir);
}

BENCHMARK(BM_Sqlite_Add)->Iterations(1)->Unit(benchmark::kMillisecond);

// The durable adds and removes again, the store and SQLite taking turns every few hundred
// changes, so that what else the shared disk is doing falls on both alike.
void BM_Interleaved_AddRemove(benchmark::State& state) {
  Workload& w = TheWorkload();
  // The adds take 10,000 / 250 = 40 turns each and the removes 1,000 / 50 = 20. Smaller chunks
  // spread disturbances more evenly but read the clock more often.
  constexpr std::size_t AddChunk = 250, RemoveChunk = 50;
  for (auto _ : state) {
    std::string dir;
    if (!OpenNewCatalogue(BenchRoot(), "turns", dir)) return state.SkipWithError("no catalogue");
    std::string sqlDir = MakeTempDir(BenchRoot(), "turns_sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open((sqlDir + "/catalogue.db").c_str(), &db) != SQLITE_OK)
      return state.SkipWithError("cannot open sqlite");
    CreateDurableCatalogue(db);
    EntryInserts inserts = PrepareEntryInserts(db);
    sqlite3_stmt* del = Prepare(db, "DELETE FROM entries WHERE id = ?");
    // Numbers of this benchmark's own catalogue; those in Store() belong to another one and must
    // not be used here.
    std::vector<int32_t> ids;
    double storeAdd = 0, sqlAdd = 0, storeRemove = 0, sqlRemove = 0;
    for (std::size_t at = 0; at < w.entries.size(); at += AddChunk) {
      // Cuts the last chunk short when the total is not a multiple of the chunk size.
      std::size_t end = std::min(at + AddChunk, w.entries.size());
      auto start = Clock::now();
      for (std::size_t i = at; i < end; ++i) AddOne(w.entries[i], ids);
      storeAdd += Since(start);
      start = Clock::now();
      for (std::size_t i = at; i < end; ++i) {
        const Entry& e = w.entries[i];
        AddDurableEntry(db, inserts, e.record, EncodedText(e.description), EncodedText(e.hardware));
      }
      sqlAdd += Since(start);
    }
    for (std::size_t at = 0; at < w.removals.size(); at += RemoveChunk) {
      std::size_t end = std::min(at + RemoveChunk, w.removals.size());
      auto start = Clock::now();
      for (std::size_t i = at; i < end; ++i) RemoveEntry(ids[std::size_t(w.removals[i])]);
      storeRemove += Since(start);
      start = Clock::now();
      for (std::size_t i = at; i < end; ++i) {
        Exec(db, "BEGIN");
        sqlite3_bind_int(del, 1, w.removals[i] + 1);
        sqlite3_step(del);
        sqlite3_reset(del);
        Exec(db, "COMMIT");
      }
      sqlRemove += Since(start);
    }
    FinalizeEntryInserts(inserts);
    sqlite3_finalize(del);
    sqlite3_close(db);
    CloseDatabase();
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(sqlDir);
    // With "sqlite " in front, the same phase names give the keys PrintSummary looks for.
    Results().ms["add (turns)"] = storeAdd;
    Results().ms["sqlite add (turns)"] = sqlAdd;
    Results().ms["remove (turns)"] = storeRemove;
    Results().ms["sqlite remove (turns)"] = sqlRemove;
    // SQLite's time over the store's, so 2.0 means the store took half as long.
    state.counters["add_ratio"] = sqlAdd / storeAdd;
    state.counters["remove_ratio"] = sqlRemove / storeRemove;
  }
}
#endif

// The readers change nothing in the data, so the library may repeat them as often as it likes.
// Each store benchmark is followed by its SQLite counterpart, which keeps the two measurements
// close in time.
BENCHMARK(BM_Store_WalkLists)->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
BENCHMARK(BM_Sqlite_WalkLists)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Store_PrefixSeeks)->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
BENCHMARK(BM_Sqlite_PrefixSeeks)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Store_Search)->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
BENCHMARK(BM_Sqlite_Search)->Unit(benchmark::kMillisecond);
#endif
// Registered after all the readers, since it deletes what they read.
BENCHMARK(BM_Store_Remove)->Iterations(1)->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
BENCHMARK(BM_Sqlite_Remove)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
// Comes after the store's removes because it needs their frame size.
BENCHMARK(BM_AppendLimit_Remove)->Iterations(1)->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
BENCHMARK(BM_Interleaved_AddRemove)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Store_CheckpointAndStartup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_Large)->Iterations(1)->Unit(benchmark::kSecond);

// Phases that did not run print as 0: count is asked first so that looking up a missing key does
// not insert it, and a ratio with nothing to divide by is shown as 0. For store 200 ms and SQLite
// 500 ms the ratio is 2.50.
void PrintSummary() {
  Figures& f = Results();
  std::printf(
      "\nSummary (milliseconds for one run of each phase, averaged over the benchmark's"
      " iterations; ratio = SQLite / store)\n");
  for (const char* phase :
       {"add", "walk", "seek", "search", "remove", "add (turns)", "remove (turns)"}) {
    double store = f.ms.count(phase) ? f.ms[phase] : 0;
    std::string other = std::string("sqlite ") + phase;
    double sql = f.ms.count(other) ? f.ms[other] : 0;
    std::printf("  %-14s store %10.1f   sqlite %10.1f   ratio %6.2f\n", phase, store, sql,
                store > 0 ? sql / store : 0.0);
  }
  // Here the store's time is on top: 300 ms against 200 ms for the bare appends gives 1.50, the
  // factor by which the store exceeds one write and one sync per change.
  for (const char* phase : {"add", "remove"}) {
    std::string limit = std::string("limit ") + phase;
    double store = f.ms.count(phase) ? f.ms[phase] : 0;
    double append = f.ms.count(limit) ? f.ms[limit] : 0;
    std::printf("  %-14s store %10.1f   1-sync append %10.1f   store / append %6.2f\n", phase,
                store, append, append > 0 ? store / append : 0.0);
  }
  // The map is ordered by key, so figures sharing a prefix such as "store" or "sqlite" come out
  // together.
  for (const auto& [name, v] : f.value) std::printf("  %-44s %14.2f\n", name.c_str(), v);
}

}  // namespace

// The summary is printed after all the benchmarks because it compares figures from different ones.
// An argument the library does not know ends the program with 1 before anything runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
