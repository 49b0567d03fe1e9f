// Drives at scale. The scan of one folder of 500, 5,000 and 20,000 names (long names, so
// every one needs an alias) against the host's own cost of listing it (readdir and lstat of
// each name): the growth must stay linear or n log n. The same folders with 99
// subdirectories beside the names, settled or just changed (a folder changed in the last
// seconds is read again on every visit instead of being taken from the listings kept). Bulk Load of
// images read directly (a 1.44 MB diskette with a full 224-entry root; a 32 MB FAT16 volume with
// 100 directories and 500 files, the scan's limits) against Bulk Load of the same files extracted
// to a host folder, the time split between reading the drive and adding the entries.
//
// The images are made with the system's FAT tools (dosfstools, mtools); without them those
// benchmarks are skipped. Work goes to DISKLORE_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../tests/support/catalogue_home.h"
#include "../tests/support/fat_tools.h"
#include "bench_support.h"
#include "bulkload/bulk_load.h"
#include "bulkload/diskette_scan.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/media_formats.h"
#include "platform/scripted_backend.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

namespace {

using namespace disklore;
using namespace disklore::bench;
namespace fs = std::filesystem;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A folder of n names: three in four long names with an extension, one in four without.
std::string MakeFolder(int n) {
  std::string dir = MakeDir("disklore_bench_folder");
  for (int i = 0; i < n; ++i) {
    std::string number = PadLeft(std::to_string(i), 5, '0');
    std::string name = i % 4 == 3 ? "notes_" + number : "document number " + number + ".txt";
    std::ofstream(dir + "/" + name) << "x";
  }
  return dir;
}

void BM_ScanFolder(benchmark::State& state) {
  ScriptedBackend backend;
  Program.MessageDelay = 0;  // QUICK
  Config.BeeperTone = 0;
  std::string home = MakeDir("disklore_bench_home");
  InitDosLayer(home);
  std::string folder = MakeFolder(static_cast<int>(state.range(0)));
  SetDriveRoot('A', folder);
  AllocateBulkArrays();
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ScanDiskette("A:\\", "");
    seconds += Seconds(t0, Clock::now());
    if (Diskette.FileCount != std::min<int64_t>(state.range(0) * 3 / 4, MaxBulkFiles)) std::abort();
  }
  state.counters["us_per_name"] =
      seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
  fs::remove_all(folder);
  fs::remove_all(home);
}
BENCHMARK(BM_ScanFolder)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same folder with 99 subdirectories beside its files (the walk's limit of 100): every
// subdirectory is reached through the big folder.
void BM_ScanFolderWithSubdirectories(benchmark::State& state) {
  ScriptedBackend backend;
  Program.MessageDelay = 0;
  Config.BeeperTone = 0;
  std::string home = MakeDir("disklore_bench_home");
  InitDosLayer(home);
  std::string folder = MakeFolder(static_cast<int>(state.range(0)));
  for (int d = 0; d < 99; ++d) {
    std::string dir = folder + "/SUB" + PadLeft(std::to_string(d), 2, '0');
    fs::create_directories(dir);
    std::ofstream(dir + "/FILE.TXT") << "x";
  }
  SetDriveRoot('A', folder);
  AllocateBulkArrays();
  // Settled: as a folder is found on a disk, not changed in the last seconds. Unsettled: the
  // readiness test of Bulk Load has just made and removed its test directory in it.
  bool settled = state.range(1) != 0;
  if (settled) std::this_thread::sleep_for(std::chrono::seconds(3));
  double seconds = 0;
  for (auto _ : state) {
    if (!settled) DriveReady("A:\\");
    auto t0 = Clock::now();
    ScanDiskette("A:\\", "");
    seconds += Seconds(t0, Clock::now());
    if (Diskette.DirCount != 100) std::abort();
  }
  state.counters["us_per_name"] =
      seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
  fs::remove_all(folder);
  fs::remove_all(home);
}
BENCHMARK(BM_ScanFolderWithSubdirectories)
    ->ArgsProduct({{500, 5000, 20000}, {0, 1}})
    ->ArgNames({"names", "settled"})
    ->Unit(benchmark::kMillisecond);

// The peer: what listing the folder costs the host itself.
void BM_HostListFolder(benchmark::State& state) {
  std::string folder = MakeFolder(static_cast<int>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int64_t names = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      struct stat st;
      names += lstat(e.path().c_str(), &st) == 0;
    }
    seconds += Seconds(t0, Clock::now());
    if (names != state.range(0)) std::abort();
  }
  state.counters["us_per_name"] =
      seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
  fs::remove_all(folder);
}
BENCHMARK(BM_HostListFolder)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- images -------------------------------------------------------------------------------

