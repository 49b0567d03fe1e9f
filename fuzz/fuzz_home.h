// Shared by the fuzz targets: one catalogue home per fuzzing process (on /dev/shm where there
// is one, so that a save's sync costs nothing), drive C: pointing at it, and the check that a
// report which ended the store's work says something clear.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "data/run_state.h"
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

// A report that ended the work must name its cause: a damaged file, a short read, a file
// that cannot be opened. "Unknown reason" would leave the user guessing.
inline void ExpectClearReport() {
  if (IoStatus == 0 || AccessErrorText(IoStatus) == "Unknown reason") {
    std::fprintf(stderr, "unclear report: status %u\n", unsigned(IoStatus));
    std::abort();
  }
}

}  // namespace disklore::fuzzing
