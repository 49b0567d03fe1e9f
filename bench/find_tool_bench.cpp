// The tools over a large catalogue against the sqlite3 command on the same data, indexed on
// the file name, the label and the package name: disklore-find with a name pattern (*.*,
// *.ZIP, one with a literal beginning), an exact label and a text, all printing the same rows
// in file-name order; disklore-check against PRAGMA integrity_check; disklore-export --csv
// to a file against sqlite3 -csv of the same order into a file and its sync. Both sides run
// as processes from start to end; each figure is the least and the median of three runs, with
// the most resident memory of a run. The catalogue and the database are built once for each
// size (DISKLORE_FIND_BENCH_ENTRIES entries, default 1,000,000) on /dev/shm and kept there
// for the next run (remove disklore_find_bench_<entries> to build them anew;
// DISKLORE_FIND_BENCH_DROP=1 removes them after the run).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/catalogue_home.h"
#include "common/fixed_text.h"
#include "common/stamp_text.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "platform/dos.h"

#ifdef DISKLORE_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using namespace disklore;
using Clock = std::chrono::steady_clock;

// One instance, held by TheData(), serves both benchmarks and main(). home and sqlite lie inside
// root, so removing root clears away both. ready turns true only after the whole build; until then
// Compare() skips its benchmark.
struct Data {
  std::string root, home, sqlite;
  bool ready = false;
  int entries = 0;
};

// Each part has two or three letters, so three syllables give six to nine. The 16 in the modulus
// must match the number of parts.
std::string Word(std::mt19937& rng, int syllables) {
  static const char* const parts[] = {"ka",  "lo",  "mi",  "ter", "dos", "win", "ra",  "zip",
                                      "net", "pro", "gra", "fi",  "ed",  "ut",  "sys", "vo"};
  std::string w;
  for (int i = 0; i < syllables; ++i) w += parts[rng() % 16];
  return w;
}

