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

#include "common/crc32c.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "store/journal.h"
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
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
}

inline void WriteHomeFile(const std::string& name, const std::string& data) {
  std::ofstream(FuzzHome() + "/" + name, std::ios::binary | std::ios::trunc) << data;
}

inline std::string ReadHomeFile(const std::string& name) {
  std::ifstream in(FuzzHome() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Journals made here, in the journal's format: a header, and frames of images, each with the
// checksum that holds.
inline void Append32(std::string& s, uint32_t v) {
  for (int b = 0; b < 4; ++b) s.push_back(char(v >> (8 * b)));
}
inline std::string JournalHeaderBytes(uint32_t salt, uint32_t firstSequence) {
  std::string header;
  Append32(header, 0x484A4C44);
  Append32(header, salt);
  Append32(header, firstSequence);
  Append32(header, Crc32c(header.data(), 12));
  header.resize(std::size_t(JournalHeaderSize), '\0');
  return header;
}
inline std::string JournalImageBytes(int file, int32_t record, const std::string& bytes) {
  std::string image(1, char(file));
  Append32(image, uint32_t(record));
  image.push_back(char(bytes.size() & 0xFF));
  image.push_back(char(bytes.size() >> 8));
  return image + bytes;
}
inline std::string JournalFrameBytes(uint32_t salt, uint32_t sequence, const std::string& payload) {
  std::string frame;
  Append32(frame, 0x464A4C44);
  Append32(frame, salt);
  Append32(frame, sequence);
  Append32(frame, uint32_t(payload.size()));
  Append32(frame, Crc32c(payload.data(), payload.size(), Crc32c(frame.data(), 16)));
  return frame + payload;
}

// Each run needs a fresh record layer: its memory booked anew, the page cache cleared.
inline void FreshRecordLayer() {
  SetMemoryBudget(DefaultMemoryBudget);
  InitRecordLayer();
}

// The store's work ended in a StoreError, or the harness leaves without closing: the files
// still open are closed without writing anything.
inline void CloseWithoutWriting() {
  for (DataFile* f : {&Catalogue().PackageFile, &Catalogue().TextFile})
    if (f->file.fd >= 0) DosClose(f->file);
  for (IndexFile* f : {&Catalogue().CategoryIndex, &Catalogue().PackageIndex,
                       &Catalogue().FileIndex, &Catalogue().LabelIndex}) {
    ForgetFileSlots(*f);
    if (f->data.file.fd >= 0) DosClose(f->data.file);
  }
}

// An error that ended the work must name its cause: a damaged file, a short read, a file
// that cannot be opened. "Unknown reason" would leave the user guessing.
inline void ExpectClearReport(const StoreError& error) {
  if (error.code == 0 || AccessErrorText(error.code, error.file) == "Unknown reason" ||
      StoreErrorText(error).empty()) {
    std::fprintf(stderr, "unclear report: status %u\n", unsigned(error.code));
    std::abort();
  }
}

// What the program does with a catalogue besides changing it: opened, each list walked for at
// most `steps` entries (every record and text read once in the first), prefixes and
// categories sought.
inline void OpenAndWalk(int steps) {
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
  for (uint8_t list : {1, 2, 3}) {
    ListWalk walk{CatalogueList(list), {}};
    int32_t r = 0;
    std::string key;
    ListStep(walk, ListFirst, r, key);
    const int32_t first = r;
    for (int n = 0; r > 0 && key != "EMPTY" && n < steps; ++n) {
      // Every entry's record and texts once, in the first list.
      if (list == 1) {
        PackageRecord record;
        ReadEntry(record, r, false, Editors.Description, Editors.Hardware);
      } else {
        (void)EntryTagText(r);
      }
      ListStep(walk, n % 5 == 4 ? ListPrevious : ListNext, r, key);
      if (r == first) break;
    }
    std::string prefix = "F";
    PositionPrefix(walk, prefix, r, key);
  }
  std::string category = "g";
  IndexCursor at;
  CategorySeek(at, category);
  for (int i = 0; i < 10; ++i)
    category = CategoryStep(at, i % 3 ? ListNext : ListPrevious, category);
  (void)CategoryIndexEmpty();
  (void)EntryCount();
}

}  // namespace disklore::fuzzing
