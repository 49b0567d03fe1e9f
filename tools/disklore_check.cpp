// disklore-check [--rebuild] [--home DIR | DIR]: checks the catalogue in DIR (default: the
// home every tool uses) without changing it and prints what it found, one line per finding. Exit
// status 0 clean, 1 damaged, 2 the catalogue cannot be checked (missing files, in use by the
// program). With --rebuild the four index files are made anew from the entries of DISKLORE.DB1 and
// DISKLORE.DB2; the old ones are kept as DISKLORE.DXn.bak.
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/memory_budget.h"
#include "platform/terminal_backend.h"
#include "store/catalogue_check.h"
#include "store/catalogue_files.h"
#include "store/record_file.h"
#include "tool_catalogue.h"

namespace {

using disklore::CheckResult;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: disklore-check [--rebuild] [--home DIR | DIR]\n"
               "       disklore-check --help | --version\n"
               "Checks the catalogue in DIR without changing it.\n"
               "Exit status: 0 clean, 1 damaged, 2 cannot be checked.\n"
               "  --home DIR the catalogue's directory (default: $DISKLORE_HOME, else\n"
               "             $XDG_DATA_HOME/disklore, else ~/.local/share/disklore)\n"
               "  --rebuild  make the four index files anew from the entries, keeping the old\n"
               "             ones as DISKLORE.DX1.bak ... DISKLORE.DX4.bak\n");
}

}  // namespace

int main(int argc, char** argv) try {
  bool rebuild = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (disklore::tools::AnsweredCommonOption(arg, "disklore-check", PrintUsage)) return 0;
    if (arg == "--rebuild") {
      rebuild = true;
    } else if (arg == "--home") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "disklore-check: --home needs a directory\n");
        return 2;
      }
      if (!dir.empty()) {
        std::fprintf(stderr, "disklore-check: one directory only\n");
        PrintUsage(stderr);
        return 2;
      }
      dir = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "disklore-check: unknown option %s\n", arg.c_str());
      PrintUsage(stderr);
      return 2;
    } else if (dir.empty() && !arg.empty()) {
      dir = arg;
    } else {
      std::fprintf(stderr, "disklore-check: one directory only\n");
      PrintUsage(stderr);
      return 2;
    }
  }
  if (dir.empty()) dir = disklore::tools::DefaultHome();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "disklore-check: %s: not a directory\n", dir.c_str());
    return 2;
  }

  using namespace disklore;
  InitDosLayer(dir);
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
  InitRecordLayer();

  std::string db1;
  DosHostPath(HomeFile(CatalogueFiles[Db1File].Name), db1);
  int lock = -1;
  auto busy = [&] {
    std::fprintf(stderr, "disklore-check: %s\n", tools::BusyText(dir, db1).c_str());
    return 2;
  };
  if (TestHostLock(db1) == HostLockState::Held) return busy();
  // The rebuild writes: it holds the program's lock, so that no program starts meanwhile. (A
  // missing DISKLORE.DB1 has no lock; the rebuild then refuses on its own.)
  if (rebuild && (lock = TakeHostLock(db1)) < 0 && TestHostLock(db1) == HostLockState::Held)
    return busy();

  CheckReport report = rebuild ? RebuildIndexes(dir, TagFilePath()) : CheckCatalogue();
  ReleaseHostLock(lock);
  for (const std::string& line : report.lines) std::printf("%s\n", Cp437ToUtf8(line).c_str());
  if (report.result == CheckResult::Damaged && !rebuild) {
    if (report.journalDamaged)
      std::printf(
          "DISKLORE.JNL is damaged: keep a copy of %s; renamed, it is no longer used and the "
          "files are taken as they stand (changes since the last save may be lost).\n",
          dir.c_str());
    else if (report.rebuildRepairs)
      std::printf("Only the indexes are damaged: disklore-check --rebuild %s makes them anew.\n",
                  dir.c_str());
    else
      std::printf(
          "DISKLORE.DB1 or DISKLORE.DB2 is damaged, which --rebuild does not repair; "
          "keep a copy of %s.\n",
          dir.c_str());
  }
  return int(report.result);
} catch (const disklore::StoreError& error) {
  return disklore::tools::StoreErrorExit("disklore-check", error);
}