// Unset, non-numeric, zero or negative values all give the default, since atoi returns 0 for text
// such as "abc".
int EntryTotal() {
  const char* n = std::getenv("DISKLORE_FIND_BENCH_ENTRIES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 1000000;
}

#ifdef DISKLORE_HAVE_SQLITE
void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
#endif

// The same entries into the catalogue (through AddEntry) and into an SQLite table.
Data& TheData() {
  static Data d;
  if (d.ready) return d;
  d.entries = EntryTotal();
  const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  d.root = base + "/disklore_find_bench_" + std::to_string(d.entries);
  d.home = d.root + "/home";
  d.sqlite = d.root + "/entries.sqlite";
  // Made whole by an earlier run: used again.
  if (std::filesystem::exists(d.root + "/ready")) {
    d.ready = true;
    return d;
  }
  std::filesystem::remove_all(d.root);
  if (!std::filesystem::create_directories(d.root)) return d;
  std::string message;
  if (!CreateEmptyCatalogue(d.home, message)) return d;
  testing_support::UseCatalogueHome(d.home);
  Program.EditorEnabled = false;
  testing_support::OpenCatalogueLayers();
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3* db = nullptr;
  sqlite3_open(d.sqlite.c_str(), &db);
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE entries(package TEXT, file "
       "TEXT, label TEXT, location TEXT, stamp TEXT, description TEXT, hardware TEXT); BEGIN;");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
#endif
  std::mt19937 rng(1995);
  static const char* const ext[] = {"ZIP", "EXE", "TXT", "ARJ", "COM"};
  auto start = Clock::now();
  for (int i = 0; i < d.entries; ++i) {
    PackageRecord r = BlankNewEntryRecord();
    std::string name = Word(rng, 2 + int(rng() % 2)) + " " + Word(rng, 2);
    name[0] = UpperChar(name[0]);
    r.PackageName = name;
    r.FileName = UpperCase(Word(rng, 3).substr(0, 8)) + "." + ext[rng() % 5];
    char label[21];
    std::snprintf(label, sizeof label, "DISK %05d", i / 40 + 1);
    r.LabelName = label;
    r.Location = "A:\\" + UpperCase(Word(rng, 2)) + "\\";
    r.Stamp = int32_t(((14 + rng() % 8) << 25) | ((1 + rng() % 12) << 21) |
                      ((1 + rng() % 28) << 16) | ((rng() % 24) << 11));
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    std::string line;
    while (line.size() < 30 + rng() % 30) line += Word(rng, 1 + int(rng() % 3)) + " ";
    if (rng() % 50 == 0) line += "network ";
    Editors.Description.Lines[0] = FitLine(TrimRight(line));
    std::string hardware = rng() % 2 ? "VGA, " + std::to_string(1 + rng() % 8) + " MB RAM" : "";
    if (!hardware.empty()) Editors.Hardware.Lines[0] = FitLine(hardware);
    AddEntry(r, Editors.Description, Editors.Hardware);
#ifdef DISKLORE_HAVE_SQLITE
    const std::string stamp = TrimRight(StampText(r.Stamp));
    const std::string fields[] = {TrimRight(r.PackageName),
                                  TrimRight(r.FileName),
                                  TrimRight(r.LabelName),
                                  TrimRight(r.Location),
                                  stamp,
                                  TrimRight(line),
                                  hardware};
    for (int k = 0; k < 7; ++k)
      sqlite3_bind_text(insert, k + 1, fields[k].c_str(), int(fields[k].size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
#endif
  }
  CloseDatabase();
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3_finalize(insert);
  Exec(db, "COMMIT;");
  // The indexes the catalogue has: file-name order, labels, package names.
  Exec(db,
       "CREATE INDEX by_file ON entries(file, label, stamp); CREATE INDEX by_label ON "
       "entries(label); CREATE INDEX by_package ON entries(package);");
  sqlite3_close(db);
#endif
  std::FILE* ready = std::fopen((d.root + "/ready").c_str(), "w");
  if (ready) std::fclose(ready);
  std::fprintf(stderr, "built %d entries in %.1f s\n", d.entries,
               std::chrono::duration<double>(Clock::now() - start).count());
  d.ready = true;
  return d;
}

// Keeps a path with blanks as one shell word; the text itself must hold no single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Runs {
  double least = -1, median = -1;  // milliseconds; negative when a run failed
  double residentMiB = -1;         // the most of any run
};

// Three runs of a shell command: the least and the median wall time, and the most resident
// memory of the command's processes.
Runs ThreeRuns(const std::string& command, int allowedStatus) {
  std::vector<double> ms;
  Runs runs;
  for (int i = 0; i < 3; ++i) {
    auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != allowedStatus))
      return {};
    runs.residentMiB = std::max(runs.residentMiB, double(usage.ru_maxrss) / 1024.0);
  }
  std::sort(ms.begin(), ms.end());
  runs.least = ms[0];
  runs.median = ms[1];
  return runs;
}

bool HaveSqlite() { return std::system("command -v sqlite3 >/dev/null") == 0; }

void Report(benchmark::State& state, const char* side, const Runs& r) {
  state.counters[std::string(side) + "_ms"] = r.least;
  state.counters[std::string(side) + "_median_ms"] = r.median;
  state.counters[std::string(side) + "_MiB"] = r.residentMiB;
}

// One tool's run against its SQLite peer, each three times.
void Pair(benchmark::State& state, const std::string& ours, const std::string& peer,
          int allowedStatus) {
  for (auto _ : state) {
    const Runs a = ThreeRuns(ours, allowedStatus);
    const Runs b = HaveSqlite() ? ThreeRuns(peer, 0) : Runs{};
    Report(state, "disklore", a);
    Report(state, "sqlite3", b);
    if (a.least > 0 && b.least > 0) state.counters["ratio"] = b.least / a.least;
  }
  state.counters["entries"] = TheData().entries;
}

