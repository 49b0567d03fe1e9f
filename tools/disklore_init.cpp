// disklore-init [DIR]: makes a new, empty catalogue in DIR (default: the current directory),
// which is created when missing. A directory that already holds any of the catalogue's files
// is refused and left exactly as it was.
#include <cstdio>
#include <string>

#include "store/catalogue_init.h"
#include "tool_catalogue.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: disklore-init [DIR]\n"
               "       disklore-init --help | --version\n"
               "Makes a new, empty catalogue in DIR (default: the current directory).\n"
               "Writes");
  for (const auto& name : disklore::CatalogueHomeFiles()) std::fprintf(out, " %s", name.c_str());
  std::fprintf(out, ".\nRefuses a directory that already holds any of them.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  if (argc > 2) {
    std::fprintf(stderr, "disklore-init: too many arguments\n");
    PrintUsage(stderr);
    return 1;
  }
  if (argc == 2) {
    std::string arg = argv[1];
    if (disklore::tools::AnsweredCommonOption(arg, "disklore-init", PrintUsage)) return 0;
    if (arg.empty()) {
      std::fprintf(stderr, "disklore-init: empty directory name\n");
      return 1;
    }
    dir = arg;
  }
  std::string message;
  if (!disklore::CreateEmptyCatalogue(dir, message)) {
    std::fprintf(stderr, "disklore-init: %s\n", message.c_str());
    return 1;
  }
  std::printf("New catalogue made in %s\n", dir.c_str());
  return 0;
}
