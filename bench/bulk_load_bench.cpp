// A Bulk Load of 500 files with QUICK given: the scan of a diskette of 500 files in 20
// directories, and the 500 additions to an empty catalogue, each made durable. The time is
// split between scanning and adding, and fsync/fdatasync calls are counted per entry by
// wrapping them here.
//
// The catalogue goes to DISKLORE_BENCH_DIR (default /tmp), which should be a real disk so
// that the cost of making each entry durable shows.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/catalogue_home.h"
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
#include "store/package_store.h"
#include "store/record_file.h"

namespace {

using namespace disklore;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int Directories = 20;
constexpr int FilesPerDirectory = 25;  // 500 in all

std::string BenchDir() {
  const char* d = std::getenv("DISKLORE_BENCH_DIR");
  return d && *d ? d : "/tmp";
}

std::string MakeDir(const std::string& name) {
  std::string pattern = BenchDir() + "/" + name + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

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

void OpenFreshCatalogue(std::string& home) {
  if (!home.empty()) {
    CloseDatabase();
    fs::remove_all(home);
  }
  home = MakeDir("disklore_bench_home");
  std::string message;
  if (!CreateEmptyCatalogue(home, message)) std::abort();
  std::string disk = DriveRoot('A');
  testing_support::UseCatalogueHome(home);
  SetDriveRoot('A', disk);
  testing_support::OpenCatalogueLayers();
}

void BM_BulkLoad500(benchmark::State& state) {
  ScriptedBackend backend;
  MessageDelay = 0;  // QUICK
  Config.BeeperTone = 0;
  std::string disk = MakeDiskette();
  SetDriveRoot('A', disk);
  std::string home;
  AllocateBulkArrays();
  double scanSeconds = 0, addSeconds = 0;
  long syncs = 0, entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshCatalogue(home);
    state.ResumeTiming();

    auto t0 = Clock::now();
    if (!DriveReady("A:\\")) std::abort();
    ScanDiskette("A:\\", "");
    auto t1 = Clock::now();
    if (FileCount != Directories * FilesPerDirectory) std::abort();
    DiskLabel = "BENCH";
    long before = SyncCalls;
    LoadDatabase(0);
    auto t2 = Clock::now();
    syncs += SyncCalls - before;
    entries += Directories * FilesPerDirectory;
    scanSeconds += std::chrono::duration<double>(t1 - t0).count();
    addSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = scanSeconds * 1000 / n;
  state.counters["add_ms"] = addSeconds * 1000 / n;
  state.counters["add_us_per_entry"] = addSeconds * 1e6 / static_cast<double>(entries);
  state.counters["fsyncs_per_entry"] = static_cast<double>(syncs) / static_cast<double>(entries);
  CloseDatabase();
  fs::remove_all(home);
  fs::remove_all(disk);
}
BENCHMARK(BM_BulkLoad500)->Unit(benchmark::kMillisecond)->Iterations(5);

// The scan alone, repeated on the same diskette.
void BM_ScanDiskette500(benchmark::State& state) {
  ScriptedBackend backend;
  MessageDelay = 0;
  Config.BeeperTone = 0;
  std::string disk = MakeDiskette();
  std::string home = MakeDir("disklore_bench_home");
  InitDosLayer(home);
  SetDriveRoot('A', disk);
  AllocateBulkArrays();
  for (auto _ : state) {
    ScanDiskette("A:\\", "");
    benchmark::DoNotOptimize(FileCount);
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}
BENCHMARK(BM_ScanDiskette500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