void Compare(benchmark::State& state, const std::string& findArgs, const std::string& where) {
  Data& d = TheData();
  if (!d.ready) return state.SkipWithError("cannot build the data");
  const std::string find = Quote(std::string(DISKLORE_BINARY_DIR) + "/disklore-find") + " --home " +
                           Quote(d.home) + " " + findArgs + " >/dev/null";
  const std::string sql = "SELECT file, label, location, stamp, package FROM entries WHERE " +
                          where + " ORDER BY file, label, stamp;";
  const std::string lite = "sqlite3 " + Quote(d.sqlite) + " \"" + sql + "\" >/dev/null";
  // Both print the same number of rows.
  const std::string countFind = Quote(std::string(DISKLORE_BINARY_DIR) + "/disklore-find") +
                                " --home " + Quote(d.home) + " " + findArgs + " | wc -l";
  const std::string countLite =
      "sqlite3 " + Quote(d.sqlite) + " \"SELECT count(*) FROM entries WHERE " + where + ";\"";
  Pair(state, find, lite, 1);
  FILE* p = popen(countFind.c_str(), "r");
  long rowsFind = 0, rowsLite = 0;
  if (p && std::fscanf(p, "%ld", &rowsFind) != 1) rowsFind = -1;
  if (p) pclose(p);
  p = popen(countLite.c_str(), "r");
  if (p && std::fscanf(p, "%ld", &rowsLite) != 1) rowsLite = -1;
  if (p) pclose(p);
  state.counters["rows_find"] = double(rowsFind);
  state.counters["rows_sqlite3"] = double(rowsLite);
}

std::string Tool(const char* name) { return Quote(std::string(DISKLORE_BINARY_DIR) + "/" + name); }

void BM_Check(benchmark::State& state) {
  Data& d = TheData();
  if (!d.ready) return state.SkipWithError("cannot build the data");
  Pair(state, Tool("disklore-check") + " " + Quote(d.home) + " >/dev/null",
       "sqlite3 " + Quote(d.sqlite) + " 'PRAGMA integrity_check;' >/dev/null", 1);
}

void BM_Export_Csv(benchmark::State& state) {
  Data& d = TheData();
  if (!d.ready) return state.SkipWithError("cannot build the data");
  const std::string ours = d.root + "/export.csv", peer = d.root + "/peer.csv";
  Pair(state,
       Tool("disklore-export") + " --home " + Quote(d.home) + " --csv " + Quote(ours) +
           " 2>/dev/null",
       "sqlite3 -csv " + Quote(d.sqlite) +
           " 'SELECT * FROM entries ORDER BY file, label, stamp;' >" + Quote(peer) + " && sync " +
           Quote(peer),
       0);
  std::filesystem::remove(ours);
  std::filesystem::remove(peer);
}

void BM_Find_AllNames(benchmark::State& state) { Compare(state, "'*.*'", "file GLOB '*.*'"); }
void BM_Find_NamePattern(benchmark::State& state) {
  Compare(state, "'*.ZIP'", "file GLOB '*.ZIP'");
}
void BM_Find_LiteralPrefix(benchmark::State& state) {
  Compare(state, "'KA*.ZIP'", "file GLOB 'KA*.ZIP'");
}
void BM_Find_ExactLabel(benchmark::State& state) {
  Compare(state, "--label-is 'DISK 00123'", "label = 'DISK 00123'");
}
void BM_Find_Text(benchmark::State& state) {
  Compare(state, "--text network", "(description LIKE '%network%' OR hardware LIKE '%network%')");
}
BENCHMARK(BM_Check)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_Csv)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_AllNames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_NamePattern)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_LiteralPrefix)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_ExactLabel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_Text)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Data& d = TheData();
  if (d.ready && std::getenv("DISKLORE_FIND_BENCH_DROP")) std::filesystem::remove_all(d.root);
  return 0;
}
