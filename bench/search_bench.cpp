// The record search and the duplicate file search on catalogues of 100,000 and 1,000,000
// entries with texts, side by side with SQLite holding the same data (an entries table with
// the same fields and texts, indexed by package name and by file key).
//
// Record search: by Description text and by package name, a common and a rare criterion
// each. The store runs the search the program runs (the scan of DISKLORE.DB1/DB2 into a
// Search List of 1000 slots, then the key texts of the entries kept); SQLite answers the same
// question, the first 1000 matches in package order with their file keys:
//   SELECT id, filekey FROM entries WHERE <column> LIKE '%x%' ORDER BY package, id LIMIT 1000
// and the plain query for every match, a scan of the whole table:
//   SELECT id, filekey FROM entries WHERE <column> LIKE '%x%'  At 100,000 entries the walk of
// the package list (every entry read with its texts) is timed too.
// Duplicate search: the program's search through the scripted screen; SQLite with
//   SELECT ... GROUP BY file HAVING count(*) > 1.
// Everything lives on tmpfs (/dev/shm when present). File reads are counted by wrapping
// pread, for the store and SQLite alike.
#include <benchmark/benchmark.h>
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

#include "bench_support.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/search_match.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "screen/window_stack.h"
#include "search/duplicate_search.h"
#include "store/catalogue_init.h"
#include "store/entry_scan.h"
#include "store/package_store.h"
#include "store/page_cache.h"
#include "store/record_file.h"

#ifdef DISKLORE_HAVE_SQLITE
#include <sqlite3.h>
#endif

// The positioned reads are counted (and the syncs and writes, which these figures leave out).
#include "fsync_counter.h"

namespace {

using namespace disklore;
using namespace disklore::bench;

constexpr std::size_t ListSlots = 1000;
constexpr int DuplicatePairs = 200;  // file names catalogued twice, whatever the size

std::string Base36(int v) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
    v /= 36;
  } while (v > 0);
  return s;
}

using Entry = BenchEntry;

// Names of a few words, unique file names but for DuplicatePairs repeated ones, one to four
// Description lines (about one line in twenty holds "network"), a Hardware line for half.
Entry MakeEntry(std::mt19937& rng, int i, int total) {
  Entry e;
  std::string name = Word(rng, 2 + int(rng() % 2)) + " " + Word(rng, 2);
  name[0] = UpperChar(name[0]);
  const int every = std::max(total / DuplicatePairs, 2);
  const int fileNumber = (i % every == every - 1) ? i - every / 2 : i;
  std::string file = "F" + Base36(fileNumber) + ".EXE";
  char label[21];
  std::snprintf(label, sizeof label, "DISK %05d", i / 40 + 1);
  e.record.PackageName = PadTo(name, PackageNameWidth);
  e.record.FileName = PadTo(file, FileNameWidth);
  e.record.LabelName = PadTo(label, LabelNameWidth);
  e.record.Location = PadTo("\\" + UpperCase(Word(rng, 2)), LocationWidth);
  e.record.Categories[0] = PadTo(Word(rng, 1), CategoryWidth);
  for (std::size_t c = 1; c < CategoryCount; ++c) e.record.Categories[c] = PadTo("", CategoryWidth);
  FillStampAndTexts(rng, e);
  return e;
}

