#include "finder/file_finder.h"

#include "screen/dialogs.h"

namespace disklore {

FinderRequest ParseFinderRequest(std::string_view) { return {}; }

bool ChooseFinderDrive(uint8_t, std::string&) { return false; }

std::string RunFileFinder(const std::string&, std::string&) {
  ShowNote(10, "The File Finder is not available yet");
  return {};
}

}  // namespace disklore
