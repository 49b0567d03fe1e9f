// What one key of the list browser costs on catalogues of 1,000 and 100,000 entries: a page
// down (PgDn) and a quick search (Shift + letter), each timed per key and counted in index
// file reads per key. The browser keeps one page of the list and moves it with one
// positioning and a page of steps, so both figures should not grow with the catalogue.
//
// The catalogues are built through the store on tmpfs (/dev/shm when present, else
// DISKLORE_BENCH_DIR or /tmp). File reads are counted by wrapping pread, which the DOS layer
// uses for every read.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "lists/list_browser.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/page_cache.h"
#include "store/record_file.h"

// The positioned reads are counted (and the syncs and writes, which these figures leave out).
#include "fsync_counter.h"

namespace {

using namespace disklore;
using namespace disklore::bench;

constexpr int KeysPerRun = 200;
constexpr uint8_t ScanPgDn = 81;

std::string Root() {
  if (std::filesystem::exists("/dev/shm")) return "/dev/shm";
  const char* d = getenv("DISKLORE_BENCH_DIR");
  return d && *d ? d : "/tmp";
}

ScriptedBackend& Backend() {
  static ScriptedBackend backend;
  return backend;
}

// One catalogue at a time is open; asking for another size closes it and builds or opens
// that one.
struct BenchCatalogue {
  int entries = 0;
  std::string dir;
};
std::map<int, BenchCatalogue>& Catalogues() {
  static std::map<int, BenchCatalogue> all;
  return all;
}
int OpenSize = 0;

bool OpenBenchCatalogue(int entries) {
  if (OpenSize == entries) return true;
  if (OpenSize != 0) CloseDatabase();
  OpenSize = 0;
  Backend();
  BenchCatalogue& c = Catalogues()[entries];
  bool build = c.dir.empty();
  if (build) {
    std::string pattern = Root() + "/disklore_bench_lists_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    c.dir = buf.data();
    std::string message;
    if (!CreateEmptyCatalogue(c.dir, message)) return false;
  }
  InitDosLayer(c.dir);
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
  Config.HelpLevel = 1;
  Config.BeeperTone = 0;
  Program.MessageDelay = 0;
  Program.EditorEnabled = false;
  InitRecordLayer();
  ClearPageCache();
  InitEditors();
  AllocateSearchList();
  ClearSearchList();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
  if (IoStatus != 0) return false;
  if (build) {
    std::mt19937 rng(1995);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    for (int i = 0; i < entries; ++i) {
      PackageRecord r;
      std::string name = Word(rng, 2 + int(rng() % 2)) + " " + Word(rng, 2);
      name[0] = UpperChar(name[0]);
      r.PackageName = PadTo(name, PackageNameWidth);
      r.FileName = PadTo(UpperCase(Word(rng, 3).substr(0, 8)) + ".ZIP", FileNameWidth);
      r.LabelName = PadTo("DISK " + std::to_string(i / 40 + 1), LabelNameWidth);
      r.Location = PadTo("\\", LocationWidth);
      for (auto& cat : r.Categories) cat = PadTo("", CategoryWidth);
      r.FromDiskette = 1;
      AddEntry(r, Editors.Description, Editors.Hardware);
    }
  }
  c.entries = entries;
  OpenSize = entries;
  SetVideoMode(3);
  return true;
}

// One browser session of KeysPerRun keys, ended by the end of the script.
void BrowseWith(const std::vector<std::pair<bool, uint8_t>>& keys, int32_t start) {
  ScriptedBackend& b = Backend();
  for (const auto& [extended, code] : keys) {
    if (extended)
      b.Extended(code);
    else
      b.Key(code);
  }
  try {
    ListBrowser(start);
  } catch (const EndOfScript&) {
  }
  while (WindowStackDepth() > 0) PopScreen();
}

void RunKeys(benchmark::State& state, const std::vector<std::pair<bool, uint8_t>>& keys) {
  const int entries = int(state.range(0));
  if (!OpenBenchCatalogue(entries)) return state.SkipWithError("cannot make the catalogue");
  ListWalk walk{CatalogueList(1), {}};
  int32_t first = 0;
  std::string key;
  ListStep(walk, ListFirst, first, key);

  // What entering and leaving the browser costs, to take it out of the per-key figure.
  long before = ReadCalls;
  BrowseWith({}, first);
  const long entryReads = ReadCalls - before;

  long reads = 0;
  for (auto _ : state) {
    before = ReadCalls;
    BrowseWith(keys, first);
    reads += ReadCalls - before - entryReads;
  }
  const double keyCount = double(state.iterations()) * double(keys.size());
  state.SetItemsProcessed(int64_t(keyCount));
  state.counters["entries"] = entries;
  state.counters["reads_per_key"] = double(reads) / keyCount;
  state.counters["time_per_key"] =
      benchmark::Counter(keyCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PageDown(benchmark::State& state) {
  RunKeys(state, std::vector<std::pair<bool, uint8_t>>(KeysPerRun, {true, ScanPgDn}));
}

void BM_QuickSearch(benchmark::State& state) {
  // Letters in a scattered order, so each search lands on another part of the list.
  std::vector<std::pair<bool, uint8_t>> keys;
  for (int i = 0; i < KeysPerRun; ++i) keys.push_back({false, uint8_t('A' + (i * 7) % 26)});
  RunKeys(state, keys);
}

BENCHMARK(BM_PageDown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearch)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (OpenSize != 0) CloseDatabase();
  for (auto& [n, c] : Catalogues())
    if (!c.dir.empty()) std::filesystem::remove_all(c.dir);
  return 0;
}