std::string Root() { return std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp"; }

std::string MakeTempDir(const char* tag) {
  return MakeDirUnder(Root(), std::string("disklore_bench_search_") + tag);
}

struct Figures {
  std::map<std::string, double> value;
};
Figures& Results() {
  static Figures f;
  return f;
}
std::string Key(int n, const std::string& what) { return (n >= 1000000 ? "1M " : "100k ") + what; }

// ---- the catalogues ---------------------------------------------------------------------

struct BenchCatalogue {
  int size = 0;
  std::string storeDir, sqlDir;
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3* db = nullptr;
#endif
};
BenchCatalogue& Current() {
  static BenchCatalogue c;
  return c;
}

#ifdef DISKLORE_HAVE_SQLITE
#endif

void DropCurrent() {
  BenchCatalogue& c = Current();
  if (c.size == 0) return;
  CloseDatabase();
  std::filesystem::remove_all(c.storeDir);
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3_close(c.db);
  c.db = nullptr;
  std::filesystem::remove_all(c.sqlDir);
#endif
  c.size = 0;
}

bool Build(int n) {
  BenchCatalogue& c = Current();
  if (c.size == n) return true;
  DropCurrent();
  c.storeDir = MakeTempDir("store");
  std::string message;
  if (c.storeDir.empty() || !CreateEmptyCatalogue(c.storeDir, message)) return false;
  InitDosLayer(c.storeDir);
  Program.HomeDir = "C:\\";
  Program.EditorEnabled = false;
  Program.MessageDelay = 0;
  SetMemoryBudget(DefaultMemoryBudget);
  ClearPageCache();
  OpenCatalogueLayersOnce();

#ifdef DISKLORE_HAVE_SQLITE
  c.sqlDir = MakeTempDir("sqlite");
  if (sqlite3_open((c.sqlDir + "/catalogue.db").c_str(), &c.db) != SQLITE_OK) return false;
  Exec(c.db,
       "CREATE TABLE entries(id INTEGER PRIMARY KEY, package TEXT, file TEXT, label TEXT,"
       " location TEXT, cat1 TEXT, cat2 TEXT, cat3 TEXT, cat4 TEXT, cat5 TEXT, cat6 TEXT,"
       " stamp INTEGER, filekey TEXT, labelkey TEXT, description TEXT, hardware TEXT)");
  Exec(c.db, "CREATE INDEX by_package ON entries(package, id)");
  Exec(c.db, "CREATE INDEX by_file ON entries(filekey, id)");
  Exec(c.db, "BEGIN");
  sqlite3_stmt* ins = Prepare(c.db,
                              "INSERT INTO entries(id, package, file, label, location, cat1,"
                              " cat2, cat3, cat4, cat5, cat6, stamp, filekey, labelkey,"
                              " description, hardware) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
#endif
  std::mt19937 rng(1995);
  auto start = Clock::now();
  double storeMs = 0;
  for (int i = 0; i < n; ++i) {
    Entry e = MakeEntry(rng, i, n);
    auto t = Clock::now();
    PackageRecord r = e.record;
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    for (std::size_t k = 0; k < e.description.size(); ++k)
      Editors.Description.Lines[k] = FitLine(e.description[k]);
    for (std::size_t k = 0; k < e.hardware.size(); ++k)
      Editors.Hardware.Lines[k] = FitLine(e.hardware[k]);
    int32_t id = AddEntry(r, Editors.Description, Editors.Hardware);
    storeMs += Since(t);
#ifdef DISKLORE_HAVE_SQLITE
    const PackageRecord& p = e.record;
    sqlite3_bind_int(ins, 1, id);
    BindText(ins, 2, r.PackageName);
    BindText(ins, 3, p.FileName);
    BindText(ins, 4, p.LabelName);
    BindText(ins, 5, p.Location);
    for (int k = 0; k < 6; ++k) BindText(ins, 6 + k, p.Categories[std::size_t(k)]);
    sqlite3_bind_int(ins, 12, p.Stamp);
    BindText(ins, 13, FileKey(r));
    BindText(ins, 14, LabelKey(r));
    BindText(ins, 15, EncodedText(e.description));
    BindText(ins, 16, EncodedText(e.hardware));
    sqlite3_step(ins);
    sqlite3_reset(ins);
#endif
  }
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3_finalize(ins);
  Exec(c.db, "COMMIT");
#endif
  Results().value[Key(n, "build s (store adds)")] = storeMs / 1000;
  Results().value[Key(n, "build s (both)")] = Since(start) / 1000;
  c.size = n;
  return true;
}

// ---- the searches ------------------------------------------------------------------------

struct Criterion {
  const char* name;
  uint8_t item;
  const char* text;
  const char* column;  // SQLite
};
const Criterion Criteria[] = {
    {"description common", SearchByDescription, "network", "description"},
    {"description rare", SearchByDescription, "qqq", "description"},
    {"package common", SearchByPackageName, "zip", "package"},
    {"package rare", SearchByPackageName, "qqq", "package"},
};

std::string Typed(const std::string& text) {
  std::string s = PadTo(text, 16);
  for (char& ch : s)
    if (ch == ' ') ch = MiddleDot;
  return s;
}

// The program's search without its screen: the scan, then the Search List filled with the
// key texts of the entries kept.
int StoreSearch(const Criterion& c, int32_t& searched) {
  SearchRequest request = MakeSearchRequest(c.item, Typed(c.text));
  PackageListSearch found = ScanPackageList(request, ListSlots, Editors.Description.Capacity,
                                            Editors.Hardware.Capacity, nullptr);
  ClearSearchList();
  for (int32_t r : found.Records) {
    PackageRecord record = ReadEntryRecord(r, true);
    SearchListAppend(r, ListKey(record, CatalogueList::FileNames));
  }
  searched = found.Searched;
  return int(found.Records.size());
}

void BM_StoreSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  const Criterion& c = Criteria[state.range(1)];
  if (!Build(n)) return state.SkipWithError("cannot build");
  double total = 0;
  long reads = 0;
  int kept = 0;
  int32_t searched = 0;
  for (auto _ : state) {
    long before = ReadCalls;
    auto start = Clock::now();
    kept = StoreSearch(c, searched);
    total += Since(start);
    reads += ReadCalls - before;
  }
  double ms = total / double(state.iterations());
  state.counters["kept"] = kept;
  state.counters["searched"] = searched;
  state.counters["reads"] = double(reads) / double(state.iterations());
  Results().value[Key(n, std::string(c.name) + " store ms")] = ms;
  Results().value[Key(n, std::string(c.name) + " store reads")] =
      double(reads) / double(state.iterations());
  Results().value[Key(n, std::string(c.name) + " kept")] = kept;
}

// The walk the scan replaces: every entry through the package list with its texts.
void BM_StoreWalk(benchmark::State& state) {
  const int n = int(state.range(0));
  const Criterion& c = Criteria[state.range(1)];
  if (!Build(n)) return state.SkipWithError("cannot build");
  SearchRequest request = MakeSearchRequest(c.item, Typed(c.text));
  double total = 0;
  long reads = 0;
  for (auto _ : state) {
    long before = ReadCalls;
    auto start = Clock::now();
    PackageListSearch found =
        WalkPackageList(request, ListSlots, Editors.Description, Editors.Hardware, nullptr);
    benchmark::DoNotOptimize(found.Records.data());
    total += Since(start);
    reads += ReadCalls - before;
    state.counters["searched"] = found.Searched;
  }
  double ms = total / double(state.iterations());
  Results().value[Key(n, std::string(c.name) + " walk ms")] = ms;
  Results().value[Key(n, std::string(c.name) + " walk reads")] =
      double(reads) / double(state.iterations());
}

#ifdef DISKLORE_HAVE_SQLITE
void BM_SqliteSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  const Criterion& c = Criteria[state.range(1)];
  if (!Build(n)) return state.SkipWithError("cannot build");
  sqlite3* db = Current().db;
  std::string sql = std::string("SELECT id, filekey FROM entries WHERE ") + c.column +
                    " LIKE ?1 ORDER BY package, id LIMIT " + std::to_string(ListSlots);
  std::string count = std::string("SELECT id, filekey FROM entries WHERE ") + c.column + " LIKE ?1";
  sqlite3_stmt* st = Prepare(db, sql.c_str());
  sqlite3_stmt* all = Prepare(db, count.c_str());
  const std::string pattern = std::string("%") + c.text + "%";
  double total = 0, totalAll = 0;
  long reads = 0;
  int kept = 0;
  for (auto _ : state) {
    long before = ReadCalls;
    auto start = Clock::now();
    BindText(st, 1, pattern);
    kept = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      ++kept;
    }
    sqlite3_reset(st);
    total += Since(start);
    reads += ReadCalls - before;
    start = Clock::now();
    BindText(all, 1, pattern);
    int every = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(all, 1));
      ++every;
    }
    sqlite3_reset(all);
    state.counters["all"] = every;
    totalAll += Since(start);
  }
  sqlite3_finalize(st);
  sqlite3_finalize(all);
  const double it = double(state.iterations());
  state.counters["kept"] = kept;
  Results().value[Key(n, std::string(c.name) + " sqlite ms")] = total / it;
  Results().value[Key(n, std::string(c.name) + " sqlite reads")] = double(reads) / it;
  Results().value[Key(n, std::string(c.name) + " sqlite all ms")] = totalAll / it;
}
#endif

