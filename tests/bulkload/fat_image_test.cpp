// The scan against a diskette no one here wrote: a 1.44 MB FAT12 image made by the system's
// FAT tools, filled with real files of the machine, extracted with its names and stamps, and
// scanned as drive A:. What the scan finds is checked against the image's own listing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "bulk_fixture.h"

namespace disklore::testing {
namespace {

std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

int Shell(const std::string& command, std::string* output = nullptr) {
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
std::string Tool(const std::string& name) {
  std::string out;
  if (Shell("command -v " + name, &out) == 0 && !out.empty())
    return TrimRight(out.substr(0, out.find('\n')));
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return {};
}

// One line of the image's listing.
struct Listed {
  std::string shortName;  // NAME or NAME.EXT
  std::string longName;   // as shown after the stamp; empty when there is none
  bool directory = false;
  bool hasExtension = false;
  std::string stamp;  // "YYYY-MM-DD HH:MM"
};

// Parses the listing of every directory ("Directory for ::/PATH" then one line per entry).
std::map<std::string, std::vector<Listed>> ParseListing(const std::string& text) {
  static const std::regex line(
      R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4})-(\d{2})-(\d{2}) +(\d{1,2}):(\d{2}) ?(.*)$)");
  std::map<std::string, std::vector<Listed>> dirs;
  std::string current;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    if (row.rfind("Directory for ::", 0) == 0) {
      current = TrimRight(row.substr(16));
      dirs[current];
      continue;
    }
    std::smatch m;
    if (current.empty() || !std::regex_match(row, m, line)) continue;
    Listed e;
    std::string name = TrimRight(m[1].str()), ext = TrimRight(m[2].str());
    if (name == "." || name == "..") continue;
    e.shortName = ext.empty() ? name : name + "." + ext;
    e.hasExtension = !ext.empty();
    e.directory = m[3].str() == "<DIR>";
    e.longName = TrimLeft(TrimRight(m[9].str()));
    e.stamp = m[4].str() + "-" + m[5].str() + "-" + m[6].str() + " " + PadLeft(m[7].str(), 2, '0') +
              ":" + m[8].str();
    dirs[current].push_back(e);
  }
  return dirs;
}

std::string StampOf(uint32_t stamp) {
  DosDateTime t = UnpackDosStamp(stamp);
  auto two = [](int v) { return PadLeft(std::to_string(v), 2, '0'); };
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
         two(t.minute);
}

class FatImage : public BulkLoadTest {};

TEST_F(FatImage, ScanAgreesWithTheImagesOwnListing) {
  std::string mkfs = Tool("mkfs.fat"), mcopy = Tool("mcopy"), mdir = Tool("mdir"),
              mmd = Tool("mmd");
  if (mkfs.empty() || mcopy.empty() || mdir.empty() || mmd.empty())
    GTEST_SKIP()
        << "mkfs.fat, mcopy, mdir and mmd are needed (Debian packages dosfstools and mtools)";
  std::vector<std::string> licenses;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses"))
    if (e.is_regular_file() && !e.is_symlink()) licenses.push_back(e.path().string());
  std::sort(licenses.begin(), licenses.end());
  if (licenses.size() < 8) GTEST_SKIP() << "too few files under /usr/share/common-licenses";

  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string work = MakeDir("/tmp/disklore_fat_XXXXXX");
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{work};
  std::string image = work + "/disk.img", extract = work + "/disk";
  std::string i = " -i " + Quote(image) + " ";
  ASSERT_EQ(Shell(Quote(mkfs) + " -C -F 12 -n BULKTEST " + Quote(image) + " 1440"), 0);
  for (const char* dir : {"DOCS", "DOCS/LICENSES", "GAMES", "GAMES/ARCADE", "OLD.DIR", "EMPTY",
                          "Long Directory Name"})
    ASSERT_EQ(Shell(Quote(mmd) + i + Quote(std::string("::/") + dir)), 0) << dir;
  auto copy = [&](const std::string& from, const std::string& to) {
    std::string out;
    ASSERT_EQ(Shell(Quote(mcopy) + " -m -n" + i + Quote(from) + " " + Quote("::/" + to), &out), 0)
        << out;
  };
  // The licenses spread over the tree under their own names (some have no extension), and
  // copies under names that show each rule of the scan.
  for (std::size_t k = 0; k < licenses.size(); ++k) {
    const char* dir = k < 3 ? "" : k < 6 ? "DOCS/" : "DOCS/LICENSES/";
    copy(licenses[k], dir);
  }
  copy(licenses[0], "GAMES/ARCADE/PINBALL.TXT");
  copy(licenses[1], "OLD.DIR/INNER.TXT");
  copy(licenses[2], "long file name.txt");
  copy(licenses[3], "README");
  copy(licenses[4], "Long Directory Name/INSIDE.DOC");

  std::filesystem::create_directories(extract);
  std::string out;
  ASSERT_EQ(Shell(Quote(mcopy) + " -s -m -n" + i + "'::*' " + Quote(extract + "/"), &out), 0)
      << out;
  ASSERT_EQ(Shell(Quote(mdir) + " -/" + i + "::/", &out), 0) << out;
  std::map<std::string, std::vector<Listed>> listing = ParseListing(out);
  ASSERT_TRUE(listing.count("/")) << out;

  // What the scan must find: in every directory reached through names without an extension,
  // every entry that has one, under its short name.
  std::vector<std::string> expected;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& listed,
                                                                         const std::string& dos) {
    for (const Listed& e : listing[listed]) {
      if (e.hasExtension)
        expected.push_back((dos.empty() ? "A:\\" : "A:\\" + dos + "\\") + "|" + e.shortName + "|" +
                           e.stamp);
      if (e.directory && !e.hasExtension) {
        std::string child =
            (listed == "/" ? "/" : listed + "/") + (e.longName.empty() ? e.shortName : e.longName);
        ASSERT_TRUE(listing.count(child)) << child;
        walk(child, dos.empty() ? e.shortName : dos + "\\" + e.shortName);
      }
    }
  };
  walk("/", "");
  ASSERT_GE(expected.size(), 8u);

  SetDriveRoot('A', extract);
  ASSERT_TRUE(DriveReady("A:\\"));
  ScanDiskette("A:\\", "");
  std::vector<std::string> found;
  for (int k = 1; k <= FileCount; ++k)
    found.push_back(TrimRight(FileTable[k].Location) + "|" + TrimRight(FileTable[k].Name) + "|" +
                    StampOf(FileTable[k].Stamp));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sortedFound = found;
  std::sort(sortedFound.begin(), sortedFound.end());
  EXPECT_EQ(sortedFound, expected) << out;
  EXPECT_EQ(FileCount, expected.size());

  // The rules seen on real names: the alias of a long name, a directory with an extension
  // taken as a file and not entered, a name without an extension left out.
  auto has = [&](const std::string& prefix) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("A:\\|LONGFI~1.TXT|"));
  EXPECT_TRUE(has("A:\\|OLD.DIR|"));
  EXPECT_TRUE(has("A:\\LONGDI~1\\|INSIDE.DOC|"));
  EXPECT_TRUE(has("A:\\GAMES\\ARCADE\\|PINBALL.TXT|"));
  EXPECT_FALSE(has("A:\\OLD.DIR"));
  EXPECT_FALSE(has("A:\\|README|"));
  EXPECT_FALSE(std::filesystem::exists(extract + "/XXXXX"));
}

}  // namespace
}  // namespace disklore::testing
