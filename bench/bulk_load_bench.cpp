// A Bulk Load of 500 files with QUICK given: the scan of a diskette of 500 files in 20
// directories, and the 500 additions to an empty catalogue, each made durable. The time is
// split between scanning and adding, and fsync/fdatasync calls, reads and writes are counted
// per entry by wrapping them here. Side by side, SQLite (WAL, synchronous=FULL) stores the
// same 500 entries, read back from the catalogue, one durable transaction each.
//
// The catalogue goes to DISKLORE_BENCH_DIR (default /tmp), which should be a real disk so
// that the cost of making each entry durable shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../tests/support/catalogue_home.h"
#include "bench_support.h"
#include "bulkload/bulk_load.h"
#include "bulkload/diskette_scan.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "fsync_counter.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/package_store.h"
#include "store/record_file.h"

#ifdef DISKLORE_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using namespace disklore;
using namespace disklore::bench;
namespace fs = std::filesystem;

constexpr int Directories = 20;
constexpr int FilesPerDirectory = 25;  // 500 in all

// The diskette: DIR01 ... DIR20, each with 25 files, the first under a long name.
std::string MakeDiskette() {
  std::string disk = MakeDir("disklore_bench_disk");
  for (int d = 1; d <= Directories; ++d) {
    std::string dir = disk + "/DIR" + PadLeft(std::to_string(d), 2, '0');
    fs::create_directories(dir);
    for (int f = 1; f <= FilesPerDirectory; ++f) {
      std::string name =
          f == 1 ? "a long file name.txt" : "F" + PadLeft(std::to_string(f), 3, '0') + ".DAT";
      std::ofstream(dir + "/" + name) << "data";
    }
  }
  return disk;
}

// The entries of the last load, as SQLite is given them.
std::vector<PackageRecord> LoadedEntries;
double StoreAddMs = 0;
double FrameBytes = 0;  // of the store's journal, per entry

// Argument 1: the journal's space written as zeros; 0: taken without writing (fallocate).
// The later benchmarks compare with the run of the store's default way, which runs last.
void BM_BulkLoad500(benchmark::State& state) {
  const bool zeroFill = state.range(0) == 1;
  const bool usual = zeroFill == JournalTuning{}.zeroFill;
  StoreWide.JournalSettings.zeroFill = zeroFill;
  ScriptedBackend backend;
  Program.MessageDelay = 0;  // QUICK
  Config.BeeperTone = 0;
  std::string disk = MakeDiskette();
  SetDriveRoot('A', disk);
  std::string home;
  AllocateBulkArrays();
  double scanSeconds = 0, addSeconds = 0;
  long syncs = 0, entries = 0, reads = 0, writes = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshCatalogue(home, DriveRoot('A'));
    state.ResumeTiming();

    auto t0 = Clock::now();
    if (!DriveReady("A:\\")) std::abort();
    ScanDiskette("A:\\", "");
    auto t1 = Clock::now();
    if (Diskette.FileCount != Directories * FilesPerDirectory) std::abort();
    Diskette.DiskLabel = "BENCH";
    long before = SyncCalls, readsBefore = ReadCalls, writesBefore = WriteCalls,
         bytesBefore = WrittenBytes;
    JournalFigures journal = Catalogue().JournalStats;
    LoadDatabase(0);
    if (usual)
      FrameBytes = double(Catalogue().JournalStats.frameBytes - journal.frameBytes) /
                   double(std::max<int64_t>(Catalogue().JournalStats.frames - journal.frames, 1));
    auto t2 = Clock::now();
    syncs += SyncCalls - before;
    reads += ReadCalls - readsBefore;
    writes += WriteCalls - writesBefore;
    bytes += WrittenBytes - bytesBefore;
    entries += Directories * FilesPerDirectory;
    scanSeconds += std::chrono::duration<double>(t1 - t0).count();
    addSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = scanSeconds * 1000 / n;
  state.counters["add_ms"] = addSeconds * 1000 / n;
  state.counters["add_us_per_entry"] = addSeconds * 1e6 / static_cast<double>(entries);
  state.counters["fsyncs_per_entry"] = static_cast<double>(syncs) / static_cast<double>(entries);
  state.counters["reads_per_entry"] = static_cast<double>(reads) / static_cast<double>(entries);
  state.counters["writes_per_entry"] = static_cast<double>(writes) / static_cast<double>(entries);
  state.counters["bytes_written_per_entry"] =
      static_cast<double>(bytes) / static_cast<double>(entries);
  state.counters["zero_fill"] = zeroFill ? 1 : 0;
  StoreWide.JournalSettings.zeroFill = JournalTuning{}.zeroFill;
  if (!usual) {
    CloseDatabase();
    fs::remove_all(home);
    fs::remove_all(disk);
    return;
  }
  StoreAddMs = addSeconds * 1000 / n;
  LoadedEntries.clear();
  ListWalk walk{CatalogueList(2), {}};
  int32_t r = 0;
  std::string key;
  ListStep(walk, ListFirst, r, key);
  for (int i = 0; i < EntryCount(); ++i, ListStep(walk, ListNext, r, key)) {
    PackageRecord e;
    ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
    LoadedEntries.push_back(e);
  }
  CloseDatabase();
  fs::remove_all(home);
  fs::remove_all(disk);
}
BENCHMARK(BM_BulkLoad500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The physical limit: the bytes of each entry's journal frame appended to a file and made
// durable with one fdatasync, 500 times.
// One sync per frame of the store's size, 500 times: `at(i)` says where frame i goes (-1: at
// the end). Prints the store's time against it; the time in ms.
double SyncLimit(benchmark::State& state, const char* name, const char* what,
                 const std::function<off_t(int)>& at, off_t prefill) {
  std::string dir = MakeDir(std::string("disklore_bench_") + name);
  int fd = open((dir + "/" + name + ".bin").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int entries = Directories * FilesPerDirectory;
  std::vector<char> bytes(std::size_t(FrameBytes), 'x');
  if (prefill > 0) {
    const std::vector<char> zeros(std::size_t(prefill), 0);
    if (pwrite(fd, zeros.data(), zeros.size(), 0) != ssize_t(zeros.size())) std::abort();
    fsync(fd);
  }
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < entries; ++i) {
      const off_t where = at(i);
      const ssize_t n = where < 0 ? write(fd, bytes.data(), bytes.size())
                                  : pwrite(fd, bytes.data(), bytes.size(), where);
      if (n != ssize_t(bytes.size())) std::abort();
      fdatasync(fd);
    }
    total += Since(start);
  }
  close(fd);
  fs::remove_all(dir);
  double ms = total / double(state.iterations());
  std::printf(
      "Bulk Load of 500: store adds %.1f ms, 1-sync %s of %.0f bytes %.1f ms, "
      "store / %s %.2f\n",
      StoreAddMs, what, FrameBytes, ms, name, ms > 0 ? StoreAddMs / ms : 0.0);
  return ms;
}

