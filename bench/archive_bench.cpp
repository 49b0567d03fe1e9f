// Bulk Load of a 1.44 MB diskette image holding 20 ZIPs of 50 members each (made by zip,
// copied on by mcopy), with archive contents off (21 entries: the archives and a text file)
// and on (1,021 entries), each load into a fresh catalogue; and the listing alone of the
// image's 20 archives through the DOS layer, the part a load of many images repeats for
// every image on top of the entries it adds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/fat_tools.h"
#include "bench_support.h"
#include "bulkload/bulk_load.h"
#include "bulkload/diskette_scan.h"
#include "data/config_file.h"
#include "load/archive_members.h"
#include "platform/archive_list.h"
#include "platform/scripted_backend.h"

namespace {

using namespace disklore;
using namespace disklore::bench;
namespace fs = std::filesystem;

constexpr int Archives = 20;
constexpr int MembersPerArchive = 50;

// The image, made once; empty when the tools are missing.
const std::string& Image() {
  static const std::string image = [] {
    if (!testing::HaveFatTools() || testing::Tool("zip").empty()) return std::string();
    std::string work = MakeDir("disklore_bench_archives");
    fs::create_directories(work + "/m");
    std::string names;
    for (int m = 1; m <= MembersPerArchive; ++m) {
      std::string name = "FILE" + std::to_string(m) + ".DAT";
      std::ofstream(work + "/m/" + name) << std::string(200 + m, 'd');
      names += " " + name;
    }
    std::string img = work + "/disk.img";
    if (testing::Shell(testing::Quote(testing::Tool("mkfs.fat")) + " -C -n ARCHIVES " +
                       testing::Quote(img) + " 1440") != 0)
      return std::string();
    std::ofstream(work + "/README.TXT") << "read me";
    testing::Mtool("mcopy", img, testing::Quote(work + "/README.TXT") + " ::/README.TXT");
    for (int a = 1; a <= Archives; ++a) {
      std::string zip = work + "/A" + std::to_string(a) + ".ZIP";
      if (testing::Shell("cd " + testing::Quote(work + "/m") + " && zip -q " + testing::Quote(zip) +
                         names) != 0 ||
          testing::Mtool("mcopy", img, testing::Quote(zip) + " ::/") != 0)
        return std::string();
    }
    return img;
  }();
  return image;
}

void BM_BulkLoadImageWithArchives(benchmark::State& state) {
  if (Image().empty()) return state.SkipWithError("mkfs.fat, mtools and zip are needed");
  ScriptedBackend backend;
  Program.MessageDelay = 0;  // QUICK
  Config.BeeperTone = 0;
  AllocateBulkArrays();
  LoadCore.ArchiveContents = state.range(0) != 0;
  std::string home;
  int entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshCatalogue(home, Image());
    state.ResumeTiming();
    ScanDiskette("A:\\", "");
    Diskette.DiskLabel = "BENCH";
    LoadDatabase(0);
    entries = EntryCount();
  }
  int want = Archives + 1 + (LoadCore.ArchiveContents ? Archives * MembersPerArchive : 0);
  if (entries != want) state.SkipWithError("the load made other entries than expected");
  state.counters["entries"] = entries;
  LoadCore.ArchiveContents = false;
  CloseDatabase();
  fs::remove_all(home);
}
BENCHMARK(BM_BulkLoadImageWithArchives)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ListTheImagesArchives(benchmark::State& state) {
  if (Image().empty()) return state.SkipWithError("mkfs.fat, mtools and zip are needed");
  ScriptedBackend backend;
  SetDriveRoot('A', Image());
  std::size_t members = 0;
  for (auto _ : state) {
    members = 0;
    for (int a = 1; a <= Archives; ++a) {
      DosFile f;
      if (DosOpen(f, "A:\\A" + std::to_string(a) + ".ZIP", DosAccess::Read) != DosOk) std::abort();
      int64_t size = 0;
      DosFileSize(f, size);
      ArchiveBytes bytes{[&f](uint64_t at, void* buffer, std::size_t n) {
                           std::size_t got = 0;
                           return DosReadAt(f, static_cast<int64_t>(at), buffer, n, got) == DosOk &&
                                  got == n;
                         },
                         static_cast<uint64_t>(size)};
      members += ListArchive(bytes, 10000).members.size();
      DosClose(f);
    }
  }
  if (members != std::size_t(Archives * MembersPerArchive)) state.SkipWithError("members lost");
  state.counters["members"] = static_cast<double>(members);
}
BENCHMARK(BM_ListTheImagesArchives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
