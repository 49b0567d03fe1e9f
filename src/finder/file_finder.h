// The File Finder: a directory browser that lets the user pick a file instead of typing its
// name. Callers use ParseFinderRequest on the typed text; when it is a request,
// ChooseFinderDrive; when that succeeds, RunFileFinder. Afterwards the current directory is
// the one shown last; each caller changes it back itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

struct FinderRequest {
  bool IsRequest = false;  // "*.*", or "*." and an extension, optionally after a drive
  uint8_t Drive = 0;       // 0 the current drive, 1 A:, 2 B:, ...
  std::string Filter;      // an extension of up to 3 characters, empty for all files
};

constexpr int FinderCapacity = 500;
// Free places of the list hold this: it sorts after every DOS name and cannot be one.
constexpr char FinderSentinel[] = "ZZZZZZZZZZZZ";  // 12 letters Z

// The directory shown last. ResetFinder puts it back as it is before start-up.
struct FinderState {
  // The entries of the directory shown: ".." first, then subdirectories (and names without an
  // extension), then files as NAME, blanks to 8 characters, one blank, EXT. Places 1..500.
  std::array<std::string, FinderCapacity + 1> FinderList;
  uint16_t FinderCount = 0;

  bool operator==(const FinderState&) const = default;
};
extern FinderState Finder;

void ResetFinder();

FinderRequest ParseFinderRequest(std::string_view text);
// The current directory of the drive (asking for the diskette on A: and B:), made current;
// false when the drive is not set or cannot be read (the user was told why).
bool ChooseFinderDrive(uint8_t drive, std::string& path);
// Browses from path; returns the chosen file name (empty when the user left with Esc) and
// leaves in path the directory shown last.
std::string RunFileFinder(const std::string& filter, std::string& path);

// FinderList and FinderCount for the directory path (ending in a backslash). Only the first
// 500 names that pass the filter are taken.
void BuildFinderList(const std::string& path, const std::string& filter);
// The list beside a "Path" window, left edge of the list at column x; the chosen entry back
// in NAME.EXT form, empty after Esc or on an empty list.
std::string BrowseFinderList(const std::string& path, int x = 50);

}  // namespace disklore
