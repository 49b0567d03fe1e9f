// The scan against a diskette no one here wrote: a 1.44 MB FAT12 image made by the system's
// FAT tools, filled with real files of the machine, extracted with its names and stamps, and
// scanned as drive A:. What the scan finds is checked against the image's own listing, and a
// Bulk Load of the image itself must give the entries a Bulk Load of its extracted files gives.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "../support/fat_tools.h"
#include "bulk_fixture.h"
#include "platform/dos_names.h"

namespace disklore::testing {
namespace {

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

  // What the scan of the extracted files must find: in every directory reached through names
  // without an extension, every entry that has one, under its host name's DOS name (the
  // image's own 8.3 name, or the alias of its long name).
  std::vector<std::string> expected;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& listed,
                                                                         const std::string& dos) {
    for (const Listed& e : listing[listed]) {
      std::string name =
          e.longName.empty() ? e.shortName : MapDirectoryNames({e.longName})[0].dosName;
      if (e.hasExtension)
        expected.push_back((dos.empty() ? "A:\\" : "A:\\" + dos + "\\") + "|" + name + "|" +
                           e.stamp);
      if (e.directory && !e.hasExtension) {
        std::string child =
            (listed == "/" ? "/" : listed + "/") + (e.longName.empty() ? e.shortName : e.longName);
        ASSERT_TRUE(listing.count(child)) << child;
        walk(child, dos.empty() ? name : dos + "\\" + name);
      }
    }
  };
  walk("/", "");
  ASSERT_GE(expected.size(), 8u);

  SetDriveRoot('A', extract);
  ASSERT_TRUE(DriveReady("A:\\"));
  ScanDiskette("A:\\", "");
  std::vector<std::string> found;
  for (int k = 1; k <= Diskette.FileCount; ++k)
    found.push_back(TrimRight(Diskette.FileTable[k].Location) + "|" +
                    TrimRight(Diskette.FileTable[k].Name) + "|" +
                    StampOf(Diskette.FileTable[k].Stamp));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sortedFound = found;
  std::sort(sortedFound.begin(), sortedFound.end());
  EXPECT_EQ(sortedFound, expected) << out;
  EXPECT_EQ(Diskette.FileCount, expected.size());

  // The rules seen on real names: the alias of a long name, a directory with an extension
  // taken as a file and not entered, a name without an extension left out.
  auto has = [&](const std::string& prefix) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("A:\\|" + HostNameAlias("long file name.txt", 1) + "|"));
  EXPECT_TRUE(has("A:\\|OLD.DIR|"));
  EXPECT_TRUE(has("A:\\" + HostNameAlias("Long Directory Name", 1) + "\\|INSIDE.DOC|"));
  EXPECT_TRUE(has("A:\\GAMES\\ARCADE\\|PINBALL.TXT|"));
  EXPECT_FALSE(has("A:\\OLD.DIR"));
  EXPECT_FALSE(has("A:\\|README|"));
  EXPECT_FALSE(std::filesystem::exists(extract + "/XXXXX"));
}