struct ImageSet {
  std::string work, image, extract;
  int files = 0;
};

// 1.44 MB: 223 files and the label fill the 224 entries of the root.
bool MakeDiskette(ImageSet& s) {
  s.work = MakeDir("disklore_bench_image");
  s.image = s.work + "/disk.img";
  std::string src = s.work + "/src";
  fs::create_directories(src);
  std::string names;
  for (int i = 0; i < 223; ++i) {
    std::string name = "FILE" + PadLeft(std::to_string(i), 4, '0') + ".TXT";
    std::ofstream(src + "/" + name) << std::string(4000, 'x');
    names += " " + testing::Quote(src + "/" + name);
  }
  s.files = 223;
  return testing::Shell(testing::Quote(testing::Tool("mkfs.fat")) + " -C -F 12 -n BENCH144 " +
                        testing::Quote(s.image) + " 1440") == 0 &&
         testing::Mtool("mcopy", s.image, names + " ::/") == 0;
}

// 32 MB FAT16: the root and 99 directories (100, the scan's limit), 5 files in each (500).
bool MakeHardDisk(ImageSet& s) {
  s.work = MakeDir("disklore_bench_image");
  s.image = s.work + "/disk.img";
  std::string src = s.work + "/src";
  fs::create_directories(src);
  if (testing::Shell(testing::Quote(testing::Tool("mkfs.fat")) + " -C -F 16 -n BENCH32M " +
                     testing::Quote(s.image) + " 32768") != 0)
    return false;
  std::string dirs;
  for (int d = 1; d <= 99; ++d) dirs += " ::/DIR" + PadLeft(std::to_string(d), 3, '0');
  if (testing::Mtool("mmd", s.image, dirs) != 0) return false;
  std::string names;
  for (int f = 0; f < 5; ++f) {
    std::string name = "DATA" + std::to_string(f) + ".BIN";
    std::ofstream(src + "/" + name) << std::string(60000, 'd');
    names += " " + testing::Quote(src + "/" + name);
  }
  for (int d = 0; d <= 99; ++d) {
    std::string to = d == 0 ? "::/" : "::/DIR" + PadLeft(std::to_string(d), 3, '0') + "/";
    if (testing::Mtool("mcopy", s.image, names + " " + to) != 0) return false;
  }
  s.files = 500;
  return true;
}

bool Extract(ImageSet& s) {
  s.extract = s.work + "/extracted";
  fs::create_directories(s.extract);
  return testing::Mtool("mcopy", s.image, "-s -m -n '::*' " + testing::Quote(s.extract + "/")) == 0;
}

void BulkLoadOf(benchmark::State& state, bool (*make)(ImageSet&), bool fromImage) {
  if (!testing::HaveFatTools()) {
    state.SkipWithError("dosfstools and mtools are needed");
    return;
  }
  ScriptedBackend backend;
  Program.MessageDelay = 0;
  Config.BeeperTone = 0;
  ImageSet s;
  if (!make(s) || !Extract(s)) {
    state.SkipWithError("could not make the image");
    return;
  }
  std::string home;
  AllocateBulkArrays();
  double readSeconds = 0, addSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshCatalogue(home, fromImage ? s.image : s.extract);
    state.ResumeTiming();

    auto t0 = Clock::now();
    if (!DriveReady("A:\\")) std::abort();
    ScanDiskette("A:\\", "");
    auto t1 = Clock::now();
    if (Diskette.FileCount != s.files) std::abort();
    Diskette.DiskLabel = "BENCH";
    LoadDatabase(0);
    auto t2 = Clock::now();
    readSeconds += Seconds(t0, t1);
    addSeconds += Seconds(t1, t2);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = readSeconds * 1000 / n;
  state.counters["add_ms"] = addSeconds * 1000 / n;
  CloseDatabase();
  fs::remove_all(home);
  fs::remove_all(s.work);
}