// The duplicate search as the program runs it, through the scripted screen.
void BM_StoreDuplicates(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!Build(n)) return state.SkipWithError("cannot build");
  double total = 0;
  long reads = 0;
  for (auto _ : state) {
    ScriptedBackend backend;
    // The key that closes the result window comes after the search has looked for keys.
    backend.Wait(1000000).Key(13);
    ClearPageCache();
    long before = ReadCalls;
    auto start = Clock::now();
    FindDuplicateFiles();
    total += Since(start);
    reads += ReadCalls - before;
    state.counters["taken"] = Slist.SearchListCount;
  }
  const double it = double(state.iterations());
  Results().value[Key(n, "duplicates store ms")] = total / it;
  Results().value[Key(n, "duplicates store reads")] = double(reads) / it;
  Results().value[Key(n, "duplicates taken")] = Slist.SearchListCount;
}

#ifdef DISKLORE_HAVE_SQLITE
void BM_SqliteDuplicates(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!Build(n)) return state.SkipWithError("cannot build");
  sqlite3_stmt* st = Prepare(Current().db,
                             "SELECT e.id, e.filekey FROM entries e JOIN (SELECT file FROM"
                             " entries GROUP BY file HAVING count(*) > 1) d ON e.file = d.file"
                             " ORDER BY e.filekey, e.id");
  double total = 0;
  long reads = 0;
  int taken = 0;
  for (auto _ : state) {
    long before = ReadCalls;
    auto start = Clock::now();
    taken = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      ++taken;
    }
    sqlite3_reset(st);
    total += Since(start);
    reads += ReadCalls - before;
  }
  sqlite3_finalize(st);
  const double it = double(state.iterations());
  state.counters["taken"] = taken;
  Results().value[Key(n, "duplicates sqlite ms")] = total / it;
  Results().value[Key(n, "duplicates sqlite reads")] = double(reads) / it;
}
#endif

