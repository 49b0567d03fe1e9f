// The system's FAT tools for tests: making images (mkfs.fat, mmd, mcopy, mattrib, mlabel) and
// reading their own listing of them (mdir, mattrib), to hold the program's reading against.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_files.h"

namespace disklore::testing {

using testing_support::Quote;

inline int Shell(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int rc = pclose(p);
  if (output) *output = out;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The tool's path, looking in the system directories too (mkfs.fat lives in sbin).
inline std::string Tool(const std::string& name) {
  std::string out;
  if (Shell("command -v " + name, &out) == 0 && !out.empty()) {
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r')) out.pop_back();
    return out;
  }
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return {};
}

// True when every tool named is there (mtools checks of the image geometry off).
inline bool HaveFatTools() {
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  for (const char* t : {"mkfs.fat", "mcopy", "mdir", "mmd", "mattrib", "mlabel"})
    if (Tool(t).empty()) return false;
  return true;
}

// Runs an mtools command on an image ("mcopy", "-m", ...): the image goes in with -i.
inline int Mtool(const std::string& tool, const std::string& image, const std::string& args,
                 std::string* output = nullptr) {
  return Shell(Quote(Tool(tool)) + " -i " + Quote(image) + " " + args, output);
}

// A FAT image made by the tools: mkfs.fat with `fat` bits, `kb` KB and volume label `label`,
// then each folder of `dirs` made ("::/GAMES") and `source` copied to each path of `files`.
// Empty when all went well, else the step that failed.
inline std::string MakeFatImage(const std::string& image, int fat, int kb, const std::string& label,
                                const std::string& source, const std::vector<std::string>& dirs,
                                const std::vector<std::string>& files) {
  const std::string mkfs = Quote(Tool("mkfs.fat")) + " -C -F " + std::to_string(fat) + " -n " +
                           Quote(label) + " " + Quote(image) + " " + std::to_string(kb);
  if (Shell(mkfs) != 0) return mkfs;
  for (const std::string& d : dirs)
    if (Mtool("mmd", image, Quote(d)) != 0) return "mmd " + d;
  for (const std::string& to : files)
    if (Mtool("mcopy", image, Quote(source) + " " + Quote(to)) != 0) return "mcopy " + to;
  return {};
}

inline std::string ToUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One entry of the tools' listing.
struct ListedEntry {
  std::string shortName;  // NAME.EXT, upper case ("." and ".." too)
  std::string longName;   // empty when there is none
  bool directory = false;
  long long size = 0;
  std::string stamp;  // "YYYY-MM-DD HH:MM"
  std::string attrs;  // of "RHSA" those set (from mattrib); directories: empty
};

struct ImageListing {
  std::string label;  // empty when the volume has none
  long long bytesFree = -1;
  // Directories by their path of long names as the tools name them ("/", "/SUB", ...),
  // entries in the tools' (the directory's own) order.
  std::map<std::string, std::vector<ListedEntry>> dirs;
};

// The listing of every directory (mdir -/ -a) with attributes (mattrib -/).
inline bool ReadImageListing(const std::string& image, ImageListing& listing,
                             std::string* raw = nullptr) {
  std::string out, attrs;
  if (Mtool("mdir", image, "-/ -a ::/", &out) != 0) return false;
  if (Mtool("mattrib", image, "-/ ::/", &attrs) != 0) return false;
  if (raw) *raw = out + attrs;
  static const std::regex line(
      R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4})-(\d{2})-(\d{2}) +(\d{1,2}):(\d{2}) ?(.*)$)");
  static const std::regex label(R"(^ Volume in drive . is (.*?) *$)");
  static const std::regex free(R"(^ +([\d ]+) bytes free *$)");
  std::map<std::string, std::string> attrOf;  // by long-name path
  {
    std::istringstream in(attrs);
    for (std::string row; std::getline(in, row);) {
      std::size_t at = row.find("::/");
      if (at == std::string::npos || at < 8) continue;
      std::string flags = row.substr(0, at), set;
      if (flags.size() > 7 && flags[7] == 'R') set += 'R';
      if (flags.size() > 6 && flags[6] == 'H') set += 'H';
      if (flags.size() > 5 && flags[5] == 'S') set += 'S';
      if (flags.size() > 2 && flags[2] == 'A') set += 'A';
      attrOf[row.substr(at + 2)] = set;
    }
  }
  std::string current;
  std::istringstream in(out);
  for (std::string row; std::getline(in, row);) {
    std::smatch m;
    if (std::regex_match(row, m, label)) {
      listing.label = m[1].str();
      continue;
    }
    if (std::regex_match(row, m, free)) {
      std::string digits;
      for (char c : m[1].str())
        if (c != ' ') digits += c;
      listing.bytesFree = std::stoll(digits);
      continue;
    }
    if (row.rfind("Directory for ::", 0) == 0) {
      current = row.substr(16);
      while (!current.empty() && current.back() == ' ') current.pop_back();
      listing.dirs[current];
      continue;
    }
    if (current.empty() || !std::regex_match(row, m, line)) continue;
    auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(0, 1);
      return s;
    };
    ListedEntry e;
    std::string name = ToUpper(trim(m[1].str())), ext = ToUpper(trim(m[2].str()));
    e.shortName = ext.empty() ? name : name + "." + ext;
    e.directory = m[3].str() == "<DIR>";
    if (!e.directory) e.size = std::stoll(m[3].str());
    e.longName = trim(m[9].str());
    auto two = [](std::string v) { return v.size() < 2 ? "0" + v : v; };
    e.stamp =
        m[4].str() + "-" + m[5].str() + "-" + m[6].str() + " " + two(m[7].str()) + ":" + m[8].str();
    if (e.shortName != "." && e.shortName != "..") {
      std::string shown =
          e.longName.empty()
              ? trim(m[1].str()) + (trim(m[2].str()).empty() ? "" : "." + trim(m[2].str()))
              : e.longName;
      std::string path = (current == "/" ? "/" : current + "/") + shown;
      e.attrs = attrOf.count(path) ? attrOf[path] : "?";
      if (e.directory) e.attrs.clear();
    }
    listing.dirs[current].push_back(e);
  }
  return true;
}

}  // namespace disklore::testing