void BM_BulkLoad500_AppendLimit(benchmark::State& state) {
  if (FrameBytes <= 0) return state.SkipWithError("the store's load ran first");
  state.counters["frame_bytes"] = FrameBytes;
  state.counters["append_ms"] = SyncLimit(
      state, "append", "appends", [](int) { return off_t(-1); }, 0);
}
BENCHMARK(BM_BulkLoad500_AppendLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// The limit of a journal whose space is there already: the same frames written over zeros
// written before, one behind the other, each made durable with one fdatasync.
void BM_BulkLoad500_OverwriteLimit(benchmark::State& state) {
  if (FrameBytes <= 0) return state.SkipWithError("the store's load ran first");
  const off_t frame = off_t(FrameBytes);
  state.counters["overwrite_ms"] = SyncLimit(
      state, "overwrite", "overwrites", [frame](int i) { return off_t(i) * frame; },
      frame * Directories * FilesPerDirectory);
}
BENCHMARK(BM_BulkLoad500_OverwriteLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef DISKLORE_HAVE_SQLITE
// The same 500 entries into SQLite: the table and indexes of the store benchmark, one
// durable transaction per entry, as the load makes each entry durable.
void BM_BulkLoad500_Sqlite(benchmark::State& state) {
  if (LoadedEntries.size() != std::size_t(Directories * FilesPerDirectory))
    return state.SkipWithError("the store's load ran first and gave no entries");
  double total = 0;
  long syncs = 0, reads = 0, writes = 0, bytes = 0;
  for (auto _ : state) {
    std::string dir = MakeDir("disklore_bench_sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/catalogue.db").c_str(), &db) != SQLITE_OK)
      return state.SkipWithError("cannot open sqlite");
    CreateDurableCatalogue(db);
    EntryInserts inserts = PrepareEntryInserts(db);
    long s0 = SyncCalls, r0 = ReadCalls, w0 = WriteCalls, b0 = WrittenBytes;
    auto start = Clock::now();
    for (const PackageRecord& r : LoadedEntries) AddDurableEntry(db, inserts, r, "", "");
    total += Since(start);
    syncs += SyncCalls - s0;
    reads += ReadCalls - r0;
    writes += WriteCalls - w0;
    bytes += WrittenBytes - b0;
    FinalizeEntryInserts(inserts);
    sqlite3_close(db);
    fs::remove_all(dir);
  }
  double n = static_cast<double>(state.iterations());
  double entries = n * double(LoadedEntries.size());
  state.counters["add_ms"] = total / n;
  state.counters["fsyncs_per_entry"] = double(syncs) / entries;
  state.counters["reads_per_entry"] = double(reads) / entries;
  state.counters["writes_per_entry"] = double(writes) / entries;
  state.counters["bytes_written_per_entry"] = double(bytes) / entries;
  state.counters["ratio_sqlite_over_store"] = StoreAddMs > 0 ? (total / n) / StoreAddMs : 0;
  std::printf("Bulk Load of 500: store adds %.1f ms, sqlite %.1f ms, ratio (sqlite / store) %.2f\n",
              StoreAddMs, total / n, StoreAddMs > 0 ? (total / n) / StoreAddMs : 0.0);
}
BENCHMARK(BM_BulkLoad500_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

// The scan alone, repeated on the same diskette.
void BM_ScanDiskette500(benchmark::State& state) {
  ScriptedBackend backend;
  Program.MessageDelay = 0;
  Config.BeeperTone = 0;
  std::string disk = MakeDiskette();
  std::string home = MakeDir("disklore_bench_home");
  InitDosLayer(home);
  SetDriveRoot('A', disk);
  AllocateBulkArrays();
  for (auto _ : state) {
    ScanDiskette("A:\\", "");
    benchmark::DoNotOptimize(Diskette.FileCount);
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}
BENCHMARK(BM_ScanDiskette500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
