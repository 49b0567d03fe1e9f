// The File Finder: a directory browser that lets the user pick a file instead of typing its
// name. Callers use ParseFinderRequest on the typed text; when it is a request,
// ChooseFinderDrive; when that succeeds, RunFileFinder. Afterwards the current directory is
// the one shown last; each caller changes it back itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

struct FinderRequest {
  bool IsRequest = false;  // "*.*", or "*." and an extension, optionally after a drive
  uint8_t Drive = 0;       // 0 the current drive, 1 A:, 2 B:, ...
  std::string Filter;      // an extension of up to 3 characters, empty for all files
};

FinderRequest ParseFinderRequest(std::string_view text);
// The root path of the drive (asking for the diskette on A: and B:); false when the drive
// cannot be used (the user was told why).
bool ChooseFinderDrive(uint8_t drive, std::string& path);
// Browses from path; returns the chosen file name (empty when the user left with Esc) and
// leaves in path the directory shown last.
std::string RunFileFinder(const std::string& filter, std::string& path);

}  // namespace disklore
