// disklore-find over a large catalogue against the sqlite3 command on the same data: a name
// pattern (*.ZIP) and a text (a word in the Description or Hardware text), both printing the
// same rows in file-name order. Both sides run as processes from start to end, output to
// /dev/null; the figure is the best of a few runs. The catalogue and the database are built
// once on /dev/shm (DISKLORE_FIND_BENCH_ENTRIES entries, default 1,000,000).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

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
  d.root = base + "/disklore_find_bench_XXXXXX";
  // mkdtemp replaces the six X characters in place, so the two paths below must be built after
  // this call.
  if (!mkdtemp(d.root.data())) return d;
  d.home = d.root + "/home";
  d.sqlite = d.root + "/entries.sqlite";
  std::string message;
  if (!CreateEmptyCatalogue(d.home, message)) return d;
  testing_support::UseCatalogueHome(d.home);
  EditorEnabled = false;
  testing_support::OpenCatalogueLayers();
#ifdef DISKLORE_HAVE_SQLITE
  sqlite3* db = nullptr;
  sqlite3_open(d.sqlite.c_str(), &db);
  // One call runs the whole list of statements. The BEGIN stays open until after the loop, so all
  // the inserts share one transaction.
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE entries(package TEXT, file "
       "TEXT, label TEXT, location TEXT, stamp TEXT, description TEXT, hardware TEXT); BEGIN;");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
#endif
  // The fixed seed makes a build with the same entry count draw the same numbers on each run.
  std::mt19937 rng(1995);
  static const char* const ext[] = {"ZIP", "EXE", "TXT", "ARJ", "COM"};
  auto start = Clock::now();
  for (int i = 0; i < d.entries; ++i) {
    PackageRecord r = BlankNewEntryRecord();
    std::string name = Word(rng, 2 + int(rng() % 2)) + " " + Word(rng, 2);
    name[0] = UpperChar(name[0]);
    r.PackageName = name;
    // The cut to eight characters matters only for nine-letter words. One extension in five is
    // ZIP, so the name pattern finds about 200,000 of 1,000,000 entries.
    r.FileName = UpperCase(Word(rng, 3).substr(0, 8)) + "." + ext[rng() % 5];
    char label[21];
    // Forty entries share a label: 0 to 39 get DISK 00001, entry 40 starts DISK 00002, and entry
    // 999,999 gets DISK 25000.
    std::snprintf(label, sizeof label, "DISK %05d", i / 40 + 1);
    r.LabelName = label;
    r.Location = "A:\\" + UpperCase(Word(rng, 2)) + "\\";
    // The packed DOS form counts years from 1980 in the top bits, so 14 to 21 means 1994 to 2001;
    // month, day and hour follow, with minutes and seconds left at zero.
    r.Stamp = int32_t(((14 + rng() % 8) << 25) | ((1 + rng() % 12) << 21) |
                      ((1 + rng() % 28) << 16) | ((rng() % 24) << 11));
    // Both buffers are reused for every entry. Without clearing, an entry that draws no hardware
    // line would keep the one before it.
    ClearBuffer(Description);
    ClearBuffer(Hardware);
    std::string line;
    while (line.size() < 30 + rng() % 30) line += Word(rng, 1 + int(rng() % 3)) + " ";
    // About one entry in fifty gets the searched word. The loop above ends with at most 68
    // characters, so this brings the line to at most 76, or 75 once trimmed.
    if (rng() % 50 == 0) line += "network ";
    Description.Lines[0] = FitLine(TrimRight(line));
    std::string hardware = rng() % 2 ? "VGA, " + std::to_string(1 + rng() % 8) + " MB RAM" : "";
    if (!hardware.empty()) Hardware.Lines[0] = FitLine(hardware);
    AddEntry(r, Description, Hardware);
#ifdef DISKLORE_HAVE_SQLITE
    const std::string stamp = TrimRight(StampText(r.Stamp));
    // Trailing blanks must go before the insert: GLOB '*.ZIP' has to match up to the end of the
    // value, so a padded file name would not be found.
    const std::string fields[] = {TrimRight(r.PackageName),
                                  TrimRight(r.FileName),
                                  TrimRight(r.LabelName),
                                  TrimRight(r.Location),
                                  stamp,
                                  TrimRight(line),
                                  hardware};
    // SQLite numbers parameters from 1, hence k + 1. SQLITE_TRANSIENT makes it copy the text.
    for (int k = 0; k < 7; ++k)
      sqlite3_bind_text(insert, k + 1, fields[k].c_str(), int(fields[k].size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
#endif
  }
  CloseDatabase();
#ifdef DISKLORE_HAVE_SQLITE
  // The statement is finalized first because sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(insert);
  Exec(db, "COMMIT;");
  sqlite3_close(db);
#endif
  std::fprintf(stderr, "built %d entries in %.1f s\n", d.entries,
               std::chrono::duration<double>(Clock::now() - start).count());
  d.ready = true;
  return d;
}

// Keeps a path with blanks as one shell word; the text itself must hold no single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Best wall time of a few runs of a command, in milliseconds; negative when it failed.
double BestRun(const std::string& command, int allowedStatus) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // system() returns a wait status, not the exit code, so the code is extracted before it is
    // compared. Compare() allows 1 for disklore-find and only 0 for sqlite3.
    if (status != 0 && WEXITSTATUS(status) != allowedStatus) return -1;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

// findArgs is pasted in as shell text, so the caller quotes any pattern itself. where ends up
// inside double quotes, which lets its SQL literals use single quotes.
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
  for (auto _ : state) {
    // The results are these counters; the benchmark's own time covers all the runs together. A
    // value of -1 means a run failed or, for sqlite3, that the command is not installed.
    state.counters["disklore_find_ms"] = BestRun(find, 1);
    state.counters["sqlite3_ms"] =
        std::system("command -v sqlite3 >/dev/null") == 0 ? BestRun(lite, 0) : -1;
  }
  // Rows are counted after the timed loop, so this extra run of each query adds nothing to the
  // times. A count of -1 means that no number could be read from the output.
  FILE* p = popen(countFind.c_str(), "r");
  long rowsFind = 0, rowsLite = 0;
  if (p && std::fscanf(p, "%ld", &rowsFind) != 1) rowsFind = -1;
  if (p) pclose(p);
  p = popen(countLite.c_str(), "r");
  if (p && std::fscanf(p, "%ld", &rowsLite) != 1) rowsLite = -1;
  if (p) pclose(p);
  state.counters["rows_find"] = double(rowsFind);
  state.counters["rows_sqlite3"] = double(rowsLite);
  state.counters["entries"] = d.entries;
}

void BM_Find_NamePattern(benchmark::State& state) {
  // The inner quotes stop the shell from expanding the pattern. GLOB is case-sensitive, which
  // suits file names stored in upper case.
  Compare(state, "'*.ZIP'", "file GLOB '*.ZIP'");
}
void BM_Find_Text(benchmark::State& state) {
  Compare(state, "--text network", "(description LIKE '%network%' OR hardware LIKE '%network%')");
}
BENCHMARK(BM_Find_NamePattern)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_Text)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The data is shared, so it can be removed only here, once the benchmarks have run.
  Data& d = TheData();
  // DISKLORE_FIND_BENCH_KEEP=1 leaves the data for a look with a profiler.
  if (d.ready && !std::getenv("DISKLORE_FIND_BENCH_KEEP")) std::filesystem::remove_all(d.root);
  if (d.ready && std::getenv("DISKLORE_FIND_BENCH_KEEP"))
    std::fprintf(stderr, "data kept in %s\n", d.root.c_str());
  return 0;
}
