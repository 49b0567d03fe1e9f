// DOS path helpers shared by the start-up, the diskette scan, the File Finder and the export.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace disklore {

// Upper case; a lone drive letter or "X:" becomes "X:\"; three or more characters get a
// trailing backslash (cut to 79). Other short paths are left as they are.
void NormalisePath(std::string& path);
// 1..26 for a path starting with A..Z (first 50 characters looked at), else 0 (default drive).
uint8_t DriveNumber(const std::string& path);
// (file name, directory), both at most 50 characters; no backslash: the directory is HomeDir.
std::pair<std::string, std::string> SplitPath(const std::string& fullPath);
// A long path shortened to fit a field of n columns, at most 25 characters.
std::string ShortenPath(const std::string& path, int n);

}  // namespace disklore