void Register(int n) {
  for (int c = 0; c < int(std::size(Criteria)); ++c) {
    benchmark::RegisterBenchmark("StoreSearch", BM_StoreSearch)
        ->Args({n, c})
        ->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
    benchmark::RegisterBenchmark("SqliteSearch", BM_SqliteSearch)
        ->Args({n, c})
        ->Unit(benchmark::kMillisecond);
#endif
  }
  if (n <= 100000) {
    benchmark::RegisterBenchmark("StoreWalk", BM_StoreWalk)
        ->Args({n, 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("StoreDuplicates", BM_StoreDuplicates)
      ->Args({n})
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
#ifdef DISKLORE_HAVE_SQLITE
  benchmark::RegisterBenchmark("SqliteDuplicates", BM_SqliteDuplicates)
      ->Args({n})
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
#endif
}

void PrintSummary() {
  Figures& f = Results();
  std::printf(
      "\nSummary (ms per search; ratio = SQLite / store, >= 1 means the store is as fast)\n"
      "  sqlite: the first 1000 matches in package order (ORDER BY package, id LIMIT 1000);\n"
      "  sqlite all: every match (WHERE column LIKE '%%x%%', a scan of the whole table)\n");
  for (const char* size : {"100k ", "1M "}) {
    for (const Criterion& c : Criteria) {
      std::string base = std::string(size) + c.name;
      if (!f.value.count(base + " store ms")) continue;
      double store = f.value[base + " store ms"];
      double sql = f.value.count(base + " sqlite ms") ? f.value[base + " sqlite ms"] : 0;
      double all = f.value.count(base + " sqlite all ms") ? f.value[base + " sqlite all ms"] : 0;
      std::printf(
          "  %-26s store %8.2f  sqlite %8.2f  ratio %5.2f   sqlite all %8.2f  ratio %5.2f\n",
          base.c_str(), store, sql, store > 0 ? sql / store : 0.0, all,
          store > 0 ? all / store : 0.0);
    }
    std::string d = std::string(size) + "duplicates";
    if (f.value.count(d + " store ms")) {
      double store = f.value[d + " store ms"];
      double sql = f.value.count(d + " sqlite ms") ? f.value[d + " sqlite ms"] : 0;
      std::printf("  %-26s store %8.2f  sqlite %8.2f  ratio %5.2f\n", d.c_str(), store, sql,
                  store > 0 ? sql / store : 0.0);
    }
  }
  for (const auto& [name, v] : f.value) std::printf("  %-40s %14.2f\n", name.c_str(), v);
}

}  // namespace

int main(int argc, char** argv) {
  // DISKLORE_SEARCH_BENCH_SIZES=100000 limits the run (the million-entry catalogue takes a
  // while to build).
  std::vector<int> sizes = {100000, 1000000};
  if (const char* s = getenv("DISKLORE_SEARCH_BENCH_SIZES")) {
    sizes.clear();
    for (std::string part; *s; ++s) {
      if (*s != ',') part += *s;
      if (*s == ',' || s[1] == '\0') {
        if (!part.empty()) sizes.push_back(std::stoi(part));
        part.clear();
      }
    }
  }
  for (int n : sizes) Register(n);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DropCurrent();
  PrintSummary();
  return 0;
}