void BM_BulkLoadImage144(benchmark::State& state) { BulkLoadOf(state, MakeDiskette, true); }
void BM_BulkLoadExtracted144(benchmark::State& state) { BulkLoadOf(state, MakeDiskette, false); }
void BM_BulkLoadImage32M(benchmark::State& state) { BulkLoadOf(state, MakeHardDisk, true); }
void BM_BulkLoadExtracted32M(benchmark::State& state) { BulkLoadOf(state, MakeHardDisk, false); }
BENCHMARK(BM_BulkLoadImage144)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BulkLoadExtracted144)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BulkLoadImage32M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkLoadExtracted32M)->Unit(benchmark::kMillisecond)->Iterations(3);

// What precedes the label dialog of a drive set to each kind of medium, from a cold start:
// the readiness test (change to the root, try to make a directory) and the volume label. The
// 1.44 MB diskette above as a raw image, IMD and TD0 (dsktrans), zip; and ISO images of 41
// directories and 1,000 files, one of 2.5 MB and one of 650 MB (the same with a large file):
// their cost must follow the directories read, not the image's size.
const char* MediumFile[] = {"disk.img", "disk.imd",  "disk.td0",
                            "disk.zip", "small.iso", "large.iso"};

std::string MakeMedia() {
  // Made once, and removed when the benchmarks end (the large image is 650 MB).
  static struct Made {
    std::string dir;
    ~Made() {
      if (!dir.empty()) fs::remove_all(dir);
    }
  } made;
  std::string& work = made.dir;
  if (!work.empty()) return work;
  ImageSet s;
  if (!testing::HaveFatTools() || testing::Tool("dsktrans").empty() ||
      testing::Tool("genisoimage").empty() || !MakeDiskette(s))
    return {};
  std::string cd = s.work + "/cd";
  for (int d = 1; d <= 40; ++d) {
    fs::create_directories(cd + "/DIR" + std::to_string(d));
    for (int f = 1; f <= 25; ++f)
      std::ofstream(cd + "/DIR" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT") << f;
  }
  std::string q = testing::Quote(s.work);
  if (testing::Shell("cd " + q + " && dsktrans -itype raw -otype imd disk.img disk.imd && " +
                     "dsktrans -itype raw -otype tele disk.img disk.td0 && zip -q disk.zip " +
                     "disk.img && genisoimage -quiet -R -V SMALLCD -o small.iso cd && " +
                     "truncate -s 640M cd/LARGE.BIN && genisoimage -quiet -R -V LARGECD -o " +
                     "large.iso cd && rm cd/LARGE.BIN") != 0) {
    fs::remove_all(s.work);
    return {};
  }
  return work = s.work;
}

void BM_OpenMediumToLabel(benchmark::State& state) {
  RegisterMediaDecoders();
  std::string work = MakeMedia();
  if (work.empty()) {
    state.SkipWithError("dosfstools, mtools, libdsk-utils, zip and genisoimage are needed");
    return;
  }
  std::string path = work + "/" + MediumFile[state.range(0)];
  state.SetLabel(MediumFile[state.range(0)]);
  InitDosLayer(work);
  for (auto _ : state) {
    SetDriveRoot('A', path);  // forgets what was read of the drive: a cold start each time
    std::string label;
    if (DosChDir("A:\\") != DosOk || DosMkDir("A:\\XXXXX") != DosWriteProtected ||
        DosVolumeLabel(1, label) != DosOk || label.empty()) {
      state.SkipWithError("the medium was not read");
      return;
    }
    DosChDir("C:\\");
  }
  state.counters["image_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenMediumToLabel)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
