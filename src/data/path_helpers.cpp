/*
 * Reworks DOS paths purely as text, without looking at the disk.
 */
#include "data/path_helpers.h"

#include "common/fixed_text.h"
#include "data/run_state.h"

namespace disklore {

namespace {
bool IsDriveLetter(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

// Upper case comes first because IsDriveLetter accepts capitals only: "c" gives "C:\" and "c:\dos"
// gives "C:\DOS\".
void NormalisePath(std::string& path) {
  path = UpperCase(path);
  if (path.size() == 1 && IsDriveLetter(path[0])) {
    path += ":\\";
  } else if (path.size() == 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    path += "\\";
  } else if (path.size() >= 3 && path.back() != '\\') {
    path = CutTo(path + "\\", 79);
  }
}

uint8_t DriveNumber(const std::string& path) {
  std::string p = CutTo(path, 50);
  if (!p.empty() && IsDriveLetter(p[0])) return static_cast<uint8_t>(p[0] - 'A' + 1);
  return 0;
}

std::pair<std::string, std::string> SplitPath(const std::string& fullPath) {
  std::string p = CutTo(fullPath, 50);
  // The backslash stays with the directory: "C:\DOS\A.TXT" gives "A.TXT" and "C:\DOS\".
  std::size_t pos = p.rfind('\\');
  if (pos == std::string::npos) return {p, CutTo(Program.HomeDir, 50)};
  return {p.substr(pos + 1), p.substr(0, pos + 1)};
}

// With n = 20, "C:\GAMES\ARCADE\PACMAN.EXE" has the tail "CADE\PACMAN.EXE", which loses its
// partial directory name and gives "C:\...\PACMAN.EXE". A path of exactly n characters is
// shortened too.
std::string ShortenPath(const std::string& path, int n) {
  if (n < 0) n = 0;
  if (static_cast<int>(path.size()) < n) return PadTo(path, 25);
  std::size_t tailLen = n > 5 ? static_cast<std::size_t>(n - 5) : 0;
  if (tailLen > 25) tailLen = 25;
  if (tailLen > path.size()) tailLen = path.size();
  std::string tail = path.substr(path.size() - tailLen);
  int dropped = 0;
  while (!tail.empty() && tail[0] != '\\' && dropped < n) {
    tail.erase(0, 1);
    ++dropped;
  }
  return CutTo(path.substr(0, 3) + "..." + tail, 25);
}

}  // namespace disklore
