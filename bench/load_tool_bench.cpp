// disklore-load over a folder of generated 1.44 MB diskette images of 20-200 files each
// (DISKLORE_LOAD_BENCH_MEDIA images, default 1,000), against what reading them and making each
// medium durable cost at the least: (a) `mdir -/ -a` over the same images in a shell loop
// (reading alone, one process per image) and (b) one sync per medium (a 4 KiB write and
// fdatasync on the catalogue's file system). Runs over the first 100 images and over all of
// them show whether the cost per medium stays flat; the tool's peak memory is reported too.
// The images are made once under DISKLORE_BENCH_DIR (default /tmp), each catalogue fresh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/fixed_text.h"

namespace {

using namespace disklore;
using disklore::bench::Clock;
using disklore::bench::Since;
namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int MediaTotal() {
  const char* n = std::getenv("DISKLORE_LOAD_BENCH_MEDIA");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 1000;
}

struct Media {
  std::string root;
  std::vector<std::string> images;
  double makeMs = 0;
};

std::string Which(const std::string& tool) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/sbin/", "/bin/"})
    if (access((dir + tool).c_str(), X_OK) == 0) return dir + tool;
  return {};
}

// A blank FAT12 image made once by mkfs.fat; each medium is a copy with its own label in the
// boot sector and 20-200 files (half in the root, half in SUB) put in by one mcopy.
Media& Made() {
  static Media m;
  return m;
}
bool MediaMade() { return !Made().images.empty(); }

Media& TheMedia() {
  Media& m = Made();
  if (!m.images.empty()) return m;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const auto start = Clock::now();
  m.root = bench::MakeDir("disklore_load_bench");
  const std::string blank = m.root + "/blank.img";
  if (std::system(
          (Quote(Which("mkfs.fat")) + " -C -F 12 " + Quote(blank) + " 1440 >/dev/null").c_str()) !=
      0)
    std::abort();
  std::string bytes;
  {
    std::ifstream in(blank, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::mt19937 rng(1440);
  const std::string mcopy = Quote(Which("mcopy"));
  for (int i = 0; i < MediaTotal(); ++i) {
    const int files = 20 + static_cast<int>(rng() % 181);
    const std::string source = m.root + "/src";
    fs::remove_all(source);
    fs::create_directories(source + "/SUB");
    for (int f = 0; f < files; ++f)
      std::ofstream(source + (f % 2 ? "/SUB/" : "/") + "F" + std::to_string(f) + ".DAT")
          << std::string(64 + rng() % 2048, char('a' + f % 26));
    const std::string image = m.root + "/disk" + PadLeft(std::to_string(i), 4, '0') + ".img";
    std::string label = PadTo("BENCH" + std::to_string(i), 11);
    std::memcpy(bytes.data() + 43, label.data(), 11);
    std::ofstream(image, std::ios::binary) << bytes;
    if (std::system((mcopy + " -s -i " + Quote(image) + " " + Quote(source) + "/* ::/").c_str()) !=
        0)
      std::abort();
    m.images.push_back(image);
  }
  fs::remove_all(m.root + "/src");
  m.makeMs = Since(start);
  return m;
}

// Runs a shell command as a child: its wall time in ms, its peak memory in KiB.
double RunTimed(const std::string& command, long* peakKib = nullptr) {
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double ms = Since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  if (peakKib) *peakKib = usage.ru_maxrss;
  return ms;
}

// n syncs of a 4 KiB write on the file system of dir.
double SyncsMs(const std::string& dir, int n) {
  const std::string path = dir + "/sync.probe";
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::vector<char> block(4096, 'x');
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    if (pwrite(fd, block.data(), block.size(), off_t(i % 64) * 4096) < 0) std::abort();
    fdatasync(fd);
  }
  const double ms = Since(start);
  ::close(fd);
  ::unlink(path.c_str());
  return ms;
}

void BM_LoadTool(benchmark::State& state) {
  Media& m = TheMedia();
  const int n = std::min<int>(static_cast<int>(state.range(0)), static_cast<int>(m.images.size()));
  std::string list;
  for (int i = 0; i < n; ++i) list += " " + Quote(m.images[std::size_t(i)]);
  const std::string bin = DISKLORE_BINARY_DIR;
  for (auto _ : state) {
    const std::string home = bench::MakeDir("disklore_load_bench_home");
    RunTimed(Quote(bin + "/disklore-init") + " " + Quote(home) + " >/dev/null");
    long peak = 0;
    const double loadMs = RunTimed(
        Quote(bin + "/disklore-load") + " --quiet --home " + Quote(home) + list + " >/dev/null",
        &peak);
    std::string loop = "for i in" + list + "; do " + Quote(Which("mdir")) +
                       " -/ -a -i \"$i\" :: >/dev/null || exit 1; done";
    const double mdirMs = RunTimed(loop);
    const double syncMs = SyncsMs(home, n);
    state.SetIterationTime(loadMs / 1000);
    state.counters["media"] = n;
    state.counters["load_ms_per_medium"] = loadMs / n;
    state.counters["mdir_ms_per_medium"] = mdirMs / n;
    state.counters["sync_ms_per_medium"] = syncMs / n;
    state.counters["ratio_to_mdir_plus_sync"] = loadMs / (mdirMs + syncMs);
    state.counters["load_peak_kib"] = static_cast<double>(peak);
    state.counters["images_made_s"] = m.makeMs / 1000;
    fs::remove_all(home);
  }
}
BENCHMARK(BM_LoadTool)
    ->Arg(100)
    ->Arg(1 << 30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (MediaMade() && !std::getenv("DISKLORE_LOAD_BENCH_KEEP")) fs::remove_all(TheMedia().root);
  return 0;
}
