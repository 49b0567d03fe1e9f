// Shared by the fuzz targets: one catalogue home per fuzzing process (on /dev/shm where there
// is one, so that a save's sync costs nothing), drive C: pointing at it, and the check that a
// report which ended the store's work says something clear.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "store/package_store.h"
#include "store/page_cache.h"
#include "store/record_file.h"

namespace disklore::fuzzing {

inline const std::string& FuzzHome() {
  // Never destroyed: the exit handler that removes the directory runs after static
  // destruction has begun.
  static const std::string* dir = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* path = new std::string(base + "/disklore-fuzz-XXXXXX");
    if (!mkdtemp(path->data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzHome(), ec);
    });
    return path;
  }();
  return *dir;
}

inline void UseFuzzHome() {
  InitDosLayer(FuzzHome());
  HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
}

inline void WriteHomeFile(const std::string& name, const std::string& data) {
  std::ofstream(FuzzHome() + "/" + name, std::ios::binary | std::ios::trunc) << data;
}

inline std::string ReadHomeFile(const std::string& name) {
  std::ifstream in(FuzzHome() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each run needs a fresh record layer: its memory booked anew, the page cache cleared.
inline void FreshRecordLayer() {
  SetMemoryBudget(DefaultMemoryBudget);
  InitRecordLayer();
}

// The store's work ended in a fatal report, or the harness leaves without closing: the files
// still open are closed without writing anything.
inline void CloseWithoutWriting() {
  for (DataFile* f : {&PackageFile, &TextFile})
    if (f->file.fd >= 0) DosClose(f->file);
  for (IndexFile* f : {&CategoryIndex, &PackageIndex, &FileIndex, &LabelIndex}) {
    ForgetFileSlots(*f);
    if (f->data.file.fd >= 0) DosClose(f->data.file);
  }
}

// A report that ended the work must name its cause: a damaged file, a short read, a file
// that cannot be opened. "Unknown reason" would leave the user guessing.
inline void ExpectClearReport() {
  if (IoStatus == 0 || AccessErrorText(IoStatus) == "Unknown reason") {
    std::fprintf(stderr, "unclear report: status %u\n", unsigned(IoStatus));
    std::abort();
  }
}

// What the program does with a catalogue besides changing it: opened, each list walked for at
// most `steps` entries (every record and text read once in the first), prefixes and
// categories sought.
inline void OpenAndWalk(int steps) {
  OpenDatabase(CurrentRecord);
  for (uint8_t list : {1, 2, 3}) {
    ListKind = list;
    int32_t r = 0;
    std::string key;
    ListStep(ListFirst, r, key);
    const int32_t first = r;
    for (int n = 0; r > 0 && key != "EMPTY" && n < steps; ++n) {
      // Every entry's record and texts once, in the first list.
      if (list == 1) {
        PackageRecord record;
        ReadEntry(record, r, false, Description, Hardware);
      } else {
        (void)EntryTagText(r);
      }
      ListStep(n % 5 == 4 ? ListPrevious : ListNext, r, key);
      if (r == first) break;
    }
    std::string prefix = "F";
    PositionPrefix(prefix, r, key);
  }
  std::string category = "g";
  CategorySeek(category);
  for (int i = 0; i < 10; ++i) category = CategoryStep(i % 3 ? ListNext : ListPrevious, category);
  (void)CategoryIndexEmpty();
  (void)EntryCount(EntrySource::Catalogue);
}

}  // namespace disklore::fuzzing