TEST_F(FatImage, BulkLoadOfTheImageIsBulkLoadOfItsFilesExtracted) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  std::string message;
  ASSERT_TRUE(CreateEmptyCatalogue(home_, message)) << message;
  testing_support::OpenCatalogueLayers();
  std::string work = MakeDir("/tmp/disklore_fatload_XXXXXX");
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{work};
  std::string image = work + "/disk.img", extract = work + "/disk";
  ASSERT_EQ(Shell(Quote(Tool("mkfs.fat")) + " -C -F 12 -n BULKTEST " + Quote(image) + " 1440"), 0);
  for (const char* dir : {"DOCS", "DOCS/OLD", "GAMES", "Long Directory Name", "X.DIR"})
    ASSERT_EQ(Mtool("mmd", image, Quote(std::string("::/") + dir)), 0) << dir;
  std::ofstream(work + "/data") << "some data\r\n";
  std::ofstream(work + "/empty");
  std::string out;
  auto copy = [&](const char* from, const std::string& to, std::time_t stamp) {
    struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimes((work + "/" + from).c_str(), times), 0);
    ASSERT_EQ(
        Mtool("mcopy", image, "-m " + Quote(work + "/" + from) + " " + Quote("::/" + to), &out), 0)
        << out;
  };
  copy("data", "INSTALL.BAT", LocalTime(1991, 2, 3, 4, 5, 6));
  copy("data", "README", LocalTime(1992, 2, 3));
  copy("empty", "EMPTY.TXT", LocalTime(1993, 4, 5, 23, 59, 58));
  copy("data", "DOCS/MANUAL.DOC", LocalTime(1994, 1, 1));
  copy("data", "DOCS/OLD/a long name.txt", LocalTime(1995, 6, 7));
  copy("data", "GAMES/CHESS.EXE", LocalTime(1996, 8, 9));
  copy("data", "Long Directory Name/INSIDE.TXT", LocalTime(1997, 10, 11));
  copy("data", "X.DIR/HIDDEN.TXT", LocalTime(1998, 12, 13));
  ASSERT_EQ(Mtool("mattrib", image, "+r ::/INSTALL.BAT"), 0);
  std::filesystem::create_directories(extract);
  ASSERT_EQ(Mtool("mcopy", image, "-s -m -n '::*' " + Quote(extract + "/"), &out), 0) << out;

  auto loaded = [&](std::size_t from) {
    std::vector<std::string> rows;
    std::vector<int32_t> records = ListRecords(2);
    std::sort(records.begin(), records.end());
    for (std::size_t k = from; k < records.size(); ++k) {
      PackageRecord e = Entry(records[k]);
      std::string row = e.PackageName + "|" + e.FileName + "|" + e.LabelName + "|" + e.Location +
                        "|" + std::to_string(e.Stamp);
      for (const std::string& c : e.Categories) row += "|" + c;
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  // The image: the label dialog offers the volume label, and Enter takes it.
  SetDriveRoot('A', image);
  ASSERT_TRUE(DriveReady("A:\\"));
  EXPECT_FALSE(Finishes(EditLabelName));
  EXPECT_EQ(Text(24, 16, 20), FieldText("BULKTEST", 20));
  while (WindowStackDepth() > 0) PopScreen();
  Diskette.DiskLabel.clear();
  backend.Key(13);
  ASSERT_TRUE(Finishes([] { AutomaticMode(0); }));
  EXPECT_EQ(BulkChoices.RecentLabels[0], "BULKTEST");
  std::vector<std::string> fromImage = loaded(0);
  ASSERT_EQ(fromImage.size(), 7u);  // X.DIR is taken as a file, as the scan takes it
  EXPECT_FALSE(std::filesystem::exists(extract + "/XXXXX"));

  // The same files extracted: a host directory has no label, so it is typed (and the warning
  // that it was used is answered Yes). The image keeps its own 8.3 names; the host directory
  // shows the long names under their aliases.
  SetDriveRoot('A', extract);
  backend.Keys("BULKTEST").Key(13).Key('y');
  ASSERT_TRUE(Finishes([] { AutomaticMode(0); }));
  std::vector<std::string> asOnTheHost = fromImage;
  for (std::string& row : asOnTheHost)
    for (auto [stored, host] :
         {std::pair<std::string, std::string>{"ALONGN~1.TXT", "a long name.txt"},
          {"LONGDI~1", "Long Directory Name"}})
      for (std::size_t at; (at = row.find(stored)) != std::string::npos;)
        row.replace(at, stored.size(), HostNameAlias(host, 1));
  std::sort(asOnTheHost.begin(), asOnTheHost.end());
  EXPECT_EQ(loaded(fromImage.size()), asOnTheHost);
  for (const char* name : {"INSTALL.BAT", "EMPTY.TXT", "MANUAL.DOC", "ALONGN~1.TXT", "CHESS.EXE",
                           "INSIDE.TXT", "X.DIR"})
    EXPECT_TRUE(std::any_of(fromImage.begin(), fromImage.end(), [&](const std::string& row) {
      return row.find(std::string("|") + name) != std::string::npos;
    })) << name;
}

}  // namespace
}  // namespace disklore::testing
