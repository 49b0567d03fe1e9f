// Shared by the benchmark programs: where their files go, the clock, the made-up words of
// their entries, and the durable SQLite catalogue the store is measured against.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/catalogue_home.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

#ifdef DISKLORE_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace disklore::bench {

using Clock = std::chrono::steady_clock;

// DISKLORE_BENCH_DIR, else /tmp: a real disk, so that making changes durable costs what it
// costs.
inline std::string BenchDir() {
  const char* d = std::getenv("DISKLORE_BENCH_DIR");
  return d && *d ? d : "/tmp";
}

// A new directory root/<name>_XXXXXX; empty when it could not be made.
inline std::string MakeDirUnder(const std::string& root, const std::string& name) {
  std::string pattern = root + "/" + name + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A new directory under BenchDir().
inline std::string MakeDir(const std::string& name) { return MakeDirUnder(BenchDir(), name); }

// A new, empty catalogue under BenchDir() in place of the one `home` names (closed and removed
// first), opened as the program opens it, with drive A: at driveA.
inline void OpenFreshCatalogue(std::string& home, const std::string& driveA) {
  if (!home.empty()) {
    CloseDatabase();
    std::filesystem::remove_all(home);
  }
  home = MakeDir("disklore_bench_home");
  std::string message;
  if (!CreateEmptyCatalogue(home, message)) std::abort();
  testing_support::UseCatalogueHome(home);
  SetDriveRoot('A', driveA);
  testing_support::OpenCatalogueLayers();
}

// Milliseconds since start.
inline double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A made-up word of a few syllables.
inline std::string Word(std::mt19937& rng, int syllables) {
  static const char* const parts[] = {"ka",  "lo",  "mi",  "ter", "dos", "win", "ra",  "zip",
                                      "net", "pro", "gra", "fi",  "ed",  "ut",  "sys", "vo"};
  std::string w;
  for (int i = 0; i < syllables; ++i) w += parts[rng() % 16];
  return w;
}

// An entry of the workloads: the record's text fields at full width, as Bulk Load hands them
// in, and the lines of its texts.
struct BenchEntry {
  PackageRecord record;
  std::vector<std::string> description, hardware;
};

// A stamp from 1988 to 1995, the entry marked as from a diskette, one to four Description
// lines (about one line in twenty holds "network"; at most 76 characters with it, so no line
// is cut when it is stored), a Hardware line for half the entries.
inline void FillStampAndTexts(std::mt19937& rng, BenchEntry& e) {
  DosDateTime dt{int(1988 + rng() % 8), int(1 + rng() % 12), int(1 + rng() % 28), 0,
                 int(rng() % 24),       int(rng() % 60),     int(rng() % 30 * 2), 0};
  e.record.Stamp = int32_t(PackDosStamp(dt));
  e.record.FromDiskette = 1;
  int lines = 1 + int(rng() % 4);
  for (int k = 0; k < lines; ++k) {
    std::string line;
    while (line.size() < 30 + rng() % 30) line += Word(rng, 1 + int(rng() % 3)) + " ";
    if (rng() % 20 == 0) line += "network ";
    e.description.push_back(TrimRight(line));
  }
  if (rng() % 2) e.hardware.push_back("VGA, " + std::to_string(1 + rng() % 8) + " MB RAM");
}

// The record layer, editor buffers and Search List made the first time (they serve every
// catalogue a program opens), then the Search List emptied and the database opened.
inline void OpenCatalogueLayersOnce() {
  static bool layerReady = false;
  if (!layerReady) {
    InitRecordLayer();
    InitEditors();
    AllocateSearchList();
    layerReady = true;
  }
  ClearSearchList();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
}

// Text lines as one string, each ended by a CR.
inline std::string EncodedText(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r";
  return s;
}

#ifdef DISKLORE_HAVE_SQLITE
inline void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
    sqlite3_free(err);
  }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
  return st;
}

inline void BindText(sqlite3_stmt* st, int i, const std::string& s) {
  sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// The peer of the store: an entries table with the three list keys indexed and a category
// table, in WAL mode with full syncs, so that each committed change is durable.
inline void CreateDurableCatalogue(sqlite3* db) {
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db,
       "CREATE TABLE entries(id INTEGER PRIMARY KEY, package TEXT, file TEXT, label TEXT,"
       " location TEXT, cat1 TEXT, cat2 TEXT, cat3 TEXT, cat4 TEXT, cat5 TEXT, cat6 TEXT,"
       " stamp INTEGER, from_diskette INTEGER, filekey TEXT, labelkey TEXT,"
       " description TEXT, hardware TEXT)");
  Exec(db, "CREATE INDEX by_package ON entries(package, id)");
  Exec(db, "CREATE INDEX by_file ON entries(filekey, id)");
  Exec(db, "CREATE INDEX by_label ON entries(labelkey, id)");
  Exec(db, "CREATE TABLE categories(word TEXT PRIMARY KEY) WITHOUT ROWID");
}

// The two statements an added entry takes.
struct EntryInserts {
  sqlite3_stmt* entry = nullptr;
  sqlite3_stmt* category = nullptr;
};

inline EntryInserts PrepareEntryInserts(sqlite3* db) {
  return {Prepare(db,
                  "INSERT INTO entries(package, file, label, location, cat1, cat2,"
                  " cat3, cat4, cat5, cat6, stamp, from_diskette, filekey, labelkey,"
                  " description, hardware) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          Prepare(db, "INSERT OR IGNORE INTO categories(word) VALUES(?)")};
}

inline void FinalizeEntryInserts(EntryInserts& s) {
  sqlite3_finalize(s.entry);
  sqlite3_finalize(s.category);
  s = {};
}

// One entry and its new category words in one transaction, as the store adds it.
inline void AddDurableEntry(sqlite3* db, const EntryInserts& s, const PackageRecord& r,
                            const std::string& description, const std::string& hardware) {
  sqlite3_stmt* ins = s.entry;
  Exec(db, "BEGIN");
  BindText(ins, 1, r.PackageName);
  BindText(ins, 2, r.FileName);
  BindText(ins, 3, r.LabelName);
  BindText(ins, 4, r.Location);
  for (int c = 0; c < 6; ++c) BindText(ins, 5 + c, r.Categories[std::size_t(c)]);
  sqlite3_bind_int(ins, 11, r.Stamp);
  sqlite3_bind_int(ins, 12, r.FromDiskette);
  BindText(ins, 13, FileKey(r));
  BindText(ins, 14, LabelKey(r));
  BindText(ins, 15, description);
  BindText(ins, 16, hardware);
  sqlite3_step(ins);
  sqlite3_reset(ins);
  for (const auto& c : r.Categories) {
    if (TrimRight(c).empty()) continue;
    BindText(s.category, 1, c);
    sqlite3_step(s.category);
    sqlite3_reset(s.category);
  }
  Exec(db, "COMMIT");
}
#endif

}  // namespace disklore::bench
